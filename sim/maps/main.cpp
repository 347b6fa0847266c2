// trelvo-maps: a local stand-in for the elevation, static map and street view services, on 127.0.0.1.
//   trelvo-maps --port N [--verbose]

#include <cstdlib>
#include <iostream>
#include <string>

#include "maps/MapsServer.h"
#include "standin/StopSignals.h"

int main(int argc, char** argv) {
    long port = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) port = -1;
        } else {
            port = -1;
            break;
        }
    }
    if (port < 0) {
        std::cerr << "usage: trelvo-maps --port N   (0 picks a free port)\n";
        return 2;
    }

    const sim::StopSignals stop;  // before the servers' threads start

    sim::MapsServer server;
    const auto bound = server.start(static_cast<int>(port));
    if (!bound) {
        std::cerr << "trelvo-maps: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "listening on 127.0.0.1:" << *bound << std::endl;
    stop.wait();
    server.stop();
    return 0;
}
