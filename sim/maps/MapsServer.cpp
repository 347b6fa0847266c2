#include "maps/MapsServer.h"

#include <httplib.h>

namespace sim {

MapsServer::MapsServer() = default;

MapsServer::~MapsServer() { stop(); }

std::optional<int> MapsServer::start(int port) {
    httplib::Server& server = server_.reset();
    server.set_keep_alive_timeout(0);
    server.set_post_routing_handler(
        [](const httplib::Request&, httplib::Response& res) { res.set_header("Connection", "close"); });
    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        const MapsReply r = service_.handle(req.target);
        res.status = r.status;
        res.set_content(r.body, r.contentType.c_str());
    });
    return server_.listen(port);
}

void MapsServer::stop() { server_.stop(); }

}  // namespace sim
