// The Qt HTTP client against a cpp-httplib server on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "QtHttp.h"
#include "support/HostileServer.h"

namespace fs = std::filesystem;

namespace {

// Sends requests through QtHttp over real sockets and checks both what the completion reports and
// what the server received. The fixture runs an httplib server on a second thread for each test;
// its handlers store the last request under a mutex, and tests read it back as a locked copy. A
// helper starts a request and runs a nested Qt event loop until the completion or a time limit, so
// client code stays on the test's thread. Cut, reset or wrongly coded replies come from
// HostileServer instead. Qt's log messages are collected across the suite so that one test can
// search them for a password.
QtMessageHandler previousHandler = nullptr;
// Qt may call a message handler from whichever thread logs, so the list needs its own lock, apart
// from the fixture's mutex.
std::mutex qtMessagesMutex;
std::vector<std::string> qtMessages;

void captureQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        // The inner block releases the lock before the earlier handler runs, so the mutex is not
        // held across code this test does not control.
        std::lock_guard lock(qtMessagesMutex);
        qtMessages.push_back(message.toStdString());
    }
    // Still null for the moment between the handler's installation and the assignment of the
    // call's result in SetUpTestSuite; a message logged then is only stored.
    if (previousHandler) previousHandler(type, context, message);
}

// A port nothing listens on: bound for a moment, then closed.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // Zeroing leaves sin_port at 0, which asks the kernel to pick a free port; getsockname then
    // reads back which one it gave.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    // The result stays -1 unless both calls succeed, which is why the caller asserts that the port
    // is above 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// What the server saw of the last request.
struct Seen {
    // The target is the path with its query as it stood in the request line, still
    // percent-encoded, so a test can compare it byte for byte.
    std::string method, target, body;
    // httplib's header map ignores case in its keys and may hold one name several times.
    httplib::Headers headers;
};

