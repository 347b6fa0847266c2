#pragma once
// An HTTP server of a stand-in on 127.0.0.1, listening on a thread of its own.

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace httplib {
class Server;
}

namespace sim {

class LoopbackServer {
  public:
    LoopbackServer();
    ~LoopbackServer();

    // A fresh server to set up before listen(); any earlier one is stopped first.
    httplib::Server& reset();
    // Binds to port (0: a free one) and listens; the port, or absent when that failed.
    std::optional<int> listen(int port);
    void stop();

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

}  // namespace sim
