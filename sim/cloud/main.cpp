// trelvo-cloud: a local stand-in for the cloud fitness service, on 127.0.0.1.
//   trelvo-cloud --port N --data DIR [--verbose]
//   trelvo-cloud --data DIR --add-account ID USERNAME   (reads the password from the first line of stdin)

#include <cstdlib>
#include <iostream>
#include <string>

#include "cloud/CloudServer.h"
#include "engine/Clock.h"
#include "standin/StopSignals.h"

namespace {

// Returns the exit code for a wrong call, so main can end with "return usage()". Failures of the
// data or the port exit with 1 instead.
int usage() {
    std::cerr << "usage: trelvo-cloud --port N --data DIR [--verbose]\n"
                 "       trelvo-cloud --data DIR --add-account ID USERNAME  (password on stdin)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir, addId, addName;
    long port = -1;
    bool verbose = false, add = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            // strtol stops at the first character that is no digit, so "80x" leaves end on the x
            // and is rejected rather than read as 80.
            if (*end != '\0' || port < 0 || port > 65535) return usage();
        } else if (arg == "--data" && hasValue) {
            dataDir = argv[++i];
        } else if (arg == "--add-account" && i + 2 < argc) {
            // Both values must follow, which is why the test above looks two arguments ahead; with
            // only one, control falls through to usage().
            add = true;
            addId = argv[++i];
            addName = argv[++i];
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            return usage();
        }
    }
    // The initial -1 marks a port that was not given. Only serving needs one; adding an account
    // needs just the data directory.
    if (dataDir.empty() || (!add && port < 0)) return usage();

    engine::SystemClock clock;
    sim::CloudServer server(dataDir, clock, [verbose](std::string_view line) {
        if (verbose) std::cout << line << std::endl;
    });
    // Both modes load first, so a problem with the stored data ends the program before an account
    // is saved or a port opened.
    if (const auto problem = server.load()) {
        std::cerr << "trelvo-cloud: " << *problem << "\n";
        return 1;
    }

    if (add) {
        std::string password;
        std::getline(std::cin, password);
        if (password.empty()) {
            std::cerr << "trelvo-cloud: no password on stdin\n";
            return 2;
        }
        const auto problem = server.putAccount(sim::CloudAccount::withPassword(addId, addName, password));
        password.assign(password.size(), '\0');
        if (problem) {
            std::cerr << "trelvo-cloud: " << *problem << "\n";
            return 1;
        }
        std::cout << "account " << addId << " (" << addName << ") saved\n";
        return 0;
    }

    const sim::StopSignals stop;  // before the servers' threads start

    const auto bound = server.start(static_cast<int>(port));
    if (!bound) {
        std::cerr << "trelvo-cloud: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // Prints the port start() returned, not the one asked for, and endl flushes it so a parent
    // process reading a pipe sees the line at once.
    std::cout << "listening on 127.0.0.1:" << *bound << std::endl;
    stop.wait();
    server.stop();
    return 0;
}
