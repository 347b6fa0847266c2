#pragma once
// The stand-ins' HTTP/1.1 server on 127.0.0.1. One thread reads every connection's request under a
// deadline for its head and one for its body, and writes the replies; only a complete request goes
// to a small pool of workers that run the stand-in's handler. So a slow or stalled client costs a
// file descriptor until its deadline, never a worker. Every reply closes its connection; request
// bodies need a Content-Length.
//
// Fair under load: when every connection place is taken, a new client takes the place of the one
// that has waited longest without a whole request (or lingers after its reply), so thousands of slow
// clients cannot keep a normal one out. Requests wait for a worker in order of the work the stand-in
// expects of them (its weigher), least first, so a normal request never queues behind hundreds of
// heavy ones.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "standin/StandIn.h"

namespace sim {

// How long and how much a client may take.
struct LoopbackLimits {
    std::chrono::milliseconds head{5000};   // from the connection to the end of the head
    std::chrono::milliseconds body{30000};  // from the end of the head to the end of the body
    std::chrono::milliseconds send{30000};  // for the client to take the whole reply
    std::size_t maxHeadBytes = 16 << 10;    // beyond: 431
    std::size_t maxBodyBytes = 64 << 10;    // beyond: 413, told from the head alone
    std::size_t workers = 8;
    std::size_t maxConnections = 512;  // beyond: the longest-waiting unfinished request gives way
};

// The work a request is expected to take, in any unit the stand-in likes; only the order counts.
using StandInWeigher = std::function<std::size_t(const StandInRequest&)>;

class LoopbackServer {
  public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds to port (0: a free one) and serves handler, called on the workers; the port, or absent
    // when that failed. An earlier server is stopped first.
    std::optional<int> listen(int port, StandInHandler handler, LoopbackLimits limits = {},
                              StandInWeigher weigher = {});
    // Ends every connection; a handler already running finishes first.
    void stop();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
