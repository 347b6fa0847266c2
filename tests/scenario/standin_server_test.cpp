// The cloud stand-in's server under clients that are slow, stalled, oversized or malformed, over raw
// sockets on 127.0.0.1: none of them may keep a normal login from being answered at once.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/CloudServer.h"
#include "engine/Clock.h"
#include "maps/MapsServer.h"
#include "plugins/cloud.h"
#include "plugins/tools.h"
#include "route/Route.h"
#include "standin/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class FixedClock final : public engine::Clock {
  public:
    std::int64_t epochSeconds() const override { return 1'773'140'400; }
    std::int32_t utcOffsetSeconds(std::int64_t) const override { return 0; }
};

// A client that speaks bytes, not HTTP.
class RawClient {
  public:
    // receiveBuffer: how much the client's side takes in before the server must wait (0: the system's).
    explicit RawClient(int port, int receiveBuffer = 0)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    // False once the server has closed (or reset) the connection.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // What the server sends until it closes; absent when it is still open after limit.
    std::optional<std::string> readToClose(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        std::string got;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return got;
            got.append(buf, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_;
    bool connected_ = false;
};

// The status of a reply's first line; 0 when it is no HTTP/1.1 reply. Reason phrases vary by server.
int statusOf(const std::string& reply) {
    int status = 0;
    if (reply.rfind("HTTP/1.1 ", 0) == 0 && reply.size() >= 12)
        std::from_chars(&reply[9], &reply[12], status);
    return status;
}

class StandInServer : public ::testing::Test {
  protected:
    void start(sim::LoopbackLimits limits) {
        ASSERT_EQ(server.load(), std::nullopt);
        const auto bound = server.start(0, limits);
        ASSERT_TRUE(bound);
        port = *bound;
    }

    // A login as the app makes it, with the time it took to be answered.
    struct Login {
        httplib::Result result;
        std::chrono::milliseconds took;
    };
    std::future<Login> loginInBackground() const {
        return std::async(std::launch::async, [p = port] {
            httplib::Client client("127.0.0.1", p);
            client.set_read_timeout(30, 0);
            const auto t0 = Clock::now();
            httplib::Result r = client.Get("/login.asp?lname=demo&password=demo");
            return Login{std::move(r),
                         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0)};
        });
    }

    static void expectLoggedIn(const Login& login) {
        ASSERT_TRUE(login.result) << "the login got no reply: " << httplib::to_string(login.result.error());
        EXPECT_EQ(login.result->status, 200);
        EXPECT_EQ(login.result->body, "success:10001");
    }

    bool nothingUploaded() const {
        const std::filesystem::path folder = server.uploadFolder("10001");
        return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder);
    }

    TempDir dir;
    FixedClock clock;
    sim::CloudServer server{dir.str(), clock};
    int port = 0;
};

