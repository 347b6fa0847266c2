// trelvo-platforms: local stand-ins for the two training platforms (the key platform and the OAuth
// platform), each on its own port of 127.0.0.1. For development and `make run` only.
//   trelvo-platforms --key-port N --oauth-port N   (0 picks a free port)

#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/Clock.h"
#include "platforms/KeyPlatformServer.h"
#include "platforms/OAuthPlatformServer.h"
#include "standin/StopSignals.h"

namespace {

long portArg(const char* text) {
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    return *end != '\0' || port < 0 || port > 65535 ? -1 : port;
}

}  // namespace

int main(int argc, char** argv) {
    long keyPort = -1, oauthPort = -1;
    bool ok = argc == 5;
    for (int i = 1; ok && i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--key-port") {
            keyPort = portArg(argv[i + 1]);
        } else if (arg == "--oauth-port") {
            oauthPort = portArg(argv[i + 1]);
        } else {
            ok = false;
        }
    }
    if (!ok || keyPort < 0 || oauthPort < 0) {
        std::cerr << "usage: trelvo-platforms --key-port N --oauth-port N   (0 picks a free port)\n";
        return 2;
    }

    const sim::StopSignals stop;  // before the servers' threads start

    engine::SystemClock clock;
    sim::KeyPlatformServer key;
    sim::OAuthPlatformServer oauth(clock);
    const auto keyBound = key.start(static_cast<int>(keyPort));
    const auto oauthBound = oauth.start(static_cast<int>(oauthPort));
    if (!keyBound || !oauthBound) {
        std::cerr << "trelvo-platforms: cannot listen on 127.0.0.1\n";
        return 1;
    }
    std::cout << "key platform listening on 127.0.0.1:" << *keyBound << "\n"
              << "oauth platform listening on 127.0.0.1:" << *oauthBound << std::endl;
    stop.wait();
    key.stop();
    oauth.stop();
    return 0;
}
