#pragma once
// The map services' stand-in on 127.0.0.1: MapsService behind an HTTP server on its own thread.

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "maps/MapsService.h"

namespace httplib {
class Server;
}  // namespace httplib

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
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

}  // namespace sim
