/*
 * Passes GET and HEAD requests from the loopback server to the map service, and gives that server
 * the service's work estimate for each target.
 */
#include "maps/MapsServer.h"

namespace sim {

MapsServer::MapsServer() = default;

MapsServer::~MapsServer() {
    stop();
}

std::optional<int> MapsServer::start(int port) {
    return server_.listen(
        port,
        [this](const StandInRequest& request) {
            if (request.method != "GET" && request.method != "HEAD") return StandInReply{405, "GET only\n"};
            const MapsReply r = service_.handle(request.target);
            // StandInReply takes the body before the content type, MapsReply the other way round.
            return StandInReply{r.status, r.body, r.contentType};
        },
        {}, [](const StandInRequest& request) { return MapsService::workOf(request.target); });
}

void MapsServer::stop() {
    server_.stop();
}

}  // namespace sim
