/*
 * Bridges a TCP socket and a simulated console on one poll loop. Received bytes pass through the
 * splitter, whose whole frames go to the console; answers come back through send(), become bytes,
 * collect in out_ and leave in flush(). A clientFd_ of -1 means no client, and dropClient() resets
 * everything tied to one link while the console keeps its state.
 */
#include "console/ConsoleServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "standin/LoopbackSocket.h"

namespace sim {
namespace {

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

}  // namespace

ConsoleServer::ConsoleServer(PollLoop& loop, ConsoleConfig config, LogFn log)
    : loop_(loop),
      log_(std::move(log)),
      console_(loop, std::move(config), [this](std::string frame) { send(frame); }),
      splitter_(loop, [this](const std::string& frame) {
          this->log("rx " + frame);
          console_.receive(frame);
      }) {}

ConsoleServer::~ConsoleServer() {
    close();
}

std::optional<int> ConsoleServer::listen(int port) {
    // Listening again replaces the old socket, and its client is dropped even if the new port then
    // fails.
    close();
    const auto listener = listenOnLoopback(port, 4);
    if (!listener) return std::nullopt;
    listenFd_ = listener->fd;
    loop_.watch(listenFd_, POLLIN, [this](short) { acceptClient(); });
    return listener->port;
}

void ConsoleServer::close() {
    dropClient();
    if (listenFd_ >= 0) {
        // Unwatch before closing: the system may hand the same descriptor number to the next
        // socket opened.
        loop_.unwatch(listenFd_);
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void ConsoleServer::acceptClient() {
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    if (clientFd_ >= 0) {
        // The old client may have gone in this same round of poll() before its hang-up was read.
        char c;
        // Peeking leaves a waiting byte in place for readClient(). A result of 0 means the peer
        // closed; EAGAIN means it is merely quiet and keeps its place.
        const ssize_t n = ::recv(clientFd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) dropClient();
    }
    if (clientFd_ >= 0) {  // one console, one client
        log("refused a second client");
        ::close(fd);
        return;
    }
    // flush() sends until the socket refuses more; on a blocking socket that would stall the whole
    // loop.
    setNonBlocking(fd);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    clientFd_ = fd;
    splitter_.reset();
    log("client connected");
    loop_.watch(fd, POLLIN, [this](short) { readClient(); });
}

void ConsoleServer::readClient() {
    char buf[512];
    const ssize_t n = ::recv(clientFd_, buf, sizeof buf, 0);
    if (n > 0) {
        splitter_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
        // Handling the input may have ended the link, so the descriptor is checked again. Leftover
        // output is tried here too, since one callback serves both readable and writable wake-ups.
        if (clientFd_ >= 0 && !out_.empty()) flush();
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        flush();  // also woken for POLLOUT
        return;
    }
    log("client disconnected");
    dropClient();
}

void ConsoleServer::send(const std::string& frame) {
    if (clientFd_ < 0) return;
    log("tx " + frame);
    for (auto& [ms, bytes] : stream_.pieces(engine::frameToBytes(frame))) {
        if (ms == 0) {
            out_ += bytes;
            continue;
        }
        loop_.after(ms, [this, fd = clientFd_, bytes = std::move(bytes)] {
            if (clientFd_ != fd || clientFd_ < 0) return;  // that client has gone
            out_ += bytes;
            flush();
        });
    }
    flush();
}

void ConsoleServer::flush() {
    while (!out_.empty()) {
        // MSG_NOSIGNAL turns a write to a vanished peer into an error return, where SIGPIPE would
        // by default end the process.
        const ssize_t n = ::send(clientFd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        dropClient();
        return;
    }
    // POLLOUT is asked for only while bytes remain; an idle socket is nearly always writable and
    // would wake the loop constantly.
    const short events = out_.empty() ? POLLIN : POLLIN | POLLOUT;
    loop_.watch(clientFd_, events, [this](short) { readClient(); });
}

void ConsoleServer::dropClient() {
    if (clientFd_ < 0) return;
    loop_.unwatch(clientFd_);
    ::close(clientFd_);
    clientFd_ = -1;
    out_.clear();
    splitter_.reset();
    // Answers to the old client's frames must not reach the next one.
    console_.dropPendingAnswers();
}

void ConsoleServer::log(std::string_view line) const {
    if (log_) log_(line);
}

}  // namespace sim
