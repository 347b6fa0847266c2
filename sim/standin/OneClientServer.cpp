/*
 * Accepts connections on the listening socket and moves bytes between the current client and the
 * handlers, all in callbacks from the poll loop. acceptClient hands a new client over to
 * readClient, which passes what it reads to the received handler and then flushes what that
 * handler queued. A client's end goes through dropClient, whether it hung up, failed or was
 * refused by the handler. Bytes queued outside the received handler need a call to flush to start
 * on their way.
 */
#include "standin/OneClientServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "standin/LoopbackSocket.h"

namespace sim {

OneClientServer::OneClientServer(PollLoop& loop, Handlers handlers, LogFn log)
    : loop_(loop), handlers_(std::move(handlers)), log_(std::move(log)) {}

OneClientServer::~OneClientServer() {
    close();
}

std::optional<int> OneClientServer::listen(int port) {
    close();
    const auto listener = listenOnLoopback(port, 4);
    if (!listener) return std::nullopt;
    listenFd_ = listener->fd;
    loop_.watch(listenFd_, POLLIN, [this](short) { acceptClient(); });
    return listener->port;
}

void OneClientServer::close() {
    dropClient();
    if (listenFd_ >= 0) {
        loop_.unwatch(listenFd_);
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void OneClientServer::acceptClient() {
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    if (clientFd_ >= 0) {
        // The old client may have gone in this same round of poll() before its hang-up was read.
        char c;
        // Peeking leaves a waiting byte for readClient. A result of 0 is an orderly hang-up, and
        // an error other than would-block or interrupted is a broken connection; either frees the
        // place for the newcomer.
        const ssize_t n = ::recv(clientFd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) dropClient();
    }
    if (clientFd_ >= 0) {
        if (log_) log_("refused a second client");
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    clientFd_ = fd;
    ++clients_;
    if (handlers_.connected) handlers_.connected();
    if (log_) log_("client connected");
    loop_.watch(fd, POLLIN, [this](short) { readClient(); });
}

void OneClientServer::readClient() {
    char buf[512];
    const ssize_t n = ::recv(clientFd_, buf, sizeof buf, 0);
    if (n > 0) {
        if (handlers_.received && !handlers_.received(std::string_view(buf, static_cast<std::size_t>(n)))) {
            dropClient();
            return;
        }
        // The handler may have dropped the client itself; flush then finds none and returns.
        flush();
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        flush();  // also woken for POLLOUT
        return;
    }
    if (log_) log_("client disconnected");
    dropClient();
}

void OneClientServer::queue(std::string_view bytes) {
    if (clientFd_ >= 0) out_ += bytes;
}

void OneClientServer::flush() {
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
    // A socket with room is always ready for POLLOUT, so asking for it with nothing to send would
    // keep waking the loop.
    const short events = out_.empty() ? POLLIN : POLLIN | POLLOUT;
    loop_.watch(clientFd_, events, [this](short) { readClient(); });
}

void OneClientServer::dropClient() {
    if (clientFd_ < 0) return;
    loop_.unwatch(clientFd_);
    ::close(clientFd_);
    // Cleared before the handler runs, so hasClient() is already false there and a nested
    // dropClient returns at once.
    clientFd_ = -1;
    out_.clear();
    if (handlers_.disconnected) handlers_.disconnected();
}

}  // namespace sim
