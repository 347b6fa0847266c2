#include "maps/MapsServer.h"

#include <httplib.h>

namespace sim {

MapsServer::MapsServer() = default;

MapsServer::~MapsServer() { stop(); }

std::optional<int> MapsServer::start(int port) {
    stop();
    server_ = std::make_unique<httplib::Server>();
    server_->set_keep_alive_timeout(0);
    server_->set_post_routing_handler(
        [](const httplib::Request&, httplib::Response& res) { res.set_header("Connection", "close"); });
    server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        const MapsReply r = service_.handle(req.target);
        res.status = r.status;
        res.set_content(r.body, r.contentType.c_str());
    });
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

void MapsServer::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace sim