// GoogleTest builds a new fixture object for each test, so the server, the record of the last
// request and the release flag start afresh; only the Qt application and the message handler are
// shared by the suite.
class QtHttpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
            // both must be static like the application itself.
            static int argc = 1;
            static char name[] = "http_test";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        // Installed once for the suite, so the collected messages build up over its tests.
        previousHandler = qInstallMessageHandler(captureQtMessage);
    }
    static void TearDownTestSuite() { qInstallMessageHandler(previousHandler); }

    void SetUp() override {
        // Keeps a server worker from lingering on an idle connection in case the client sends
        // another request, which could delay the join in TearDown.
        server.set_keep_alive_timeout(0);
        // Runs on the server's threads while the test reads from its own, hence the lock. Each
        // request overwrites the one before.
        const auto record = [this](const httplib::Request& req) {
            std::lock_guard lock(mutex);
            seen = {req.method, req.target, req.body, req.headers};
        };
        // GET and POST answer with different bodies, so a reply also tells which method arrived.
        // The line end closing this one shows whether the client trims bodies.
        server.Get("/echo", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("got it\r\n", "text/plain");
        });
        server.Post("/echo", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("posted", "text/plain");
        });
        server.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        server.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            // The length is given because the data holds a zero byte: built from the literal
            // alone, the string would end after "PNG", 3 bytes instead of 7.
            res.set_content(std::string("PNG\0\r\n\xff", 7), "image/png");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        // Answers only when the test lets it (or the server stops).
        server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            // Waiting on the condition gives the mutex up, so other handlers can still record
            // requests meanwhile. After five seconds the answer goes out even without a release.
            std::unique_lock lock(mutex);
            held.wait_for(lock, std::chrono::seconds(5), [this] { return release; });
            res.set_content("late", "text/plain");
        });
        server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // 1 << 20 is 1,048,576 bytes, above both size caps that HostileRepliesEndAsFailures
            // sets.
            res.set_content(std::string(1 << 20, 'b'), "text/plain");
        });
        server.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
        server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        for (const char* to : {"file", "ftp", "data"}) {
            // The handler keeps only the pointer, which stays valid because it points to a string
            // literal. The paths become "/to-file", "/to-ftp" and "/to-data".
            server.Get(std::string("/to-") + to, [to](const httplib::Request&, httplib::Response& res) {
                const std::string scheme = to;
                // The data: target carries its own content, so a client that followed it would
                // report a success that no server ever sent.
                res.set_redirect(scheme == "file"  ? "file:///etc/hostname"
                                 : scheme == "ftp" ? "ftp://127.0.0.1/x"
                                                   : "data:text/plain,fake%20success");
            });
        }
        // Binding before the thread starts makes the port known here, and url() can use it as soon
        // as SetUp returns.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // listen_after_bind blocks until stop(), so it needs its own thread. The loop below waits
        // until the server runs, so that no test sends too early and stop() finds a running
        // server.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
        // The test's name is part of the path, so different tests running as parallel processes do
        // not remove each other's files.
        dir =
            fs::temp_directory_path() /
            ("trelvo-qthttp-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir);
    }

    void TearDown() override {
        {
            // The order matters: a "/held" handler still waiting is released first, or the join
            // could last until its five seconds are over. The thread must be joined before the
            // fixture goes, since destroying a joinable std::thread ends the program.
            std::lock_guard lock(mutex);
            release = true;
        }
        held.notify_all();
        server.stop();
        thread.join();
        fs::remove_all(dir);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // Runs the Qt event loop until done() fires or the limit passes.
    static std::optional<engine::HttpReply> wait(const std::function<engine::HttpId(engine::HttpDone)>& start,
                                                 int limitMs = 5000) {
        // Stays empty if the completion never came in time, which callers must tell apart from a
        // reply whose ok is false.
        std::optional<engine::HttpReply> reply;
        QEventLoop loop;
        start([&](const engine::HttpReply& r) {
            reply = r;
            loop.quit();
        });
        // The loop is the timer's context object, so a timer still pending when this function
        // returns is dropped with it.
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        // If the completion already ran inside start(), its quit() had no running loop to end, and
        // exec() would then sit out the whole limit.
        if (!reply) loop.exec();
        return reply;
    }

    // Used to show that something does not happen: a plain sleep would keep Qt from delivering
    // events and so prove nothing.
    static void spin(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    Seen lastSeen() {
        // Returns a copy taken under the lock, so the caller can examine it while the server goes
        // on.
        std::lock_guard lock(mutex);
        return seen;
    }

    std::optional<std::string> seenHeader(const Seen& s, const std::string& name) {
        const auto it = s.headers.find(name);
        // An absent header gives nullopt, an empty one an empty string, so a comparison with a
        // value fails for either.
        if (it == s.headers.end()) return std::nullopt;
        return it->second;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Guards both seen and release; held is waited on with this same mutex.
    std::mutex mutex;
    std::condition_variable held;
    bool release = false;
    Seen seen;
    fs::path dir;
    // Declared last and so destroyed first, while the other members still exist. It has the
    // default limits; tests that need tight ones build their own client.
    QtHttp http;
};

TEST_F(QtHttpTest, RequestsArriveExactly) {
    // Decoded as a form, the password is "p&ss=w+rd x%". Each escape matters: a bare & would split
    // the field and a bare + would read as a space, so the target must arrive unchanged.
    const std::string secretQuery = "/echo?lname=jo+smith&password=p%26ss%3Dw%2Brd+x%25";
    const auto got = wait([&](engine::HttpDone done) {
        return http.get(url(secretQuery), {{"Accept-Language", "utf-8"}, {"X-Probe", "1 2"}}, done);
    });
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "got it\r\n");
    Seen s = lastSeen();
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.target, secretQuery);  // not re-encoded on the way
    EXPECT_EQ(seenHeader(s, "Accept-Language"), "utf-8");
    EXPECT_EQ(seenHeader(s, "X-Probe"), "1 2");

    static const char raw[] = "\r\n--b\r\nline one\r\n\r\n\0bytes\xfe\r\n--b--\r\n";
    // sizeof counts the literal's closing zero, so one is taken off; the zero byte in the middle
    // stays, where a string built from the pointer alone would stop.
    const std::string body(raw, sizeof raw - 1);
    const auto posted = wait([&](engine::HttpDone done) {
        return http.post(url("/echo?dest=12"),
                         {{"Content-Type", "text/plain; charset=x-test"}, {"Accept-Language", "utf-8"}}, body,
                         done);
    });
    ASSERT_TRUE(posted);
    EXPECT_TRUE(posted->ok);
    EXPECT_EQ(posted->body, "posted");
    s = lastSeen();
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.target, "/echo?dest=12");
    EXPECT_EQ(s.body, body);
    EXPECT_EQ(seenHeader(s, "Content-Type"), "text/plain; charset=x-test");
    EXPECT_EQ(seenHeader(s, "Content-Length"), std::to_string(body.size()));
}

