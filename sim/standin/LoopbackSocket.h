#pragma once
// A listening TCP socket on 127.0.0.1, non-blocking, for the simulators and stand-ins.

#include <optional>

namespace sim {

struct LoopbackListener {
    int fd;    // the caller's to close
    int port;  // the one bound, when 0 was asked
};

// Binds 127.0.0.1:port (0: a free one) and listens; absent when that failed.
std::optional<LoopbackListener> listenOnLoopback(int port, int backlog);

}  // namespace sim
