#pragma once
// Serves one demo standard machine over Direct Connect on 127.0.0.1, one client at a time, so the
// app and the runner can drive it over the network transport as they would a real one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/PollLoop.h"
#include "ftms/DirConSession.h"
#include "machine/DemoMachine.h"
#include "standin/OneClientServer.h"

namespace sim {

class MachineServer {
  public:
    using LogFn = std::function<void(std::string_view line)>;

    MachineServer(PollLoop& loop, MachineConfig config, LogFn log = {});
    ~MachineServer();
    MachineServer(const MachineServer&) = delete;
    MachineServer& operator=(const MachineServer&) = delete;

    // Port 0 picks a free port. The port bound, or nullopt when the socket cannot be set up.
    std::optional<int> listen(int port) { return server_.listen(port); }
    void close() { server_.close(); }
    DemoMachine& machine() { return machine_; }
    void dropClient() { server_.dropClient(); }

  private:
    void log(std::string_view line) const;

    LogFn log_;
    DemoMachine machine_;
    ftms::GattHandlers handlers_;
    std::unique_ptr<ftms::DirConSession> session_;
    OneClientServer server_;
};

}  // namespace sim