TEST_F(QtHttpTest, ErrorStatusIsAReply) {
    const auto got = wait([&](engine::HttpDone done) { return http.get(url("/error"), {}, done); });
    ASSERT_TRUE(got);
    // ok speaks for the transport, not for the status: a 500 that arrived whole still sets it, so
    // callers have to look at status as well.
    EXPECT_TRUE(got->ok);
    EXPECT_EQ(got->status, 500);
    EXPECT_EQ(got->body, "broken");
}

TEST_F(QtHttpTest, TransportFailureIsReportedWithoutTheUrl) {
    // A port that was free a moment ago: nothing listens there.
    const int closedPort = freePort();
    ASSERT_GT(closedPort, 0);
    const std::string target =
        "http://127.0.0.1:" + std::to_string(closedPort) + "/login.asp?lname=a&password=TopSecret";
    const auto got = wait([&](engine::HttpDone done) { return http.get(target, {}, done); });
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->ok);
    EXPECT_FALSE(got->error.empty());
    // Qt's own error texts can name the address, so neither the query nor the host may show up in
    // the error.
    EXPECT_EQ(got->error.find("TopSecret"), std::string::npos) << got->error;
    EXPECT_EQ(got->error.find("127.0.0.1"), std::string::npos) << got->error;
    std::lock_guard lock(qtMessagesMutex);
    // Looks through the messages of the whole suite so far, not only this test's.
    for (const auto& m : qtMessages) EXPECT_EQ(m.find("TopSecret"), std::string::npos) << m;
}

TEST_F(QtHttpTest, DownloadSavesTheBodyOrNothing) {
    struct Case {
        const char* path;
        bool ok;
        int status;
        std::optional<std::string> file;  // absent: no file written
    };
    // The 404 is a completed reply, so ok is true, yet its body must not end up in the file.
    const Case cases[] = {
        {"/file", true, 200, std::string("PNG\0\r\n\xff", 7)},
        {"/missing", true, 404, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path file = dir / "out.bin";
        // Both cases use the same path; without this the file from "/file" would still be there
        // when "/missing" checks that none was written.
        fs::remove(file);
        const auto got = wait(
            [&](engine::HttpDone done) { return http.download(url(c.path), file.string(), 3000, done); });
        ASSERT_TRUE(got);
        EXPECT_EQ(got->ok, c.ok);
        EXPECT_EQ(got->status, c.status);
        EXPECT_EQ(fs::exists(file), c.file.has_value());
        if (c.file) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            EXPECT_EQ(content.str(), *c.file);
        }
    }
}

TEST_F(QtHttpTest, DownloadTimesOutAfterItsLimit) {
    const fs::path file = dir / "late.bin";
    const auto started = std::chrono::steady_clock::now();
    // "/held" keeps its answer back for up to five seconds, so the 300 ms limit is what ends the
    // download.
    const auto got =
        wait([&](engine::HttpDone done) { return http.download(url("/held"), file.string(), 300, done); });
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(got) << "the time-out never ended the download";
    EXPECT_FALSE(got->ok);
    EXPECT_EQ(got->error, "timed out");
    // The lower bound shows that the limit ran its course and the request did not simply fail
    // early.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(http.pending(), 0u);
}