// More slow clients than the server has workers, or ever had (64): each sends its request line, then
// one header line every 300 ms and never the empty line that ends the head.
TEST_F(StandInServer, SlowClientsAreClosedAtTheHeadDeadlineAndHoldUpNobody) {
    constexpr std::size_t kSlow = 100;
    constexpr auto kDeadline = 1500ms;
    constexpr auto kLineEvery = 300ms;
    constexpr auto kTrickleFor = 6s;  // what they would hold the server for, unchecked
    start({.head = kDeadline});

    std::vector<std::unique_ptr<RawClient>> slow;
    std::vector<Clock::time_point> connectedAt;
    for (std::size_t i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(slow.back()->connected());
        connectedAt.push_back(Clock::now());
        ASSERT_TRUE(slow.back()->send("GET /login.asp?lname=demo&password=demo HTTP/1.1\r\n"));
    }
    const auto begin = Clock::now();
    std::optional<std::future<Login>> login;
    std::vector<std::optional<Clock::time_point>> closedAt(kSlow);
    std::vector<std::string> replies(kSlow);
    auto nextLine = begin + kLineEvery;
    int line = 0;
    while (Clock::now() - begin < kTrickleFor) {
        if (!login && Clock::now() - begin >= 400ms) login = loginInBackground();
        std::vector<pollfd> fds;
        for (std::size_t i = 0; i < kSlow; ++i)
            if (!closedAt[i]) fds.push_back({slow[i]->fd(), POLLIN, 0});
        if (fds.empty()) break;
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextLine - Clock::now()).count();
        ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long>(wait, 0, 100)));
        for (std::size_t i = 0; i < kSlow; ++i) {
            if (closedAt[i]) continue;
            pollfd p{slow[i]->fd(), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) continue;
            char buf[512];
            const ssize_t n = ::recv(slow[i]->fd(), buf, sizeof buf, 0);
            if (n > 0) {
                replies[i].append(buf, static_cast<std::size_t>(n));
            } else {
                closedAt[i] = Clock::now();
            }
        }
        if (Clock::now() >= nextLine) {
            ++line;
            for (std::size_t i = 0; i < kSlow; ++i)
                if (!closedAt[i]) slow[i]->send("X-Slow-" + std::to_string(line) + ": still coming\r\n");
            nextLine += kLineEvery;
        }
    }
    if (!login) login = loginInBackground();
    const Login answered = login->get();
    expectLoggedIn(answered);
    EXPECT_LT(answered.took, kDeadline) << "a normal login waited behind " << kSlow << " slow clients";
    for (std::size_t i = 0; i < kSlow; ++i) {
        SCOPED_TRACE("slow client " + std::to_string(i));
        ASSERT_TRUE(closedAt[i]) << "still held open after " << kTrickleFor.count() << " s of trickling";
        const auto heldFor = *closedAt[i] - connectedAt[i];
        EXPECT_GE(heldFor, kDeadline - 100ms) << "closed before its deadline";
        EXPECT_LT(heldFor, kDeadline + 2s) << "closed long after its deadline";
        EXPECT_EQ(statusOf(replies[i]), 408);
    }
}

