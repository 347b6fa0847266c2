/*
 * Bytes from the TCP client run through splitter_, which hands whole frames to console_. The
 * console's answers come back through send(), where stream_ may damage, delay or split them before
 * server_ queues them. Connecting and disconnecting both reset the splitter, so half a frame from
 * one client never joins the next client's bytes.
 */
#include "console/ConsoleServer.h"

namespace sim {

ConsoleServer::ConsoleServer(PollLoop& loop, ConsoleConfig config, LogFn log)
    : loop_(loop),
      log_(std::move(log)),
      console_(loop, std::move(config), [this](std::string frame) { send(frame); }),
      splitter_(loop,
                [this](const std::string& frame) {
                    this->log("rx " + frame);
                    console_.receive(frame);
                }),
      server_(loop,
              {.connected = [this] { splitter_.reset(); },
               .received =
                   [this](std::string_view bytes) {
                       splitter_.feed(bytes);
                       return true;
                   },
               .disconnected =
                   [this] {
                       splitter_.reset();
                       // Answers to the old client's frames must not reach the next one.
                       console_.dropPendingAnswers();
                   }},
              [this](std::string_view line) { this->log(line); }) {}

ConsoleServer::~ConsoleServer() {
    close();
}

void ConsoleServer::send(const std::string& frame) {
    if (!server_.hasClient()) return;
    log("tx " + frame);
    // pieces() uses up armed fault counts, so it is called once per answer and only after the
    // client check above: an answer nobody receives leaves the faults armed.
    for (auto& [ms, bytes] : stream_.pieces(engine::frameToBytes(frame))) {
        if (ms == 0) {
            server_.queue(bytes);
            continue;
        }
        loop_.after(ms, [this, client = server_.client(), bytes = std::move(bytes)] {
            if (server_.client() != client || !server_.hasClient()) return;  // that client has gone
            server_.queue(bytes);
            server_.flush();
        });
    }
    server_.flush();
}

void ConsoleServer::log(std::string_view line) const {
    if (log_) log_(line);
}

}  // namespace sim