// What a hostile or broken server does ends as a transport failure, never as a reply to act on.
TEST_F(QtHttpTest, HostileRepliesEndAsFailures) {
    // The caps are 65,536 bytes for a reply and 131,072 for a download, so the 1,048,576 bytes of
    // "/big" break both. A get takes no limit of its own, so "/held" ends by requestMs; the
    // downloads pass 3000 ms themselves.
    QtHttp small(QtHttp::Limits{.requestMs = 400, .maxReplyBytes = 64 << 10, .maxDownloadBytes = 128 << 10,
                                .maxRedirects = 3});
    struct Case {
        const char* path;
        bool download;
        const char* error;  // null: any reason (Qt may give up on a loop before the count does)
    };
    const Case cases[] = {
        {"/big", false, "reply too large"},         {"/big", true, "reply too large"},
        {"/held", false, "timed out"},              {"/loop", false, nullptr},
        {"/to-file", false, "redirect refused"},    {"/to-ftp", false, "redirect refused"},
        {"/to-data", false, "redirect refused"},    {"/to-file", true, "redirect refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.download ? " download" : ""));
        const fs::path file = dir / "out.bin";
        fs::remove(file);
        const auto got = wait([&](engine::HttpDone done) {
            return c.download ? small.download(url(c.path), file.string(), 3000, done)
                              : small.get(url(c.path), {}, done);
        });
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->ok) << got->status;
        if (c.error) {
            EXPECT_EQ(got->error, c.error);
        }
        // Checked even where the table leaves the reason open: a failure must always carry some
        // text.
        EXPECT_FALSE(got->error.empty());
        EXPECT_TRUE(got->body.empty());
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(small.pending(), 0u);
    }
    // A plain redirect to the same kind of place is followed.
    const auto hop = wait([&](engine::HttpDone done) { return small.get(url("/hop"), {}, done); });
    ASSERT_TRUE(hop);
    EXPECT_TRUE(hop->ok);
    EXPECT_EQ(hop->status, 200);
    EXPECT_EQ(hop->body, "got it\r\n");
}

// Only a whole reply counts: one cut short, closed or reset, or one whose coding is broken or grows
// past the cap is a transport failure, whatever its status said.
TEST_F(QtHttpTest, OnlyAWholeReplyCounts) {
    using H = HostileServer;
    const std::string hello = H::gzip("hello, whole");
    // Taking six bytes off cuts into gzip's eight-byte trailer of checksum and length. The
    // compressed text itself is still complete, yet the reply must count as cut short.
    const std::string cutGzip = hello.substr(0, hello.size() - 6);  // without its trailer
    struct Case {
        const char* what;
        H::Answer answer;
        const char* error;  // null: a reply with body "hello, whole"; "": any failure
    };
    // 64 << 20 is 67,108,864, while the client below allows 1,048,576 for a get and 2,097,152 for
    // a download. Where a reply has neither a length nor chunks, closing the connection is its
    // regular end, so only the gzip data can show that something is missing.
    const Case cases[] = {
        {"cut body, then closed", {H::cut("success:ACC", 40)}, ""},
        {"cut body, then reset", {H::cut("success:ACC", 40), H::End::Reset}, ""},
        {"cut inside the head, then closed", {"HTTP/1.1 200 OK\r\nContent-Len"}, ""},
        {"chunked, cut before the last chunk",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"},
         ""},
        {"gzip bomb",
         {H::reply(200, H::gzipBomb(64 << 20), "Content-Encoding: gzip\r\n")},
         "reply too large"},
        {"gzip bomb without a length",
         {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + H::gzipBomb(64 << 20)},
         "reply too large"},
        {"gzip that is not",
         {H::reply(200, "plain text", "Content-Encoding: gzip\r\n")},
         "the reply's coding is broken"},
        {"gzip cut before its end, closed",
         {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + cutGzip},
         "the reply ended inside its compressed body"},
        {"a coding never asked for", {H::reply(200, "xx", "Content-Encoding: br\r\n")}, ""},
        {"whole gzip", {H::reply(200, hello, "Content-Encoding: gzip\r\n")}, nullptr},
        {"whole plain", {H::reply(200, "hello, whole")}, nullptr},
    };
    QtHttp capped(QtHttp::Limits{.maxReplyBytes = 1 << 20, .maxDownloadBytes = 2 << 20});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        H server([&](const H::Request&) { return c.answer; });
        // A get hands the body to the completion and a download puts it in a file, so each answer
        // is tried both ways.
        for (const bool download : {false, true}) {
            SCOPED_TRACE(download ? "download" : "get");
            const fs::path file = dir / "out.bin";
            fs::remove(file);
            const auto got = wait([&](engine::HttpDone done) {
                return download ? capped.download(server.origin() + "/x", file.string(), 4000, done)
                                : capped.get(server.origin() + "/x", {}, done);
            });
            ASSERT_TRUE(got);
            if (!c.error) {
                EXPECT_TRUE(got->ok) << got->error;
                if (download) {
                    std::ifstream in(file, std::ios::binary);
                    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello, whole");
                } else {
                    EXPECT_EQ(got->body, "hello, whole");
                }
                continue;
            }
            EXPECT_FALSE(got->ok) << "taken as a " << got->status << " reply of " << got->body.size()
                                  << " bytes";
            // An empty string in the table accepts whatever reason is given; only a text is
            // compared.
            if (*c.error) {
                EXPECT_EQ(got->error, c.error);
            }
            EXPECT_TRUE(got->body.empty());
            EXPECT_FALSE(fs::exists(file));
        }
    }
    EXPECT_EQ(capped.pending(), 0u);
}

