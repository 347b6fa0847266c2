// The headless runner's --stand-ins: each stand-in answers where the settings were pointed, in this
// process on virtual time and on 127.0.0.1 on real time.

#include "StandIns.h"

#include <gtest/gtest.h>

#include "support/HttplibHttp.h"
#include "support/TempDir.h"

namespace {

struct Case {
    const char* what;
    std::string (*url)(const AppConfig&);
    const char* inBody;
};

const Case kCases[] = {
    {"cloud calendar", [](const AppConfig& c) { return c.site + "workout.asp?id=10001"; }, ",Walk,30\r\n"},
    {"cloud login", [](const AppConfig& c) { return c.site + "login.asp?lname=demo&password=demo"; },
     "success:10001"},
    {"elevation", [](const AppConfig& c) { return c.mapsBase + "/maps/api/elevation/json?locations=47.3,8.5&key=k"; },
     "\"elevation\""},
};

// Shared by both HTTP clients. The reply arrives through a callback that writes to a local, so the
// loop has to advance before that local goes out of scope.
template <class Http>
void expectAnswers(engine::VirtualLoop& loop, Http& http, const AppConfig& config) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::optional<engine::HttpReply> reply;
        http.get(c.url(config), {}, [&](const engine::HttpReply& r) { reply = r; });
        loop.advance(100);
        // Ends only this helper, not the calling test, and guards the dereferences below.
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->ok) << reply->error;
        EXPECT_EQ(reply->status, 200);
        EXPECT_NE(reply->body.find(c.inBody), std::string::npos) << reply->body;
    }
}

TEST(StandIns, AnswerInProcessOnVirtualTime) {
    TempDir dir;
    engine::VirtualLoop loop;
    engine::LoopClock clock(loop, 1798000000, 0);
    sim::InProcessHttp http(loop);
    AppConfig config;
    StandIns standIns(dir.str(), clock, {});
    // An empty result means success. Serving has to come before expectAnswers, since it sets the
    // two base addresses.
    ASSERT_EQ(standIns.serveInProcess(http, config), std::nullopt);
    EXPECT_EQ(config.site, StandIns::kCloudBase);
    EXPECT_EQ(config.mapsBase, StandIns::kMapsBase);
    expectAnswers(loop, http, config);
    EXPECT_TRUE(std::filesystem::exists(dir.path / "stand-ins" / "cloud" / "accounts.json"));
}

TEST(StandIns, ListenOnLoopbackOnRealTime) {
    TempDir dir;
    engine::VirtualLoop loop;
    engine::SystemClock clock;
    HttplibHttp http(loop);
    AppConfig config;
    StandIns standIns(dir.str(), clock, {});
    ASSERT_EQ(standIns.serveOnLoopback(config), std::nullopt);
    // Only the beginning is compared, as the port is not fixed by the test.
    EXPECT_EQ(config.site.rfind("http://127.0.0.1:", 0), 0u) << config.site;
    EXPECT_EQ(config.mapsBase.rfind("http://127.0.0.1:", 0), 0u) << config.mapsBase;
    expectAnswers(loop, http, config);
}

}  // namespace
