// The stand-ins under load, as `make run` and the tests use them: how long a normal request waits
// for its answer behind 3,000 slow clients (the cloud stand-in's login) and behind 400 heavy but
// legal static-map requests (the app's own map refresh).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cloud/CloudServer.h"
#include "engine/Clock.h"
#include "maps/MapsServer.h"
#include "plugins/tools.h"
#include "route/Route.h"

namespace {

using Clock = std::chrono::steady_clock;

// Opens a TCP connection to the local port; the caller owns the descriptor and closes it. With
// blocking false, connect returns while the handshake may still be under way, so the caller has to
// poll for POLLOUT before it sends.
int connectTo(int port, bool blocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// Milliseconds until the whole reply (closed by the server) is in; negative when none came in 60 s.
double timedRequest(int port, const std::string& request) {
    // Taken before connecting, so waiting for the connection counts as part of the delay.
    const auto t0 = Clock::now();
    const int fd = connectTo(port, true);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 60 s limit applies to each wait for more data and starts afresh after every piece
        // received.
        if (::poll(&p, 1, 60'000) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Only a reply that begins with a 200 status line gives a time; another status or an empty
    // reply gives -1.
    return got.rfind("HTTP/1.1 200", 0) == 0 ? ms : -1;
}

class FixedClock final : public engine::Clock {
  public:
    // The time stands still, so the server sees the same moment in every run.
    std::int64_t epochSeconds() const override { return 1'773'140'400; }
    std::int32_t utcOffsetSeconds(std::int64_t) const override { return 0; }
};

void BM_LoginBehindSlowClients(benchmark::State& state) {
    constexpr std::size_t kSlow = 3000;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Each slow client needs a descriptor of its own. The soft limit is raised to 4,000 as far as
    // the hard limit allows, and never lowered: 1,024 with a hard limit of 2,048 becomes 2,048.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, kSlow + 1000));
    ::setrlimit(RLIMIT_NOFILE, &files);
    // The process id keeps the folders of two runs at the same time apart.
    const auto dir =
        std::filesystem::temp_directory_path() / ("trelvo-bench-cloud-" + std::to_string(::getpid()));
    FixedClock clock;
    sim::CloudServer server(dir.string(), clock);
    server.load();
    const int port = server.start(0).value_or(0);
    for (auto _ : state) {
        std::vector<int> slow;
        // Non-blocking, so all the connections are started without waiting for each handshake in
        // turn.
        for (std::size_t i = 0; i < kSlow; ++i) slow.push_back(connectTo(port, false));
        for (const int fd : slow) {
            // Writable means the connect has finished. The 23 bytes sent stop in the middle of the
            // request line, so the server is left holding an incomplete request while the socket
            // stays open.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) == 1) ::send(fd, "GET /login.asp?lname=de", 23, MSG_NOSIGNAL);
        }
        // The figure to read is this counter: the benchmark's own time also includes opening and
        // closing the slow clients. It is negative when the login failed.
        state.counters["ms"] = timedRequest(port, "GET /login.asp?lname=demo&password=demo HTTP/1.1\r\n\r\n");
        for (const int fd : slow) ::close(fd);
    }
    // The server stops before its folder is removed.
    server.stop();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoginBehindSlowClients)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RefreshBehindHeavyMaps(benchmark::State& state) {
    constexpr std::size_t kHeavy = 400;
    sim::MapsServer server;
    const int port = server.start(0).value_or(0);
    // As long a thick path as a request head holds, over the largest picture.
    std::vector<route::Location> zigzag;
    std::string heavy;
    // Shortens the path by 50 points at a time until the whole request is at most 15,000 bytes;
    // the empty test lets the first pass run. The length is known only after encoding, since URL
    // escapes lengthen the polyline.
    for (int points = 2000; heavy.empty() || heavy.size() > 15'000; points -= 50) {
        zigzag.clear();
        // Latitude alternates between two values and longitude cycles through three, so the line
        // keeps crossing the same small area and repeats after six points.
        for (int i = 0; i < points; ++i) zigzag.push_back({47.0 + (i % 2) * 0.01, 8.0 + (i % 3) * 0.01});
        heavy = "GET /maps/api/staticmap?size=640x640&scale=2&path=weight:40%7Ccolor:red%7Cenc:" +
                tools::urlEncode(route::encodePolyline(zigzag)).value_or("") + "&key=k HTTP/1.1\r\n\r\n";
    }
    const std::string route =
        tools::urlEncode(route::encodePolyline({{47.0, 8.0}, {47.01, 8.01}})).value_or("");
    const std::string refresh =
        "GET /maps/api/staticmap?center=47.004,8.006&zoom=16&size=568x280&maptype=hybrid"
        "&scale=1&path=weight:3%7Ccolor:red%7Cenc:" +
        route + "&key=k HTTP/1.1\r\n\r\n";
    for (auto _ : state) {
        std::vector<int> clients;
        for (std::size_t i = 0; i < kHeavy; ++i) {
            // Blocking, so each client is connected before its request is sent. The replies are
            // left unread, and the sockets stay open until the refresh has been timed.
            clients.push_back(connectTo(port, true));
            ::send(clients.back(), heavy.data(), heavy.size(), MSG_NOSIGNAL);
        }
        state.counters["ms"] = timedRequest(port, refresh);
        for (const int fd : clients) ::close(fd);
    }
    server.stop();
}
// One iteration, as the counter is assigned anew in each pass and would keep only the last.
BENCHMARK(BM_RefreshBehindHeavyMaps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