// A request the server refuses from what came so far, without waiting for its deadline (30 s here)
// and without reading a body it will not take.
TEST_F(StandInServer, RequestsItCannotServeAreRefusedAtOnce) {
    start({.head = 30s, .body = 30s});
    const std::string oversizedBody =
        "POST /server_upload.php?dest=10001 HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" +
        std::string(cloud::kBoundary) +
        "\r\nContent-Length: " + std::to_string(sim::CloudServer::kMaxBodyBytes + 1) + "\r\n";
    struct Case {
        const char* what;
        std::string bytes;  // all the client sends; it then waits for the reply
        int status;
    };
    const Case cases[] = {
        {"a head over the cap, still growing", "GET /login.asp HTTP/1.1\r\n" + std::string(20'000, 'x'), 431},
        {"a head over the cap in many lines",
         [] {
             std::string s = "GET /login.asp HTTP/1.1\r\n";
             for (int i = 0; i < 1000; ++i) s += "X-Filler-" + std::to_string(i) + ": 0123456789\r\n";
             return s + "\r\n";
         }(),
         431},
        {"a body over the cap, none of it sent", oversizedBody + "\r\n", 413},
        {"a body over the cap, waiting for 100 Continue", oversizedBody + "Expect: 100-continue\r\n\r\n",
         413},
        {"a body over the cap, its first megabyte sent", oversizedBody + "\r\n" + std::string(1 << 20, 'x'),
         413},
        {"a chunked body",
         "POST /ovyuser.asp?id=10001 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 411},
        {"no request line", "hello there\r\n\r\n", 400},
        {"a folded header", "GET /login.asp HTTP/1.1\r\nHost: a\r\n b\r\n\r\n", 400},
        {"another protocol version", "GET /login.asp HTTP/2.0\r\n\r\n", 505},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        client.send(c.bytes);
        const auto reply = client.readToClose(10s);
        ASSERT_TRUE(reply) << "no reply and not closed: the server waits for more";
        EXPECT_EQ(statusOf(*reply), c.status);
        EXPECT_NE(reply->find("\r\nConnection: close\r\n"), std::string::npos);
    }
    EXPECT_TRUE(nothingUploaded());
}

// With a single worker, a client that stalls in its body and one that stalls in its head both wait
// on the polling thread; the login is served at once, and the stalled ones get 408 at their deadlines.
TEST_F(StandInServer, StalledClientsHoldNoWorker) {
    start({.head = 1500ms, .body = 1500ms, .workers = 1});
    RawClient midBody(port), midHead(port);
    ASSERT_TRUE(midBody.connected() && midHead.connected());
    const std::string upload = cloud::uploadBody("a detail log that never arrives whole");
    midBody.send(
        "POST /server_upload.php?dest=10001 HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" +
        std::string(cloud::kBoundary) + "\r\nContent-Length: " + std::to_string(upload.size()) + "\r\n\r\n" +
        upload.substr(0, upload.size() / 2));
    midHead.send("GET /login.asp?lname=demo&password=demo HTTP/1.1\r\nHost: 127.0.0.1\r\n");

    const Login answered = loginInBackground().get();
    expectLoggedIn(answered);
    EXPECT_LT(answered.took, 1500ms) << "the login waited for a stalled client";

    for (RawClient* stalled : {&midBody, &midHead}) {
        const auto reply = stalled->readToClose(10s);
        ASSERT_TRUE(reply) << "a stalled client is held open";
        EXPECT_EQ(statusOf(*reply), 408);
    }
    EXPECT_TRUE(nothingUploaded()) << "half a body was handled";
}

// With every connection taken by stalled clients, a new one takes the place of the one that has
// waited longest (told 503), at once and without the server spinning; the other stalled one stays.
TEST_F(StandInServer, AFullServerLetsANewClientInInPlaceOfTheLongestWaiting) {
    start({.head = 30s, .maxConnections = 2});
    RawClient first(port), second(port);
    ASSERT_TRUE(first.connected() && second.connected());
    first.send("GET / HTTP/1.1\r\n");
    std::this_thread::sleep_for(50ms);
    second.send("GET / HTTP/1.1\r\n");
    std::this_thread::sleep_for(100ms);  // both taken in before the login comes

    const auto cpuSeconds = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = cpuSeconds();
    const Login answered = loginInBackground().get();
    const double cpu = cpuSeconds() - cpuBefore;
    expectLoggedIn(answered);
    EXPECT_LT(answered.took, 10s) << "the login waited for a stalled client's deadline";
    EXPECT_LT(cpu, 2.0) << "the server spun while full";
    const auto gaveWay = first.readToClose(5s);
    ASSERT_TRUE(gaveWay) << "the longest-waiting client kept its place";
    EXPECT_EQ(statusOf(*gaveWay), 503);
    EXPECT_FALSE(second.readToClose(300ms)) << "the newer stalled client lost its place too";
}

// Far more slow clients than connection places (512) and than the server could ever time out in a
// second: each sends half a request line and nothing more. A normal login still gets its answer.
TEST_F(StandInServer, ThousandsOfSlowClientsKeepNoNormalOneOut) {
    constexpr std::size_t kSlow = 3000;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < kSlow + 1000) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, kSlow + 1000);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < kSlow + 1000)
        GTEST_SKIP() << "this process may not open " << kSlow + 1000 << " files";
    start({});
    std::vector<int> slow;
    for (std::size_t i = 0; i < kSlow; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);  // in progress, or done
        slow.push_back(fd);
    }
    for (const int fd : slow) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) == 1) ::send(fd, "GET /login.asp?lname=de", 23, MSG_NOSIGNAL);
    }
    // The generous limit only guards the test: a login served in order of the slow ones' deadlines
    // would wait 5 s for every 512 of them.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(15, 0);
    const auto r = client.Get("/login.asp?lname=demo&password=demo");
    for (const int fd : slow) ::close(fd);
    ASSERT_TRUE(r) << "the login got no reply behind " << kSlow
                   << " slow clients: " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "success:10001");
}

