#pragma once
// A server on 127.0.0.1 that answers exactly as the test scripts it, byte for byte: a reply that
// promises more than it sends and then closes or resets, redirects to anywhere, a compressed bomb.
// It reads each request whole (head, then a body of its Content-Length) and records it, then hands it
// to the script. One thread per connection, so a client's idle spare connection holds up nothing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class HostileServer {
  public:
    struct Request {
        std::string method, target, body;
        std::vector<std::pair<std::string, std::string>> headers;

        std::string header(std::string_view name) const {
            for (const auto& [k, v] : headers)
                if (std::equal(k.begin(), k.end(), name.begin(), name.end(),
                               [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                    return v;
            return {};
        }
    };
    enum class End { Close, Reset };
    struct Answer {
        std::string bytes;
        End end = End::Close;
    };
    using Script = std::function<Answer(const Request&)>;

    explicit HostileServer(Script script) : script_(std::move(script)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 64) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~HostileServer() {
        stopping_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& t : connections_) t.join();
        if (listen_ >= 0) ::close(listen_);
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT", without the final slash.
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // A well-formed reply with its Content-Length, and any extra header lines ("Name: value\r\n").
    static std::string reply(int status, std::string_view body, std::string_view extra = {}) {
        return "HTTP/1.1 " + std::to_string(status) +
               " Scripted\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
               std::string(extra) + "\r\n" + std::string(body);
    }
    // A head that promises `promised` bytes and only the body that follows it.
    static std::string cut(std::string_view body, std::size_t promised) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(promised) +
               "\r\nConnection: close\r\n\r\n" + std::string(body);
    }
    static std::string redirect(int status, std::string_view to) {
        return reply(status, "", "Location: " + std::string(to) + "\r\n");
    }
    // gzip of `zeros` zero bytes: a few kilobytes that grow a thousandfold.
    static std::string gzipBomb(std::size_t zeros) {
        return gzip(std::string(std::min<std::size_t>(zeros, 1 << 20), '\0'), zeros);
    }
    // gzip of text, or of `total` bytes of text over and over.
    static std::string gzip(const std::string& text, std::size_t total = 0) {
        if (total == 0) total = text.size();
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
        std::string out;
        char buf[1 << 16];
        std::size_t fed = 0;
        int flush = Z_NO_FLUSH;
        do {
            const std::size_t n = std::min(text.size(), total - fed);
            flush = fed + n >= total ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
            z.avail_in = static_cast<uInt>(n);
            fed += n;
            do {
                z.next_out = reinterpret_cast<Bytef*>(buf);
                z.avail_out = sizeof buf;
                deflate(&z, flush);
                out.append(buf, sizeof buf - z.avail_out);
            } while (z.avail_out == 0);
        } while (flush != Z_FINISH);
        deflateEnd(&z);
        return out;
    }

  private:
    void acceptLoop() {
        while (!stopping_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Reads until enough() holds; false when the peer stops or the server does first.
    bool readUntil(int fd, std::string& in, const std::function<bool()>& enough) {
        char buf[16384];
        while (!enough()) {
            pollfd p{fd, POLLIN, 0};
            if (stopping_) return false;
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            in.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    void serve(int fd) {
        std::string in;
        if (readUntil(fd, in, [&] { return in.find("\r\n\r\n") != std::string::npos; })) {
            Request r = parse(in);
            std::size_t length = 0;
            const std::string cl = r.header("Content-Length");
            std::from_chars(cl.data(), cl.data() + cl.size(), length);
            const std::size_t bodyAt = in.find("\r\n\r\n") + 4;
            if (readUntil(fd, in, [&] { return in.size() - bodyAt >= length; })) {
                r.body = in.substr(bodyAt, length);
                {
                    std::lock_guard lock(mutex_);
                    seen_.push_back(r);
                }
                const Answer a = script_(r);
                std::string_view out = a.bytes;
                while (!out.empty()) {
                    const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    out.remove_prefix(static_cast<std::size_t>(n));
                }
                if (a.end == End::Reset) {
                    const linger reset{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                } else {
                    ::shutdown(fd, SHUT_WR);
                    // Let the client read it all and hang up first, so the close is no reset.
                    std::string rest;
                    readUntil(fd, rest, [] { return false; });
                }
            }
        }
        ::close(fd);
    }

    static Request parse(const std::string& in) {
        Request r;
        const std::size_t headEnd = in.find("\r\n\r\n");
        std::size_t at = 0;
        bool first = true;
        while (at < headEnd) {
            const std::size_t end = in.find("\r\n", at);
            const std::string line = in.substr(at, end - at);
            at = end + 2;
            if (first) {
                const std::size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
                r.method = line.substr(0, sp1);
                r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
                first = false;
                continue;
            }
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            r.headers.emplace_back(line.substr(0, colon), line.substr(v));
        }
        return r;
    }

    Script script_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // the acceptor's own until it is joined
    mutable std::mutex mutex_;
    std::vector<Request> seen_;
};
