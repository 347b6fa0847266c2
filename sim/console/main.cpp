// trelvo-console: the console simulator served over TCP on 127.0.0.1.
//   trelvo-console --device treadmill|bike|elliptical|unknown --port N [--model 2D] [--imperial] [--verbose]
// Each line on standard input is a fault to act out ("silent 2", "add-byte 1", "key-out", "drop" ...).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "console/ConsoleServer.h"
#include "console/PollLoop.h"

namespace {

// The write end is used by the signal handler and the read end is watched by the loop, which turns
// a signal into an ordinary callback. It is global because a handler gets no context of its own.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    // write() may be called in a signal handler, where stopping the loop directly could race with
    // it. If the pipe is full the write fails without blocking, and a wake-up is already waiting.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

int usage() {
    std::cerr << "usage: trelvo-console --device treadmill|bike|elliptical|unknown --port N [--model XX] "
                 "[--imperial] [--verbose]\n";
    return 2;
}

bool isHexByte(const std::string& s) {
    // isxdigit() is undefined for negative values, which a plain char can hold, hence the casts.
    return s.size() == 2 && std::isxdigit(static_cast<unsigned char>(s[0])) &&
           std::isxdigit(static_cast<unsigned char>(s[1]));
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<sim::ConsoleConfig> config;
    std::string model;
    long port = 0;
    bool imperial = false, verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last falls through to usage().
        const bool hasValue = i + 1 < argc;
        if (arg == "--device" && hasValue) {
            config = sim::ConsoleConfig::forDevice(argv[++i]);
            if (!config) return usage();
        } else if (arg == "--port" && hasValue) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            // The number must run to the end of the argument, so "80x" is refused.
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
    if (!config) return usage();
    // Applied after the whole command line is read, so --model may come before --device, which
    // replaces the entire config.
    if (!model.empty()) config->modelId = model;
    config->metric = !imperial;

    // The pipe has to exist before the handlers are installed, since they write to it.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    sim::PollLoop loop;
    sim::ConsoleServer server(loop, *config, [verbose](std::string_view line) {
        if (verbose) std::cout << line << std::endl;
    });
    const auto bound = server.listen(static_cast<int>(port));
    if (!bound) {
        std::cerr << "trelvo-console: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // The byte stays unread because the loop ends at once.
    loop.watch(signalPipe[0], POLLIN, [&loop](short) { loop.quit(); });
    std::string pending;
    loop.watch(STDIN_FILENO, POLLIN, [&](short) {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // At end of input the descriptor would stay readable and wake poll() every round, so it is
        // dropped. The server goes on without it.
        if (n <= 0) {
            loop.unwatch(STDIN_FILENO);
            return;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        // One read may hold several lines or part of one. After "silent 2\nadd" the first line is
        // acted out and "add" waits for more input. The erase is in the loop's step, so an empty
        // line is removed by continue as well.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line.empty()) continue;
            const auto error = sim::applyFault(line, server.console(), server.streamFaults(),
                                               [&server] { server.dropClient(); });
            // Each fault is answered with one flushed line, either the error text or the accepted
            // line itself.
            std::cout << (error ? "fault: " + *error : "fault: " + line) << std::endl;
        }
    });
    std::cout << "listening on 127.0.0.1:" << *bound << std::endl;

    const bool ok = loop.run();
    server.close();
    return ok ? 0 : 1;
}
