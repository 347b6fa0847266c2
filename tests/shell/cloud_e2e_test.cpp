// The whole path of a linked account: the Qt HTTP client against the local cloud stand-in on
// loopback, a quick start on the demo treadmill, and the upload that follows leaving the workout.

#include <gtest/gtest.h>

#include <iostream>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "App.h"
#include "QtHttp.h"
#include "cloud/CloudServer.h"
#include "console/DemoBridge.h"
#include "engine/Widgets.h"

namespace {

namespace fs = std::filesystem;

// Signs a demo account in through the app, records a short workout by tapping the on-screen
// buttons, and checks what the upload leaves behind. The fixture starts the server first, because
// the app needs its port in the configured address. Two clocks are in play: the app runs on
// virtual time that moves only when a test advances it, while network answers arrive in real time,
// so pumpUntil steps both together. One test compares the uploaded file with the stored history
// row, and the other stops the server after sign-in and expects the failure alert.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

fs::path testDir() { return fs::temp_directory_path() / ("trelvo-cloud-e2e-" + std::to_string(::getpid())); }

class CloudEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "cloud");
        ASSERT_EQ(server.load(), std::nullopt);
        // The port is known only once start returns, so the address in config and the app built
        // from it have to come after this line.
        const auto port = server.start(0);
        ASSERT_TRUE(port);
        config.site = "http://127.0.0.1:" + std::to_string(*port) + "/";
        app = std::make_unique<App>(AppEnv{loop, clock, log, platform, bridge, (dir / "app").string(), config, &http});
        app->start();
        // Runs one virtual second so that work the app scheduled while starting is done before a
        // test begins.
        loop.advance(1000);
    }
    void TearDown() override {
        if (HasFailure()) {
            for (const auto& line : log.lines()) std::cerr << "log: " << line << "\n";
        }
        // The app goes before the server stops and before the directory that holds its files is
        // deleted.
        app.reset();
        server.stop();
        fs::remove_all(dir);
    }
    // Lets virtual time pass for the app while Qt delivers the network's answers.
    template <class Done>
    bool pumpUntil(Done done, int maxMs = 10'000) {
        // Each round waits 10 ms of real time and advances 10 ms of virtual time, so the default
        // limit of 10,000 allows at most 1,000 rounds. The condition is tested before each round
        // and once more at the end, so a result from the last round still counts.
        for (int waited = 0; waited < maxMs && !done(); waited += 10) {
            QTest::qWait(10);
            loop.advance(10);
        }
        return done();
    }
    void tap(const char* name) {
        auto* node = app->stage.find(name);
        ASSERT_NE(node, nullptr) << name;
        // Taps where the node can really be reached: a node hidden behind another gives no point,
        // and the test fails here instead of silently hitting what covers it.
        const auto p = engine::visiblePoint(app->stage.root(), *node);
        ASSERT_TRUE(p) << name << " is covered";
        app->stage.fingerTap(p->x, p->y);
    }

    // Members are built in this order, and later ones use earlier ones: server takes dir and
    // serverClock, while clock and bridge take loop.
    const fs::path dir = testDir();
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::SystemClock serverClock;
    sim::CloudServer server{(dir / "cloud").string(), serverClock};
    engine::Log log;
    engine::RecordingPlatform platform;
    sim::DemoBridge bridge{loop};
    // A request left on a connection the stopped stand-in no longer serves ends by its time-out, well
    // inside pumpUntil's ten seconds even on a busy machine.
    QtHttp http{QtHttp::Limits{.requestMs = 4'000}};
    AppConfig config;
    std::unique_ptr<App> app;
};

TEST_F(CloudEndToEnd, LoginWorkoutAndUploadArriveUnchanged) {
    std::optional<LoginOutcome> outcome;
    app->cloud.login("demo", "demo", [&](const LoginOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    ASSERT_EQ(outcome->result, LoginResult::Success);
    const auto user = app->db.getCurrentUser();
    ASSERT_TRUE(user && !user->ovyUserId.empty());

    bridge.connect();
    loop.advance(2000);
    ASSERT_TRUE(app->state.isEndDeviceStatusQuery);

    tap("quick");
    loop.advance(1000);
    // The scene is checked only after this second tap on the same name, with a virtual second
    // between the two for scheduled work to run.
    tap("quick");
    loop.advance(2000);
    ASSERT_EQ(app->composer.currentKey(), "scene.quick");
    tap("startBtn");
    loop.advance(25'000);
    tap("backBtn");
    ASSERT_TRUE(pumpUntil([&] { return app->stage.widgets().shownAlert().has_value(); }));

    auto* alert = app->stage.widgets().get<engine::Alert>(*app->stage.widgets().shownAlert());
    EXPECT_EQ(alert->title(), "oVY");
    EXPECT_EQ(alert->message(), "History upload successfully!");
    const auto rowId = app->db.newestHistoryId();
    ASSERT_TRUE(rowId);
    const auto row = app->db.getHistory(*rowId);
    EXPECT_EQ(row->isUploaded, 1);
    EXPECT_FALSE(row->detail.empty());
    const fs::path uploaded = fs::path(server.uploadFolder(user->ovyUserId)) / "USER-1.TXT";
    ASSERT_TRUE(fs::exists(uploaded));
    // Both sides are compared as raw bytes, since readFile opens in binary mode; a changed line
    // ending would fail the test.
    EXPECT_EQ(readFile(uploaded), row->detail);
}

TEST_F(CloudEndToEnd, UnreachableServiceShowsTheFailureAlert) {
    std::optional<LoginOutcome> outcome;
    app->cloud.login("demo", "demo", [&](const LoginOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    // Stopped only after the sign-in succeeded, so the account is linked and the upload is the
    // first step to meet a dead service.
    server.stop();
    bridge.connect();
    loop.advance(2000);
    tap("quick");
    loop.advance(1000);
    tap("quick");
    loop.advance(2000);
    tap("startBtn");
    loop.advance(15'000);
    tap("backBtn");
    ASSERT_TRUE(pumpUntil([&] { return app->stage.widgets().shownAlert().has_value(); }));
    auto* alert = app->stage.widgets().get<engine::Alert>(*app->stage.widgets().shownAlert());
    EXPECT_EQ(alert->message(), "History upload failed!");
    // The workout must survive the failed upload: its row is still stored and is not marked as
    // uploaded.
    EXPECT_EQ(app->db.getHistory(*app->db.newestHistoryId())->isUploaded, 0);
}

}  // namespace
