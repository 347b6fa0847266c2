/*
 * Joins a DemoMachine to a one-client socket server. Each connection gets its own session, which
 * turns received bytes into calls on the machine's handlers and queues its replies on the server;
 * notifications from the machine pass through the same session and are then flushed.
 */
#include "machine/MachineServer.h"

namespace sim {

MachineServer::MachineServer(PollLoop& loop, MachineConfig config, LogFn log)
    : log_(std::move(log)),
      machine_(loop, std::move(config)),
      handlers_(machine_.handlers()),
      server_(
          loop,
          {.connected =
               [this] {
                   // Session bytes only queue: a send that fails drops the client, and with
                   // it the session, which must not happen inside the session's own call.
                   session_ = std::make_unique<ftms::DirConSession>(
                       static_cast<ftms::CentralId>(server_.client()), machine_.services(), handlers_,
                       [this](const ftms::Bytes& b) {
                           server_.queue({reinterpret_cast<const char*>(b.data()), b.size()});
                       });
                   handlers_.connected(static_cast<ftms::CentralId>(server_.client()));
               },
           .received =
               [this](std::string_view bytes) {
                   // Returning false tells the server to give up this client.
                   if (session_->receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
                       return true;
                   this->log("a stream of another version: closed");
                   return false;
               },
           .disconnected =
               [this] {
                   // With the session gone, the send function below drops whatever the machine
                   // still has to say.
                   session_.reset();
                   handlers_.disconnected(static_cast<ftms::CentralId>(server_.client()));
               }},
          [this](std::string_view line) { this->log(line); }) {
    machine_.setSend([this](ftms::CentralId, std::uint16_t ch, const ftms::Bytes& v) {
        if (!session_) return;
        session_->send(ch, v);
        // The session only queues its bytes, and no received data is at hand here to get them
        // sent.
        server_.flush();
    });
}

// Closes while the session, handlers and log are still whole, since the server's callbacks use
// them.
MachineServer::~MachineServer() {
    close();
}

void MachineServer::log(std::string_view line) const {
    if (log_) log_(line);
}

}  // namespace sim
