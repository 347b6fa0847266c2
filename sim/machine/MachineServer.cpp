#include "machine/MachineServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "standin/LoopbackSocket.h"

namespace sim {

MachineServer::MachineServer(PollLoop& loop, MachineConfig config, LogFn log)
    : loop_(loop), log_(std::move(log)), machine_(loop, std::move(config)), handlers_(machine_.handlers()) {
    machine_.setSend([this](ftms::CentralId, std::uint16_t ch, const ftms::Bytes& v) {
        if (!session_) return;
        session_->send(ch, v);
        flush();
    });
}

MachineServer::~MachineServer() {
    close();
}

std::optional<int> MachineServer::listen(int port) {
    close();
    const auto listener = listenOnLoopback(port, 4);
    if (!listener) return std::nullopt;
    listenFd_ = listener->fd;
    loop_.watch(listenFd_, POLLIN, [this](short) { acceptClient(); });
    return listener->port;
}

void MachineServer::close() {
    dropClient();
    if (listenFd_ >= 0) {
        loop_.unwatch(listenFd_);
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void MachineServer::acceptClient() {
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    if (clientFd_ >= 0) {
        char c;
        const ssize_t n = ::recv(clientFd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) dropClient();
    }
    if (clientFd_ >= 0) {
        log("refused a second client");
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    clientFd_ = fd;
    const ftms::CentralId id = nextId_++;
    session_ = std::make_unique<ftms::DirConSession>(
        id, machine_.services(), handlers_,
        [this](const ftms::Bytes& b) { out_.append(reinterpret_cast<const char*>(b.data()), b.size()); });
    handlers_.connected(id);
    log("client connected");
    loop_.watch(fd, POLLIN, [this](short) { readClient(); });
}

void MachineServer::readClient() {
    std::uint8_t buf[512];
    const ssize_t n = ::recv(clientFd_, buf, sizeof buf, 0);
    if (n > 0) {
        if (!session_->receive(buf, static_cast<std::size_t>(n))) {
            log("a stream of another version: closed");
            dropClient();
            return;
        }
        flush();
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        flush();
        return;
    }
    log("client disconnected");
    dropClient();
}

void MachineServer::flush() {
    if (clientFd_ < 0) return;
    while (!out_.empty()) {
        const ssize_t n = ::send(clientFd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        dropClient();
        return;
    }
    const short events = out_.empty() ? POLLIN : POLLIN | POLLOUT;
    loop_.watch(clientFd_, events, [this](short) { readClient(); });
}

void MachineServer::dropClient() {
    if (clientFd_ < 0) return;
    loop_.unwatch(clientFd_);
    ::close(clientFd_);
    clientFd_ = -1;
    out_.clear();
    session_.reset();
    handlers_.disconnected(nextId_ - 1);
}

void MachineServer::log(std::string_view line) const {
    if (log_) log_(line);
}

}  // namespace sim
