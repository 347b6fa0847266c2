#include "standin/LoopbackServer.h"

#include <httplib.h>

namespace sim {

LoopbackServer::LoopbackServer() = default;

LoopbackServer::~LoopbackServer() { stop(); }

httplib::Server& LoopbackServer::reset() {
    stop();
    server_ = std::make_unique<httplib::Server>();
    return *server_;
}

std::optional<int> LoopbackServer::listen(int port) {
    const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1") : port;
    if (bound < 0 || (port != 0 && !server_->bind_to_port("127.0.0.1", port))) {
        server_.reset();
        return std::nullopt;
    }
    ended_ = false;
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        ended_ = true;
    });
    // stop() only ends a server that has started listening.
    while (!server_->is_running() && !ended_) std::this_thread::yield();
    if (ended_) {
        stop();
        return std::nullopt;
    }
    return bound;
}

void LoopbackServer::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace sim