// Redirects: a chain of up to five hops is followed, each hop asked once; a sixth fails with its
// reason. A request that carries a secret stays with the scheme, host and port it was sent to.
TEST_F(QtHttpTest, RedirectChainsAndWhereTheyMayLead) {
    using H = HostileServer;
    // A second server on its own port, and so a second origin. Its body, "elsewhere", gives away
    // that a redirect was followed there.
    H elsewhere([](const H::Request&) { return H::Answer{H::reply(200, "elsewhere")}; });
    // The handler needs the server's port, which is known only once the server exists. It captures
    // this variable by reference, and the value is filled in below before the first request.
    int port = 0;
    H server([&](const H::Request& r) -> H::Answer {
        // "/chain/N" redirects to "/chain/N-1"; "/chain/0" answers.
        if (r.target.rfind("/chain/", 0) == 0) {
            // "/chain/" is seven characters long, so the rest is the number: "/chain/3" answers
            // 307 to "/chain/2", which answers 302 to "/chain/1".
            const int n = std::stoi(r.target.substr(7));
            // Echoes the method and body of the last hop, which shows whether a POST survived the
            // redirects.
            if (n == 0) return {H::reply(200, "end of the chain " + r.method + " " + r.body)};
            return {H::redirect(n % 2 ? 307 : 302, "/chain/" + std::to_string(n - 1))};
        }
        // A 307 keeps the method and body, so following it would carry the posted secret to the
        // other server.
        if (r.target == "/other-port") return {H::redirect(307, elsewhere.origin() + "/take")};
        // localhost reaches the same server under another name, which already makes it another
        // origin. When followed, the request is counted at this server, not at the second one.
        if (r.target == "/other-host")
            return {H::redirect(307, "http://localhost:" + std::to_string(port) + "/chain/0")};
        if (r.target == "/other-scheme")
            return {H::redirect(308, "https://127.0.0.1:" + std::to_string(port) + "/")};
        // A 303 turns a POST into a GET without its body.
        if (r.target == "/see-other") return {H::redirect(303, "/chain/0")};
        return {H::reply(404, "")};
    });
    port = server.port();
    struct Case {
        std::string path;
        bool post;
        engine::Redirects redirects;
        const char* error;      // null: answered by "/chain/0"
        std::size_t asked;      // requests the server saw
        const char* body = "";  // what "/chain/0" saw of the body
    };
    using R = engine::Redirects;
    std::vector<Case> cases;
    // A chain of N redirects takes N + 1 requests: "/chain/5" is asked for 5, 4, 3, 2, 1 and 0,
    // six in all.
    for (int hops = 0; hops <= 5; ++hops) {
        cases.push_back(
            {"/chain/" + std::to_string(hops), false, R::SameOrigin, nullptr, std::size_t(hops) + 1});
    }
    // The server sees 6, 5, 4, 3, 2 and 1; the answer to the last is a sixth redirect, which is
    // refused before "/chain/0" is asked.
    cases.push_back({"/chain/6", false, R::AnyWebHost, "too many redirects (more than 5)", 6});
    cases.push_back({"/chain/6", true, R::SameOrigin, "too many redirects (more than 5)", 6});
    // 307 and 302 alternate: a POST stays one (with its body) only through 307s.
    cases.push_back({"/chain/1", true, R::SameOrigin, nullptr, 2, "secret=1"});
    cases.push_back({"/see-other", true, R::SameOrigin, nullptr, 2});
    for (const R r : {R::SameOrigin, R::AnyWebHost}) {
        const bool same = r == R::SameOrigin;
        cases.push_back(
            {"/other-port", true, r, same ? "redirect to another host refused" : nullptr, same ? 1u : 2u});
        cases.push_back(
            {"/other-host", false, r, same ? "redirect to another host refused" : nullptr, same ? 1u : 2u});
    }
    // Up from http to https is a move to another origin too (followed for AnyWebHost).
    cases.push_back({"/other-scheme", false, R::SameOrigin, "redirect to another host refused", 1});
    // Both servers keep their requests for the whole test, so a case's own count is the difference
    // from the case before.
    std::size_t seenBefore = 0, elsewhereBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.post ? " POST" : " GET") +
                     (c.redirects == R::SameOrigin ? " same origin" : " any host"));
        const auto got = wait([&](engine::HttpDone done) {
            return c.post ? http.post(server.origin() + c.path, {{"Content-Type", "text/plain"}}, "secret=1",
                                      done, c.redirects)
                          : http.get(server.origin() + c.path, {}, done, c.redirects);
        });
        ASSERT_TRUE(got);
        const auto seen = server.seen();
        const bool wentElsewhere = elsewhere.seen().size() > elsewhereBefore;
        // For "/other-port" with any host allowed this is 1 here plus 1 at the second server, 2 in
        // all; refused, it stays at 1.
        const std::size_t asked = seen.size() - seenBefore + (wentElsewhere ? 1 : 0);
        seenBefore = seen.size();
        elsewhereBefore = elsewhere.seen().size();
        EXPECT_EQ(asked, c.asked);
        if (c.error) {
            EXPECT_FALSE(got->ok) << got->status << " " << got->body;
            if (*c.error) {
                EXPECT_EQ(got->error, c.error);
            }
            EXPECT_FALSE(wentElsewhere) << "the request went to another host";
            continue;
        }
        EXPECT_TRUE(got->ok) << got->error;
        if (wentElsewhere) {
            EXPECT_EQ(got->body, "elsewhere");
            continue;
        }
        // A body in the table means the POST was kept: "/chain/1" ends in "POST secret=1",
        // "/see-other" in "GET " and nothing more. The std::string makes the comparison one of
        // text, not of pointers.
        const bool keptPost = c.post && std::string(c.body) != "";
        EXPECT_EQ(got->body, std::string("end of the chain ") + (keptPost ? "POST " : "GET ") + c.body);
    }
}

