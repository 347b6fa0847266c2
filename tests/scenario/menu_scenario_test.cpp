// The main menu, navigation and the screens around them, as a user meets them.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Widgets.h"
#include "scene/menu.h"
#include "support/SimRig.h"

namespace {

// Runs the whole app on a SimRig and checks scenes, widgets and state after simulated input. SetUp
// starts the rig, so each TEST_F begins on a freshly built menu. Input goes in as stage taps,
// widget presses, bridge events or app events, and rig.loop.advance(ms) then lets spins, scene
// changes and timers run before the next check. A tap on a ring item away from the front only
// turns it there, and a tap on the front item opens it. The iPhone test builds its own rig instead
// of using the fixture.
class Menu : public ::testing::Test {
  protected:
    void SetUp() override { rig.start(); }

    // Throws instead of recording a failure because it has to return a reference. The cast gives
    // null when another scene is current, and the message then names that scene.
    MenuScene& menu() {
        auto* m = dynamic_cast<MenuScene*>(rig.app.composer.current());
        if (!m) throw std::runtime_error("the menu is not showing: " + rig.app.composer.currentKey());
        return *m;
    }
    engine::Node& node(const char* name) {
        auto* n = rig.app.stage.find(name);
        EXPECT_NE(n, nullptr) << name;
        return *n;
    }
    // The cast is unchecked, so the name must belong to a Text node.
    std::string centreLabel() { return static_cast<engine::Text&>(node("centreLabel")).text(); }
    // Taps the node where a finger would reach it; an item at the back of the ring can be wholly
    // covered by its neighbours, and then its own listener gets the tap.
    void tap(const char* name) {
        auto& n = node(name);
        if (const auto p = engine::visiblePoint(rig.app.stage.root(), n)) {
            rig.app.stage.fingerTap(p->x, p->y);
        } else {
            // Hands the tap straight to the node without a hit test, so a pass through this branch
            // does not show that a finger could reach the item.
            n.dispatchTap({n.x(), n.y(), 1, &n});
        }
    }
    // Looks the button up on every call, so a test reads the current widget even after the menu
    // has been built again.
    engine::Button& connectButton() { return *rig.app.stage.widgets().get<engine::Button>("mbtnConnect"); }
    double centreX() { return rig.app.state.screenW / 2; }

