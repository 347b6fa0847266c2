// The settings' training apps section as the user works it: each change is stored at once and the
// bridge's host takes it up (turned on, it serves under the typed name on the typed port), a port
// out of range is refused with the reason, a cap dragged to its end is no cap, and the status line
// says what the bridge does.

#include <gtest/gtest.h>

#include "bridge/BridgeHost.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "ftms/LocalGatt.h"
#include "workout_rig.h"

namespace {

using bridge::Transport;

struct SettingRig : WorkoutRig {
    SettingRig()
        : host(
              app(),
              [this](Transport t, const bridge::BridgeChoice& c, std::string*) -> std::unique_ptr<ftms::GattServer> {
                  made.emplace_back(t, c.port);
                  auto g = std::make_unique<ftms::LocalGatt>();
                  last = g.get();
                  return g;
              },
              true) {
        app().hooks.refreshBtnConnect = [] {};
        app().ui.gotoScene("scene.setting");
        advance(4500);  // the settings' exchange with the console
        EXPECT_TRUE(widgets().press("btnTrainingApps"));
        EXPECT_TRUE(widgets().release("btnTrainingApps"));
        advance(1500);
    }
    engine::Widgets& widgets() { return app().stage.widgets(); }
    bridge::BridgeChoice stored() { return bridge::loadBridgeChoice(app().db); }
    std::string shown(const std::string& node) {
        const auto* n = app().stage.find(node);
        return n ? n->state().text : "<no " + node + ">";
    }

    std::vector<std::pair<Transport, std::uint16_t>> made;
    ftms::LocalGatt* last = nullptr;
    bridge::BridgeHost host;
};

TEST(BridgeSetting, TurnedOnItServesUnderTheTypedNameAndPort) {
    SettingRig rig;
    ASSERT_TRUE(rig.widgets().exists("BRIDGE_ON")) << "the section is open";
    EXPECT_EQ(rig.shown("BRIDGE_STATUS"), "The bridge is off.");
    auto& w = rig.widgets();
    EXPECT_TRUE(w.focus("BRIDGE_NAME") && w.type("BRIDGE_NAME", "  Hall treadmill  ") && w.submit("BRIDGE_NAME"));
    EXPECT_TRUE(w.focus("BRIDGE_PORT") && w.type("BRIDGE_PORT", "40000") && w.submit("BRIDGE_PORT"));
    EXPECT_TRUE(w.choose("BRIDGE_TRANSPORT", 2));
    EXPECT_TRUE(rig.made.empty()) << "nothing serves before it is turned on";
    EXPECT_TRUE(w.toggle("BRIDGE_ON"));
    rig.advance(1000);
    const auto c = rig.stored();
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.name, "Hall treadmill");
    EXPECT_EQ(c.port, 40000);
    EXPECT_EQ(c.transport, Transport::Network);
    ASSERT_EQ(rig.made, (std::vector<std::pair<Transport, std::uint16_t>>{{Transport::Network, 40000}}));
    EXPECT_EQ(rig.last->advertisement().name, "Hall treadmill");
    EXPECT_EQ(rig.shown("BRIDGE_STATUS"), "Training apps can connect.");

    EXPECT_TRUE(w.toggle("BRIDGE_ON"));
    rig.advance(1000);
    EXPECT_FALSE(rig.stored().enabled);
    EXPECT_EQ(rig.host.transport(), nullptr);
    EXPECT_EQ(rig.shown("BRIDGE_STATUS"), "The bridge is off.");
}

TEST(BridgeSetting, APortOutOfRangeIsRefused) {
    for (const char* typed : {"80", "65536", "port", ""}) {
        SCOPED_TRACE(typed);
        SettingRig rig;
        auto& w = rig.widgets();
        EXPECT_TRUE(w.focus("BRIDGE_PORT") && w.type("BRIDGE_PORT", typed) && w.submit("BRIDGE_PORT"));
        EXPECT_TRUE(w.exists("BRIDGE_PORT_ALERT")) << "the reason is shown";
        EXPECT_EQ(w.get<engine::TextField>("BRIDGE_PORT")->text(), "36866") << "the field shows the kept port";
        EXPECT_EQ(rig.stored().port, bridge::kDefaultPort);
    }
}

TEST(BridgeSetting, CapsAndTheMapperAreStored) {
    SettingRig rig;
    auto& w = rig.widgets();
    EXPECT_EQ(rig.shown("BRIDGE_TOP_SPEED_VALUE"), "--") << "no cap until one is set";
    EXPECT_TRUE(w.drag("BRIDGE_TOP_SPEED", -40));  // down from the end: 10 km/h less
    EXPECT_TRUE(w.release("BRIDGE_TOP_SPEED"));
    const auto capped = rig.stored().topSpeedKmh;
    ASSERT_TRUE(capped);
    EXPECT_LT(*capped, bridge::ranges::topSpeedKmh.max);
    EXPECT_EQ(rig.shown("BRIDGE_TOP_SPEED_VALUE"), engine::fixedText(*capped, 1));
    EXPECT_TRUE(w.drag("BRIDGE_TOP_SPEED", 400));  // back to the end: no cap
    EXPECT_TRUE(w.release("BRIDGE_TOP_SPEED"));
    EXPECT_FALSE(rig.stored().topSpeedKmh);

    EXPECT_TRUE(w.choose("BRIDGE_TABS", 2));
    EXPECT_TRUE(w.toggle("MAPPER_ROUTES"));
    EXPECT_TRUE(w.drag("MAPPER_SMOOTHING", 4));  // two steps up from 3
    EXPECT_TRUE(w.release("MAPPER_SMOOTHING"));
    const auto c = rig.stored();
    EXPECT_TRUE(c.mapperOnRoutes);
    EXPECT_EQ(c.mapper.smoothingSeconds, 5);
    EXPECT_FALSE(c.enabled) << "the mapper's settings leave the bridge as it was";
}

}  // namespace