TEST_F(QtHttpTest, CancelledRequestNeverCompletes) {
    int completions = 0;
    const engine::HttpId id = http.get(url("/held"), {}, [&](const engine::HttpReply&) { ++completions; });
    const engine::HttpId file = http.download(url("/held"), (dir / "x.bin").string(), 200,
                                              [&](const engine::HttpReply&) { ++completions; });
    // Gives both requests time to get under way, so that the cancel hits running ones.
    spin(50);
    http.cancel(id);
    http.cancel(file);
    http.cancel(id);  // twice is harmless
    {
        std::lock_guard lock(mutex);
        // Lets the held handlers answer, so that replies to cancelled requests really are sent.
        release = true;
    }
    held.notify_all();
    // Long enough for the answers to come back and the download's time-out to pass.
    const auto after = wait([&](engine::HttpDone done) { return http.get(url("/echo"), {}, done); });
    ASSERT_TRUE(after);
    // Longer than the download's 200 ms limit, so a time-out that outlived the cancel would show
    // up as a completion.
    spin(400);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(http.pending(), 0u);
}

TEST_F(QtHttpTest, CompletionsRunOnTheCallingThread) {
    std::thread::id where;
    const auto got = wait([&](engine::HttpDone done) {
        // done is copied because it is a parameter of the outer lambda, which has returned by the
        // time the reply arrives; the variable where belongs to the test and outlasts both.
        return http.get(url("/echo"), {}, [&, done](const engine::HttpReply& r) {
            where = std::this_thread::get_id();
            done(r);
        });
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(where, std::this_thread::get_id());
}

TEST_F(QtHttpTest, DestroyedClientCompletesNothing) {
    int completions = 0;
    {
        // Destroyed at the end of this block with both requests open and no event loop run since
        // they began; the spin afterwards gives any left-over event the chance to call a
        // completion.
        QtHttp shortLived;
        shortLived.get(url("/echo"), {}, [&](const engine::HttpReply&) { ++completions; });
        shortLived.download(url("/file"), (dir / "y.bin").string(), 1000,
                            [&](const engine::HttpReply&) { ++completions; });
    }
    spin(300);
    EXPECT_EQ(completions, 0);
}

}  // namespace
