#pragma once
// Serves one console simulator over TCP on 127.0.0.1: each frame travels as five raw bytes in either
// direction, one client at a time. A new client finds the console as the last one left it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "console/Faults.h"
#include "console/PollLoop.h"
#include "engine/FrameSplitter.h"
#include "standin/OneClientServer.h"

namespace sim {

class ConsoleServer {
  public:
    using LogFn = std::function<void(std::string_view line)>;

    ConsoleServer(PollLoop& loop, ConsoleConfig config, LogFn log = {});
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // Port 0 picks a free port. The port bound, or nullopt when the socket cannot be set up.
    std::optional<int> listen(int port) { return server_.listen(port); }
    void close() { server_.close(); }
    Console& console() { return console_; }
    StreamFaults& streamFaults() { return stream_; }
    // The link is lost: the client's connection ends.
    void dropClient() { server_.dropClient(); }

  private:
    void send(const std::string& frame);
    void log(std::string_view line) const;

    PollLoop& loop_;
    LogFn log_;
    Console console_;
    engine::FrameSplitter splitter_;
    StreamFaults stream_;
    OneClientServer server_;
};

}  // namespace sim
