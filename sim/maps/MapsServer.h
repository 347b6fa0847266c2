#pragma once
// The map services' stand-in on 127.0.0.1: MapsService behind an HTTP server on its own thread.

#include <optional>

#include "maps/MapsService.h"
#include "standin/LoopbackServer.h"

namespace sim {

class MapsServer {
  public:
    MapsServer();
    ~MapsServer();
    MapsServer(const MapsServer&) = delete;
    MapsServer& operator=(const MapsServer&) = delete;

    // Binds 127.0.0.1:port (0 picks a free port) and serves; the port, or absent.
    std::optional<int> start(int port);
    void stop();
    MapsService& service() { return service_; }

  private:
    MapsService service_;
    LoopbackServer server_;
};

}  // namespace sim
