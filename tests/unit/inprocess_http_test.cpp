/*
 * Checks HTTP requests answered by handlers registered under base addresses, with time moved by
 * hand: a request is sent, the virtual loop is advanced, and then the reply caught by the callback
 * is inspected. The fixture's handlers echo the target or path they were given, so a reply body
 * tells which base took the request and what was left of the address after it. Advancing must
 * follow sending, as no reply arrives before the loop runs. The multipart test needs no loop: it
 * hands the upload body built by the cloud code to the multipart reader and expects the same text
 * back.
 */
#include "standin/InProcessHttp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plugins/cloud.h"

namespace fs = std::filesystem;

namespace {

// One base is a prefix of the other and the shorter one is registered first, so a lookup that took
// the first match instead of the longest would be caught.
class InProcess : public ::testing::Test {
  protected:
    InProcess() {
        http.add("http://127.0.0.1/a/", [this](const sim::StandInRequest& r) {
            // Requests are recorded by the shorter base alone; what the deeper handler answers
            // leaves no trace in seen.
            seen.push_back(r);
            return sim::StandInReply{200, "a:" + r.target};
        });
        http.add("http://127.0.0.1/a/deeper/", [](const sim::StandInRequest& r) {
            // The status depends on the whole query being "missing"; any other query, or none,
            // gives 200.
            return sim::StandInReply{r.query() == "missing" ? 404 : 200, "deeper:" + r.path()};
        });
    }
    ~InProcess() override { fs::remove_all(dir); }

    // Sends and lets the loop run; the reply, or absent when nothing completed.
    template <class Send>
    std::optional<engine::HttpReply> complete(Send send, std::int64_t ms = 100) {
        std::optional<engine::HttpReply> reply;
        // The callback writes to a local by reference, so ms has to outlast the reply: the default
        // 100 covers the 20 ms latency.
        send([&](const engine::HttpReply& r) { reply = r; });
        loop.advance(ms);
        return reply;
    }

    // The loop is declared before http because http is built with it; members are constructed in
    // this order and destroyed in reverse.
    engine::VirtualLoop loop;
    sim::InProcessHttp http{loop, 20};
    std::vector<sim::StandInRequest> seen;
    // The process id keeps test processes that run at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("trelvo-inprocess-" + std::to_string(getpid()));
};

TEST_F(InProcess, RequestsReachTheLongestMatchingBaseOnTheLoop) {
    struct Case {
        const char* url;
        bool ok;
        std::string body;
    };
    // A target starts with the slash that ends its base, so "/a/login.asp" arrives as
    // "/login.asp". "/a" lacks that slash and matches no base, like "/b/login.asp"; both still
    // complete, as failures.
    const Case cases[] = {{"http://127.0.0.1/a/login.asp?lname=x", true, "a:/login.asp?lname=x"},
                          {"http://127.0.0.1/a/deeper/map.png?k=1", true, "deeper:/map.png"},
                          {"http://127.0.0.1/a", false, ""},
                          {"http://127.0.0.1/b/login.asp", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::optional<engine::HttpReply> reply;
        http.get(c.url, {}, [&](const engine::HttpReply& r) { reply = r; });
        // 19 ms and then 1 ms pin the latency to exactly 20, for unmatched addresses too.
        loop.advance(19);
        EXPECT_FALSE(reply) << "a reply takes the stand-in's latency";
        loop.advance(1);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->ok, c.ok);
        EXPECT_EQ(reply->body, c.body);
        EXPECT_EQ(reply->error.empty(), c.ok);
    }
}

TEST_F(InProcess, PostCarriesHeadersAndBodyAndCancelEndsSilently) {
    const auto reply = complete([&](engine::HttpDone done) {
        http.post("http://127.0.0.1/a/ovyuser.asp?id=1", {{"Content-Type", "text/x"}}, "username=u", done);
    });
    ASSERT_TRUE(reply && reply->ok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("content-type"), "text/x");
    EXPECT_EQ(seen[0].body, "username=u");

    bool called = false;
    const auto id = http.get("http://127.0.0.1/a/x", {}, [&](const engine::HttpReply&) { called = true; });
    http.cancel(id);
    // Five times the latency: a request that survived the cancel would have answered by now.
    loop.advance(100);
    EXPECT_FALSE(called);
    EXPECT_EQ(seen.size(), 1u) << "a cancelled request never reaches the stand-in";
    EXPECT_EQ(http.pending(), 0u);
}

TEST_F(InProcess, DownloadSavesOnlyA2xxReplyAndTimesOut) {
    fs::create_directories(dir);
    const std::string path = (dir / "pic.png").string();
    auto download = [&](const std::string& url, std::int64_t timeoutMs) {
        return complete([&](engine::HttpDone done) { http.download(url, path, timeoutMs, done); });
    };
    // A 404 is still a completed exchange, so ok is true and the status carries the outcome; ok
    // turns false when no reply came at all.
    auto r = download("http://127.0.0.1/a/deeper/pic.png?missing", 1000);
    ASSERT_TRUE(r && r->ok);
    EXPECT_EQ(r->status, 404);
    EXPECT_FALSE(fs::exists(path)) << "an error page is not saved";
    r = download("http://127.0.0.1/a/deeper/pic.png", 1000);
    ASSERT_TRUE(r && r->ok);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "deeper:/pic.png");
    // The 5 ms timeout falls before the 20 ms latency. The loop then runs on to 100 ms, so a late
    // reply would overwrite the result and fail the checks.
    r = download("http://127.0.0.1/a/deeper/slow.png", 5);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, "timed out");
}

TEST(Multipart, TheUploadBodyGivesBackTheDetailByteForByte) {
    const std::string type = "multipart/form-data; boundary=---------------------------14737809831466499882746641449";
    // The first detail ends in its own CRLF, which must survive beside the line break before the
    // boundary; the empty one must still give a part.
    for (const std::string& detail : {std::string("12/23/2026,22:45:14,T,73,0,7,00.8,00,000,,M\r\n"), std::string()}) {
        SCOPED_TRACE(detail);
        const auto parts = sim::multipartParts(type, cloud::uploadBody(detail));
        ASSERT_EQ(parts.count("AIRfile"), 1u);
        EXPECT_EQ(parts.at("AIRfile").filename, "USER.TXT");
        EXPECT_EQ(parts.at("AIRfile").content, detail);
    }
    // In order: not multipart, no boundary in the type, no closing boundary, no blank line between
    // headers and content. Each yields no parts at all rather than a partial result.
    const std::pair<const char*, const char*> bad[] = {
        {"text/plain", "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx\r\n--b--\r\n"},
        {"multipart/form-data", "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx\r\n--b--\r\n"},
        {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx"},
        {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data; name=\"f\"\r\nx\r\n--b--"}};
    for (const auto& [contentType, body] : bad) EXPECT_TRUE(sim::multipartParts(contentType, body).empty()) << body;
}

}  // namespace
