#pragma once
// A TCP server on 127.0.0.1 that serves one client at a time, on the simulator's poll loop: what the
// console simulator and the demo standard machine both need of a socket. A second client is
// refused while the first is there; bytes the client's socket cannot take yet wait for it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/PollLoop.h"

namespace sim {

class OneClientServer {
  public:
    using LogFn = std::function<void(std::string_view line)>;
    struct Handlers {
        std::function<void()> connected;
        // false: the stream is not one this server speaks, and the client is dropped.
        std::function<bool(std::string_view bytes)> received;
        std::function<void()> disconnected;
    };

    OneClientServer(PollLoop& loop, Handlers handlers, LogFn log = {});
    ~OneClientServer();
    OneClientServer(const OneClientServer&) = delete;
    OneClientServer& operator=(const OneClientServer&) = delete;

    // Port 0 picks a free port. The port bound, or nullopt when the socket cannot be set up.
    std::optional<int> listen(int port);
    void close();

    bool hasClient() const { return clientFd_ >= 0; }
    // Counts the clients served: work meant for one client checks it still is the one.
    std::uint32_t client() const { return clients_; }
    // Queues bytes for the client (nothing without one); flush sends what its socket takes.
    void queue(std::string_view bytes);
    void flush();
    void dropClient();

  private:
    void acceptClient();
    void readClient();

    PollLoop& loop_;
    Handlers handlers_;
    LogFn log_;
    int listenFd_ = -1;
    int clientFd_ = -1;
    std::uint32_t clients_ = 0;
    std::string out_;  // bytes the client's socket has not taken yet
};

}  // namespace sim
