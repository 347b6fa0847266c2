// A standard machine over the Bluetooth LE link's own path (GattClient, GattCentral, the machine
// console), against the demo smart bike behind the GattClient interface: the handshake, a quick
// start's ops and its stored row.

#include <gtest/gtest.h>

#include "App.h"
#include "BleMachineLink.h"
#include "DemoGattClient.h"
#include "engine/Widgets.h"

namespace {

// Drives the whole app without real waiting: taps go into the stage, the app's requests pass
// through the link to the simulated bike, and the bike records the writes a test compares.
// Machine, link and app share one virtual loop, so the test advances it to let each step take
// effect.
struct BleMachineRig {
    explicit BleMachineRig(sim::MachineConfig config) : machine(loop, std::move(config)) {
        app.start();
        loop.advance(1000);
        link.open();
        loop.advance(2000);
    }
    void tap(const std::string& name) {
        const engine::Node* n = app.stage.find(name);
        ASSERT_NE(n, nullptr) << name;
        const auto p = engine::toContent(*n);
        app.stage.fingerTap(p.x, p.y);
    }

    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    engine::RecordingPlatform platform;
    sim::DemoMachine machine;
    BleMachineLink link{loop, std::make_unique<DemoGattClient>(loop, machine)};
    App app{AppEnv{loop, clock, log, platform, link.bridge(), "", {}}};
};

TEST(BleMachineLink, AQuickStartOnTheDemoSmartBike) {
    BleMachineRig rig(sim::MachineConfig::bike());
    ASSERT_TRUE(rig.app.state.isConnected);
    EXPECT_EQ(rig.app.state.device, "DEV_Bike");
    EXPECT_EQ(rig.link.describe(), "Demo Smart Bike");
    rig.app.hooks.refreshBtnConnect = [] {};
    rig.app.ui.gotoScene("scene.quick");
    rig.loop.advance(1000);
    rig.tap("startBtn");
    rig.loop.advance(4100);
    rig.tap("background");
    ASSERT_TRUE(rig.app.stage.widgets().slide("SLIDER_INCLINE", 9));
    rig.loop.advance(30'000);
    rig.tap("pauseBtn");
    rig.loop.advance(3000);
    rig.tap("backBtn");
    rig.loop.advance(2000);
    // The byte after 04 is the level in tenths: 0x0A is 10, level 1, and 0x5A is 90, level 9.
    // After 08, 02 means pause and 01 stop.
    EXPECT_EQ(rig.machine.writes(), (std::vector<std::string>{"00", "07", "040A", "045A", "0802", "0801"}))
        << "control, start, the screen's level 1, level 9, pause, stop";
    const auto rows = rig.app.db.searchHistory(1, "0000-01-01 00:00:00", "9999-12-31 23:59:59");
    ASSERT_EQ(rows.size(), 1u);
    // Between the taps on start and pause the loop moves 4.1 s and then 30 s, 34.1 s in all; the 5
    // s after the pause add nothing.
    EXPECT_EQ(rows[0].time, "34");
    EXPECT_GT(std::stod(rows[0].distance), 0.2);
}

}  // namespace
