// The app on the platforms it treats apart: the development simulator's run environment, where no
// frame may leave the app, and an iPhone, whose device list is a screen of the app.

#include <gtest/gtest.h>

#include "engine/Widgets.h"
#include "support/SimRig.h"

namespace {

bool logged(SimRig& rig, const std::string& line) { return rig.log.contains(line); }

TEST(SimulatorRun, FramesAreLoggedButNeverHandedOn) {
    engine::PlatformInfo info;
    info.environment = "simulator";
    SimRig rig(sim::ConsoleConfig::treadmill(), "", info);
    rig.start();
    rig.bridge.connect();  // a link that would carry whatever reached the bridge
    rig.loop.advance(2000);
    auto& widgets = rig.app.stage.widgets();

    rig.app.hooks.refreshBtnConnect = [] {};
    rig.app.ui.gotoScene("scene.quick");
    rig.loop.advance(1000);
    ASSERT_TRUE(widgets.pressButton("NOBT_ALERT", 1)) << "no console is connected here";
    rig.loop.advance(600);
    auto tap = [&](const char* name) {
        const engine::Node* n = rig.app.stage.find(name);
        ASSERT_NE(n, nullptr) << name;
        const auto p = engine::visiblePoint(rig.app.stage.root(), *n).value_or(engine::toContent(*n));
        rig.app.stage.fingerTap(p.x, p.y);
    };
    tap("startBtn");
    rig.loop.advance(4500);
    tap("pauseBtn");
    rig.loop.advance(3000);
    EXPECT_TRUE(logged(rig, "speak:E000000000")) << "the pause's halt";
    EXPECT_TRUE(logged(rig, "speak:A191000000")) << "the pause's status query";

    rig.app.ui.backToMenuScene();
    rig.loop.advance(3500);
    ASSERT_EQ(rig.app.composer.currentKey(), "scene.menu");
    rig.app.state.isConnected = true;  // as if a link were up: the button then disconnects
    widgets.press("mbtnConnect");
    widgets.release("mbtnConnect");
    ASSERT_TRUE(widgets.pressButton("DISCONNECT_ALERT", 1)) << "the disconnect asks first";
    rig.loop.advance(100);
    EXPECT_TRUE(logged(rig, "speak:0500000000")) << "the menu's disconnect";

    EXPECT_TRUE(rig.received().empty()) << testing::PrintToString(rig.received());
}

TEST(MenuIos, BackFromTheDeviceListAfterAConsoleThatNeverIdentifies) {
    engine::PlatformInfo info;
    info.model = "iPhone";
    info.pixelWidth = 1136;
    info.pixelHeight = 640;
    // A console that refuses to end its workout, so the exchange never gets past "E2".
    auto stalling = sim::ConsoleConfig::treadmill();
    stalling.refuse = {"E2"};
    SimRig rig(stalling, "", info);
    rig.start();
    ASSERT_EQ(rig.app.state.mobileType, "ios");
    auto& widgets = rig.app.stage.widgets();
    // Twice, as the user tried: each time back must reach the menu.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        rig.loop.advance(3500);  // the touch block after the device list has run out
        widgets.press("mbtnConnect");
        widgets.release("mbtnConnect");
        rig.loop.advance(1000);
        ASSERT_EQ(rig.app.composer.currentKey(), "scene.devicelist");
        rig.loop.advance(2000);  // the user looks for the console; the menu is discarded meanwhile
        ASSERT_EQ(rig.app.composer.view("scene.menu"), nullptr);
        rig.bridge.connect();
        rig.loop.advance(3000);
        EXPECT_TRUE(rig.app.state.isConnected);
        EXPECT_FALSE(rig.app.state.isEndDeviceStatusQuery);
        EXPECT_TRUE(rig.app.state.canTouch) << "the connecting refresh lifts the gate with the menu gone";
        const engine::Node* back = rig.app.stage.find("backBtn");
        ASSERT_NE(back, nullptr);
        const auto at = engine::visiblePoint(rig.app.stage.root(), *back);
        ASSERT_TRUE(at) << "the back button is covered";
        rig.app.stage.fingerTap(at->x, at->y);
        rig.loop.advance(800);
        EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
        EXPECT_EQ(widgets.get<engine::Button>("mbtnConnect")->label(), "Connecting...");
        // Disconnect from the menu for the next attempt; the link then goes down.
        rig.loop.advance(3500);
        widgets.press("mbtnConnect");
        widgets.release("mbtnConnect");
        ASSERT_TRUE(widgets.pressButton("DISCONNECT_ALERT", 1)) << "the disconnect asks first";
        rig.loop.advance(100);
        EXPECT_FALSE(rig.app.state.isConnected);
        rig.bridge.drop();
        rig.loop.advance(100);
        EXPECT_TRUE(widgets.pressButton("WIN_DIS_ALERT", 1));
    }
}

}  // namespace
