/*
 * Starts the app against a virtual loop, a recording platform and a fake bridge, then checks the
 * state, log lines and sent frames that result. A test builds its own Rig, calls start() and then
 * plays the outside world: a link coming up, a console answer, a key, a suspend. Timed work runs
 * on the virtual loop, so a test steps it with advance() before looking at the outcome. No Rig is
 * shared between tests.
 */
#include <gtest/gtest.h>

#include "App.h"
#include "support/FakeBridge.h"

namespace {

// Members are initialised in declaration order, so loop must precede clock, and app must stay last
// because it is built from the others. It is also destroyed first.
struct Rig {
    explicit Rig(engine::PlatformInfo info = {}) : platform(std::move(info)) {}
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    engine::RecordingPlatform platform;
    FakeBridge bridge;
    App app{AppEnv{loop, clock, log, platform, bridge, "", {}}};
};

engine::PlatformInfo withModel(std::string model, std::string environment = "device") {
    engine::PlatformInfo info;
    info.model = std::move(model);
    info.environment = std::move(environment);
    return info;
}

TEST(Startup, StartValuesAndPlatformSwitches) {
    Rig rig;
    rig.app.start();
    const auto& s = rig.app.state;
    EXPECT_TRUE(rig.platform.statusBarHidden);
    EXPECT_FALSE(rig.platform.idleTimer);
    EXPECT_EQ(s.queryCmd, "04");
    EXPECT_FALSE(s.isEndDeviceStatusQuery);
    EXPECT_TRUE(s.canTouch);
    EXPECT_EQ(s.device, "DEV_Treadmill");
    EXPECT_EQ(s.cmdSpeed, s.minSpeed);
    EXPECT_EQ(s.cmdIncline, s.minIncline);
    EXPECT_EQ(s.cmdResistance, s.minResistance);
    EXPECT_EQ(s.screenW, 570);  // a 1920 x 1080 screen is wider than 1.72
    EXPECT_EQ(s.screenH, 320);
    EXPECT_EQ(s.user.nickname, "User");
    EXPECT_EQ(s.setting.isMetric, 1);
    // The locale and its language are logged while strings load, before the device model.
    const std::vector<std::string> first(rig.log.lines().begin(), rig.log.lines().begin() + 3);
    // The range above reaches begin() + 3, so the log must already hold at least three lines here.
    EXPECT_EQ(first, (std::vector<std::string>{"en_US", "en", "Desktop"}));
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
    EXPECT_TRUE(rig.app.ui.sceneTree.empty());
    EXPECT_TRUE(rig.bridge.spoken.empty());
}

TEST(Startup, MobileTypeAndCallbackRegistration) {
    struct Case {
        const char* model;
        const char* mobileType;
    };
    // Model names match as a whole: "iPad" gives ios, while "iPad8" and "iPhone12,1" fall through
    // to android.
    const Case cases[] = {{"iPad", "ios"},         {"iPhone", "ios"},           {"iPod", "ios"},
                          {"iPhone Simulator", "ios"}, {"iPhone12,1", "android"}, {"iPad8", "android"},
                          {"Pixel 7", "android"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        Rig rig(withModel(c.model));
        rig.app.start();
        EXPECT_EQ(rig.app.state.mobileType, c.mobileType);
        const bool android = std::string(c.mobileType) == "android";
        const std::vector<std::string> order = {"setReadStringRef", "setIsConnectingRef", "setIsDisConnectingRef",
                                                "setReadMapDataRef"};
        EXPECT_EQ(rig.bridge.registered, android ? order : std::vector<std::string>());
        // The registered frame callback is the console link's, not the do-nothing one of start-up.
        rig.bridge.linkUp();
        // With an ios model no callback was registered, so the link coming up changes nothing.
        EXPECT_EQ(rig.app.state.isConnected, android);
        rig.loop.advance(1000);
        rig.bridge.answer("04AA000000");
        rig.loop.advance(0);
        const std::vector<std::string> handshake = {"0400000000", "C200000000"};
        EXPECT_EQ(rig.bridge.spoken, android ? handshake : std::vector<std::string>());
    }
}

TEST(Startup, SimulatorLoadsNoConsoleLink) {
    Rig rig(withModel("Pixel 7", "simulator"));
    rig.app.start();
    // The simulator leaves the type unset rather than empty.
    EXPECT_EQ(rig.app.state.mobileType, std::nullopt);
    EXPECT_EQ(rig.app.state.queryCmd, "");
    rig.bridge.linkUp();
    // Hands the app the frame that continues the handshake on a device; here nothing may be sent
    // in reply.
    rig.app.readMessage("04AA000000");
    rig.loop.advance(5000);
    EXPECT_FALSE(rig.app.state.isConnected);
    EXPECT_TRUE(rig.bridge.spoken.empty());
}

TEST(Startup, KeysAreSwallowedOnlyAfterStartUp) {
    Rig rig;
    EXPECT_FALSE(rig.app.keyEvent("down", "back"));
    rig.app.start();
    EXPECT_TRUE(rig.app.keyEvent("down", "back"));
    EXPECT_TRUE(rig.app.keyEvent("up", "volumeUp"));
    EXPECT_TRUE(rig.log.contains("down back"));
}

TEST(Startup, SuspendAndResumeOutsideAWorkoutSendNothing) {
    Rig rig;
    rig.app.start();
    rig.app.applicationEvent("suspend");
    EXPECT_EQ(rig.app.state.queryCmd, "04");
    EXPECT_FALSE(rig.app.state.isCanLoopAskBT);
    // Resume changes the query command at once, but isCanLoopAskBT returns only with the delayed
    // start. The steps of 999 and 1 pin that delay to exactly 1000.
    rig.app.applicationEvent("resume");
    EXPECT_EQ(rig.app.state.queryCmd, "91");
    rig.loop.advance(999);
    EXPECT_FALSE(rig.log.contains("delayStart engage"));
    rig.loop.advance(1);
    EXPECT_TRUE(rig.log.contains("delayStart engage"));
    EXPECT_TRUE(rig.app.state.isCanLoopAskBT);
    rig.loop.advance(5000);
    EXPECT_TRUE(rig.bridge.spoken.empty());
    for (const char* line : {"suspend", "resume"}) EXPECT_TRUE(rig.log.contains(line)) << line;
}

TEST(Startup, ReadMapDataHandsRouteToInstalledHook) {
    Rig rig;
    rig.app.start();
    std::string got = "untouched";
    rig.bridge.mapData = R"({"routes":[]})";
    rig.bridge.mapPicked();  // the do-nothing hook is installed at start-up
    EXPECT_EQ(got, "untouched");
    // Installing a hook after start() must affect the next pick, so the app has to look the hook
    // up when it is called.
    rig.app.hooks.setMapData = [&](const std::string& json) { got = json; };
    rig.bridge.mapPicked();
    EXPECT_EQ(got, R"({"routes":[]})");
}

}  // namespace