    SimRig rig;
};

TEST_F(Menu, OpensWithOneSpinLandingOnPrograms) {
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
    EXPECT_TRUE(rig.app.ui.sceneTree.empty());
    EXPECT_EQ(centreLabel(), "PROGRAMS");
    // Items are counted from 1, which is why the drag test subtracts 1 before indexing
    // itemNames().
    EXPECT_EQ(menu().centreItem(), 1);
    // The remainder drops whole turns: a rotation of 6.30 leaves about 0.017, which is within the
    // tolerance.
    EXPECT_NEAR(std::fmod(menu().rotation(), 2 * M_PI), 0, 0.03);
    EXPECT_NEAR(node("program").x(), centreX(), 3);
    EXPECT_FALSE(rig.app.stage.widgets().exists("WIN_DIS_ALERT"));
}

// Calendar and maps lie three steps away on opposite sides. Going the long way round would still
// end with the right label in front, so the signed rotation is compared as well.
TEST_F(Menu, TappingASideItemTurnsTheShortWay) {
    struct Case {
        const char* item;
        int steps;  // signed steps the ring turns
        const char* label;
    };
    const Case cases[] = {
        {"calendar", -3, "WORKOUT CALENDAR"}, {"maps", 3, "MAP"}, {"setting", 1, "Setting"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const double before = menu().rotation();
        tap(c.item);
        rig.loop.advance(1000);
        // Compared with the value before the tap, since the rotation is a running angle and need
        // not start at 0.
        EXPECT_NEAR(menu().rotation() - before, c.steps * menu().step(), 0.1);
        EXPECT_EQ(centreLabel(), c.label);
        EXPECT_NEAR(node(c.item).x(), centreX(), 3);
        tap("program");  // back to the start for the next case
        rig.loop.advance(1000);
        // Stops the test here because the next case counts its steps from "program" at the front.
        ASSERT_EQ(centreLabel(), "PROGRAMS");
    }
}

TEST_F(Menu, DragTurnsOneRadianPerHundredUnitsAndSnaps) {
    auto& stage = rig.app.stage;
    const double before = menu().rotation();
    stage.touch(100, 300, engine::Phase::Began);
    stage.touch(150, 300, engine::Phase::Moved);
    stage.touch(200, 300, engine::Phase::Moved);
    // Must be checked before the finger lifts: 100 units from x = 100 to x = 200 give exactly 1.0,
    // and the snap after release changes the angle.
    EXPECT_NEAR(menu().rotation() - before, 1.0, 1e-9);
    stage.touch(200, 300, engine::Phase::Ended);
    rig.loop.advance(2000);
    const auto* front = stage.find(MenuScene::itemNames()[menu().centreItem() - 1]);
    EXPECT_LE(std::fabs(front->x() - centreX()), 3);
    EXPECT_EQ(centreLabel(), "Setting");  // one radian is about one step: the neighbour comes to the front
}

TEST_F(Menu, GameShowsComingSoonAndStays) {
    tap("game");
    rig.loop.advance(1000);
    // The first tap brought the item to the front; this one activates it.
    tap("game");
    const auto alert = rig.app.stage.widgets().shownAlert();
    ASSERT_TRUE(alert);
    auto* a = rig.app.stage.widgets().get<engine::Alert>(*alert);
    EXPECT_EQ(a->title(), "Trelvo+");
    EXPECT_EQ(a->message(), "Coming soon");
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
}

TEST_F(Menu, IntoAProgramAndBackTwiceLandsOnTheMenu) {
    tap("program");
    rig.loop.advance(1000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.program");
    // Called directly instead of through the program screen's own controls, as only the stack of
    // visited scenes matters here.
    rig.app.ui.gotoScene("scene.normalProgram");
    rig.loop.advance(1000);
    // The stack holds the scenes to go back to, oldest first, and not the one showing.
    EXPECT_EQ(rig.app.ui.sceneTree, (std::vector<std::string>{"scene.menu", "scene.program"}));
    // No console: the workout screen asks for one first.
    ASSERT_TRUE(rig.app.stage.widgets().pressButton("NOBT_ALERT", 1));
    rig.loop.advance(600);
    tap("backBtn");
    // Until the workout screen is discarded its own back icon is found first, and it has been left.
    rig.loop.advance(1500);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.program");
    tap("backBtn");
    rig.loop.advance(1000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
    EXPECT_TRUE(rig.app.ui.sceneTree.empty());
    EXPECT_EQ(centreLabel(), "PROGRAMS");  // built anew: it spun in again
}

TEST_F(Menu, BackIconIgnoredWhileTouchIsBlocked) {
    tap("program");
    rig.loop.advance(1000);
    rig.app.state.canTouch = false;
    tap("backBtn");
    // Time still has to pass, or a scene change that had merely been started would go unnoticed.
    rig.loop.advance(1000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.program");
}

TEST_F(Menu, NativeBackEventGoesBackAndOnTheMenuStaysThere) {
    tap("program");
    rig.loop.advance(1000);
    rig.app.applicationEvent("backPrevScene");
    rig.loop.advance(1000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
    rig.app.applicationEvent("backPrevScene");  // an empty stack: the menu is the bottom
    rig.loop.advance(1000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
    EXPECT_TRUE(rig.app.ui.sceneTree.empty());
    EXPECT_EQ(centreLabel(), "PROGRAMS");
}

TEST_F(Menu, BackKeyChangesNothing) {
    tap("program");
    rig.loop.advance(1000);
    // Both halves of the key press are reported as handled, yet the stack keeps its one entry.
    EXPECT_TRUE(rig.app.keyEvent("down", "back"));
    EXPECT_TRUE(rig.app.keyEvent("up", "back"));
    rig.loop.advance(1000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.program");
    EXPECT_EQ(rig.app.ui.sceneTree.size(), 1u);
}

TEST_F(Menu, ConnectButtonCaptionsAndDisconnect) {
    EXPECT_EQ(connectButton().label(), "connect to device");
    EXPECT_EQ(connectButton().theme(), "theme_3");
    rig.bridge.connect();
    // Runs what is already due without letting time pass, which catches the caption before the
    // console has identified itself.
    rig.loop.advance(0);
    EXPECT_EQ(connectButton().label(), "Connecting...");
    rig.loop.advance(2000);
    EXPECT_EQ(connectButton().label(), "Treadmill");
    EXPECT_EQ(connectButton().theme(), "theme_8");

    // It asks first: "No" keeps the link, "Yes" ends it.
    auto& widgets = rig.app.stage.widgets();
    // Button 2 is "No" and button 1 is "Yes". "No" has to come first, because the second round
    // needs a link that is still up to be asked again.
    for (const int answer : {2, 1}) {
        widgets.press("mbtnConnect");
        widgets.release("mbtnConnect");
        const auto* question = widgets.get<engine::Window>("DISCONNECT_ALERT");
        ASSERT_NE(question, nullptr) << "the connected console's button disconnects without asking";
        EXPECT_EQ(question->title(), "Disconnect the console?");
        EXPECT_TRUE(rig.app.state.isConnected) << "disconnected before the answer";
        ASSERT_TRUE(widgets.pressButton("DISCONNECT_ALERT", answer));
        if (answer == 2) {
            EXPECT_TRUE(rig.app.state.isConnected) << "No disconnected";
        }
    }
    // The caption and state change as soon as "Yes" is pressed; the frame to the console needs the
    // loop to run first.
    EXPECT_EQ(connectButton().label(), "connect to device");
    EXPECT_EQ(connectButton().theme(), "theme_3");
    EXPECT_FALSE(rig.app.state.isConnected);
    rig.loop.advance(10);
    // Looks at the newest frame only, since connecting may have sent others before it.
    EXPECT_EQ(rig.received().back(), "0500000000");
}

TEST_F(Menu, ConnectButtonOpensThePickerOnAndroid) {
    int shown = 0;
    rig.bridge.onShowDeviceList = [&] { ++shown; };
    rig.app.stage.widgets().press("mbtnConnect");
    rig.app.stage.widgets().release("mbtnConnect");
    // The picker is requested during the release itself, so no time has to pass, and no scene
    // change goes with it.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
}

TEST_F(Menu, LostLinkShowsTheWindowAndResetsTheButton) {
    rig.bridge.connect();
    rig.loop.advance(2000);
    rig.bridge.drop();
    rig.loop.advance(10);
    auto* window = rig.app.stage.widgets().get<engine::Window>("WIN_DIS_ALERT");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(connectButton().label(), "connect to device");
    rig.app.stage.widgets().pressButton("WIN_DIS_ALERT", 1);
    EXPECT_FALSE(rig.app.stage.widgets().exists("WIN_DIS_ALERT"));
}

TEST(MenuIos, DeviceListScreenAndItsTouchBlock) {
    engine::PlatformInfo info;
    info.model = "iPhone";
    info.pixelWidth = 1136;
    info.pixelHeight = 640;
    // The platform has to be known when the rig is constructed, so the fixture's default rig
    // cannot be used.
    SimRig rig(sim::ConsoleConfig::treadmill(), "", info);
    int shown = 0;
    rig.bridge.onShowDeviceList = [&] { ++shown; };
    rig.start();
    rig.app.stage.widgets().press("mbtnConnect");
    rig.app.stage.widgets().release("mbtnConnect");
    rig.loop.advance(1000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.devicelist");
    // Entering the screen also asks the bridge for its device list, once.
    EXPECT_EQ(shown, 1);
    // Picking a console there connects while the menu is gone.
    rig.bridge.connect();
    rig.loop.advance(2000);
    // The rebuilt menu can show "Treadmill" only after the status exchange has ended; until then
    // the caption is "Connecting...".
    ASSERT_TRUE(rig.app.state.isEndDeviceStatusQuery);
    auto* back = rig.app.stage.find("backBtn");
    rig.app.stage.fingerTap(back->x(), back->y());
    rig.loop.advance(800);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
    EXPECT_EQ(rig.app.stage.widgets().get<engine::Button>("mbtnConnect")->label(), "Treadmill");
    // The device list is discarded once the menu has been shown; the block runs from then.
    rig.loop.advance(50);
    EXPECT_FALSE(rig.app.state.canTouch);
    // Pressed during the block, this must not open the device list again. The block is seen 50 ms
    // after the return was checked and must be gone 3050 ms after it.
    rig.app.stage.widgets().press("mbtnConnect");
    rig.app.stage.widgets().release("mbtnConnect");
    rig.loop.advance(1000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
    rig.loop.advance(2000);
    EXPECT_TRUE(rig.app.state.canTouch);
}

TEST_F(Menu, ReloadReturnsToANewlyBuiltScreen) {
    tap("quick");
    rig.loop.advance(1000);
    tap("quick");
    rig.loop.advance(1000);
    ASSERT_EQ(rig.app.composer.currentKey(), "scene.quick");
    // Kept only to compare addresses; the view is discarded by the reload and must not be used
    // afterwards.
    auto* oldView = rig.app.composer.view("scene.quick");
    rig.app.ui.reload();
    rig.loop.advance(800);
    // The reload passes through a scene of its own, so at 800 ms that one is showing, and 500 ms
    // later the screen is back.
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.reload");
    EXPECT_NE(rig.app.stage.find("reloadCover"), nullptr);
    rig.loop.advance(500);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.quick");
    EXPECT_NE(rig.app.composer.view("scene.quick"), oldView);
    rig.loop.advance(1000);
    // Neither the passing scene nor a second "scene.quick" is left on the stack, so one step back
    // reaches the menu.
    EXPECT_EQ(rig.app.ui.sceneTree, std::vector<std::string>{"scene.menu"});
    // Without a console the workout screen asks to connect first; its button lifts the touch lock.
    ASSERT_TRUE(rig.app.stage.widgets().pressButton("NOBT_ALERT", 1));
    rig.loop.advance(500);
    tap("backBtn");
    rig.loop.advance(1000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
}

}  // namespace
