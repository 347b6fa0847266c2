/*
 * Opens the listening socket and hands its descriptor to the caller; each failure after the socket
 * exists closes it first, so an absent result leaves nothing open.
 */
#include "standin/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace sim {

std::optional<LoopbackListener> listenOnLoopback(int port, int backlog) {
    // Checked before the narrowing to 16 bits below, where 65536 would become 0 and bind a free
    // port instead of failing.
    if (port < 0 || port > 65535) return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // getsockname has overwritten address, so this is the real port even when 0 was asked.
    return LoopbackListener{fd, ntohs(address.sin_port)};
}

}  // namespace sim