// What the app's clients send, whole or in pieces: the same replies as in one piece.
TEST_F(StandInServer, RequestsInPiecesAreServedWhole) {
    start({});
    const std::string upload = cloud::uploadBody("line 1\r\nline 2\r\n");
    const std::string request =
        "POST /server_upload.php?dest=10001 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: multipart/form-data; boundary=" +
        std::string(cloud::kBoundary) + "\r\nContent-Length: " + std::to_string(upload.size()) + "\r\n\r\n" +
        upload;
    for (const std::size_t piece : {request.size(), std::size_t{1}, std::size_t{7}, std::size_t{100}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        for (std::size_t at = 0; at < request.size(); at += piece) {
            client.send(std::string_view(request).substr(at, piece));
            std::this_thread::sleep_for(1ms);
        }
        const auto reply = client.readToClose(10s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(statusOf(*reply), 200);
        EXPECT_EQ(reply->substr(reply->size() - 2), "OK");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(server.uploadFolder("10001")),
                            std::filesystem::directory_iterator()),
              4);
}

// A reply far bigger than the sockets hold goes out whole to a client that reads it, while one that
// never reads is reset at the send deadline; neither holds the only worker.
TEST(LoopbackServer, BigRepliesGoOutWholeAndAClientThatTakesNoneIsDropped) {
    std::string big(16 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    sim::LoopbackServer server;
    const auto port = server.listen(0,
                                    [&big](const sim::StandInRequest&) {
                                        return sim::StandInReply{200, big, "application/octet-stream"};
                                    },
                                    {.send = 1500ms, .workers = 1});
    ASSERT_TRUE(port);

    RawClient stuck(*port, 4096);
    ASSERT_TRUE(stuck.connected());
    ASSERT_TRUE(stuck.send("GET /big HTTP/1.1\r\n\r\n"));
    const auto sentAt = Clock::now();

    httplib::Client client("127.0.0.1", *port);
    client.set_read_timeout(30, 0);
    const auto whole = client.Get("/big");
    ASSERT_TRUE(whole) << httplib::to_string(whole.error());
    EXPECT_EQ(whole->status, 200);
    EXPECT_TRUE(whole->body == big) << "the reply came " << whole->body.size()
                                    << " bytes long, changed or cut";

    pollfd p{stuck.fd(), 0, 0};  // only a hang-up or an error wakes it
    ASSERT_EQ(::poll(&p, 1, 10'000), 1) << "a client that reads nothing is held after its send deadline";
    const auto heldFor = Clock::now() - sentAt;
    EXPECT_GE(heldFor, 1400ms);
    EXPECT_LT(heldFor, 5s);
    const auto got = stuck.readToClose(5s);
    ASSERT_TRUE(got);
    EXPECT_LT(got->size(), big.size());
}

// Hundreds of legal static-map requests as heavy as the service allows (the largest picture, a thick
// path as long as a request head holds) are queued first; the app's own refresh is still answered.
TEST(MapsStandInServer, HeavyStaticMapsDoNotKeepANormalRefreshWaiting) {
    constexpr std::size_t kHeavy = 400;
    sim::MapsServer server;
    const auto port = server.start(0);
    ASSERT_TRUE(port);
    std::vector<route::Location> zigzag;
    for (int i = 0; i < 4000; ++i) zigzag.push_back({47.0 + (i % 2) * 0.01, 8.0 + (i % 3) * 0.01});
    std::string polyline = route::encodePolyline(zigzag);
    std::string heavy;
    do {  // as long a path as a request head holds
        polyline.resize(polyline.size() * 9 / 10);
        while (!route::decodePolyline(polyline)) polyline.pop_back();
        heavy =
            "GET /maps/api/staticmap?size=640x640&scale=2&maptype=hybrid&path=weight:40%7Ccolor:red%7Cenc:" +
            tools::urlEncode(polyline).value_or("") + "&key=k HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    } while (heavy.size() > 15'000);

    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::size_t i = 0; i < kHeavy; ++i) {
        clients.push_back(std::make_unique<RawClient>(*port));
        ASSERT_TRUE(clients.back()->connected());
        ASSERT_TRUE(clients.back()->send(heavy));
    }
    const std::string route =
        tools::urlEncode(route::encodePolyline({{47.0, 8.0}, {47.004, 8.006}, {47.01, 8.01}})).value_or("");
    httplib::Client client("127.0.0.1", *port);
    // Only a guard: in order of arrival the refresh would wait for all the heavy pictures.
    client.set_read_timeout(30, 0);
    const auto r = client.Get(
        "/maps/api/staticmap?center=47.004,8.006&zoom=16&size=568x280&maptype=hybrid&scale=1"
        "&path=weight:3%7Ccolor:red%7Cenc:" +
        route + "&key=k");
    ASSERT_TRUE(r) << "the refresh got no reply behind " << kHeavy
                   << " heavy ones: " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.substr(1, 3), "PNG");
    EXPECT_LT(server.service().count("staticmap"), kHeavy + 1) << "the refresh was served last";
}

}  // namespace
