// trelvo-console: the console simulator served over TCP on 127.0.0.1.
//   trelvo-console --device treadmill|bike|elliptical|unknown --port N [--model 2D] [--imperial] [--verbose]
//   trelvo-console --standard treadmill|bike --dircon N [--verbose]
// Each line on standard input is a fault to act out ("silent 2", "add-byte 1", "key-out", "drop" ...);
// a standard machine takes "key-out", "grips off", "grips on" and "drop".

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "console/ConsoleServer.h"
#include "console/PollLoop.h"
#include "machine/MachineServer.h"

namespace {

// The handler writes a byte to [1] and the loop watches [0], so a signal ends run() from ordinary
// code rather than from inside the handler.
int signalPipe[2] = {-1, -1};

// write() is one of the few calls allowed in a signal handler. The pipe is non-blocking, so a full
// one cannot hang it, and a byte lost that way does not matter because those already there wake
// the loop.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

int usage() {
    std::cerr << "usage: trelvo-console --device treadmill|bike|elliptical|unknown --port N [--model XX] "
                 "[--imperial] [--verbose]\n"
                 "       trelvo-console --standard treadmill|bike --dircon N [--verbose]\n";
    return 2;
}

bool isHexByte(const std::string& s) {
    return s.size() == 2 && std::isxdigit(static_cast<unsigned char>(s[0])) &&
           std::isxdigit(static_cast<unsigned char>(s[1]));
}

// The machine's own faults, typed on standard input.
std::optional<std::string> machineFault(const std::string& line, sim::MachineServer& server) {
    if (line == "key-out") {
        server.machine().pullSafetyKey();
    } else if (line == "grips off" || line == "grips on") {
        server.machine().setHandsOnGrips(line == "grips on");
    } else if (line == "drop") {
        server.dropClient();
    } else {
        return "unknown: " + line;
    }
    return std::nullopt;
}

// Reads faults from standard input line by line and hands each to `apply`.
void watchInput(sim::PollLoop& loop, std::function<std::optional<std::string>(const std::string&)> apply) {
    // Keeps the unfinished tail between reads: "sil" waits here until "ent 2\n" arrives. It is
    // shared, so copies of the callback work on one buffer.
    auto pending = std::make_shared<std::string>();
    loop.watch(STDIN_FILENO, POLLIN, [&loop, pending, apply](short) {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // End of input or a read error stops the faults but not the server. Left watched, a closed
        // stdin would be reported by poll() again and again.
        if (n <= 0) {
            loop.unwatch(STDIN_FILENO);
            return;
        }
        pending->append(buf, static_cast<std::size_t>(n));
        // The erase is the loop's step so that the continue for an empty line runs it too;
        // otherwise the same newline would be found forever.
        for (std::size_t end; (end = pending->find('\n')) != std::string::npos; pending->erase(0, end + 1)) {
            const std::string line = pending->substr(0, end);
            if (line.empty()) continue;
            const auto error = apply(line);
            std::cout << (error ? "fault: " + *error : "fault: " + line) << std::endl;
        }
    });
}

int serveMachine(sim::PollLoop& loop, const sim::MachineConfig& config, int port,
                 sim::MachineServer::LogFn log) {
    sim::MachineServer server(loop, config, std::move(log));
    const auto bound = server.listen(port);
    if (!bound) {
        std::cerr << "trelvo-console: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // The callbacks set here and below refer to locals, one of them to this server, while the loop
    // belongs to the caller; the loop must not run again once this function has returned.
    loop.watch(signalPipe[0], POLLIN, [&loop](short) { loop.quit(); });
    watchInput(loop, [&server](const std::string& line) { return machineFault(line, server); });
    std::cout << "listening on 127.0.0.1:" << *bound << " (Direct Connect)" << std::endl;
    const bool ok = loop.run();
    server.close();
    return ok ? 0 : 1;
}

}  // namespace

// The exit status is 2 for bad arguments, 1 when the pipe, the listening socket or poll() fails,
// and 0 after SIGTERM or SIGINT.
int main(int argc, char** argv) {
    std::optional<sim::ConsoleConfig> config;
    std::optional<sim::MachineConfig> standard;
    bool dircon = false;
    std::string model;
    long port = 0;
    bool imperial = false, verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--device" && hasValue) {
            config = sim::ConsoleConfig::forDevice(argv[++i]);
            if (!config) return usage();
        } else if (arg == "--standard" && hasValue) {
            standard = sim::MachineConfig::forName(argv[++i]);
            if (!standard) return usage();
        } else if ((arg == "--port" || arg == "--dircon") && hasValue) {
            dircon = arg == "--dircon";
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            // "80x" leaves end on the x and is refused. A number too large for long comes back as
            // the type's limit, which the range check refuses.
            if (*end != '\0' || port < 0 || port > 65535) return usage();
        } else if (arg == "--model" && hasValue) {
            model = argv[++i];
            if (!isHexByte(model)) return usage();
        } else if (arg == "--imperial") {
            imperial = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            return usage();
        }
    }
    // Exactly one of --device and --standard must be given, and --dircon goes with --standard
    // alone: "--standard bike --port 5" fails here as true != false. With neither port option,
    // --device runs on port 0.
    if (standard.has_value() == config.has_value() || standard.has_value() != dircon) return usage();
    if (config) {
        if (!model.empty()) config->modelId = model;
        config->metric = !imperial;
    }

    // Made before the handlers are installed, since onSignal() writes to it.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    // SIGPIPE is ignored below, so that writing to a client that has gone returns an error instead
    // of ending the process.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Declared before the server, which holds a reference to it and so must be destroyed first.
    sim::PollLoop loop;
    const auto log = [verbose](std::string_view line) {
        if (verbose) std::cout << line << std::endl;
    };
    if (standard) return serveMachine(loop, *standard, static_cast<int>(port), log);
    sim::ConsoleServer server(loop, *config, log);
    const auto bound = server.listen(static_cast<int>(port));
    if (!bound) {
        std::cerr << "trelvo-console: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    loop.watch(signalPipe[0], POLLIN, [&loop](short) { loop.quit(); });
    watchInput(loop, [&server](const std::string& line) {
        return sim::applyFault(line, server.console(), server.streamFaults(),
                               [&server] { server.dropClient(); });
    });
    std::cout << "listening on 127.0.0.1:" << *bound << std::endl;

    const bool ok = loop.run();
    server.close();
    return ok ? 0 : 1;
}
