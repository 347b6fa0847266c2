// The screens on a standard fitness machine, as a user rides the demo standard treadmill and the
// demo smart bike: a quick start, a preset and a route ride, each stored with its time and distance,
// and the control-point ops they sent, exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "machine_rig.h"
#include "plugins/profiles.h"
#include "route/Route.h"

namespace {

using machine_rig::MachineRig;
using machine_rig::number;
using Ops = machine_rig::Ops;

TEST(StandardMachine, ConnectsAsItsKindAndTakesControl) {
    struct Case {
        const char* name;
        sim::MachineConfig machine;
        const char* device;
    };
    const Case cases[] = {{"treadmill", sim::MachineConfig::treadmill(), "DEV_Treadmill"},
                          {"bike", sim::MachineConfig::bike(), "DEV_Bike"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MachineRig rig(c.machine);
        EXPECT_EQ(rig.app.state.device, c.device);
        EXPECT_EQ(rig.opsFrom(0), Ops{"00"}) << "control asked for once, before anything else";
        EXPECT_TRUE(rig.bridge.machineConsole()->client().hasControl());
        EXPECT_TRUE(rig.notices.empty());
    }
}

TEST(StandardMachine, QuickStartSendsItsOpsAndIsStored) {
    struct Case {
        const char* name;
        sim::MachineConfig machine;
        std::vector<std::pair<std::string, double>> slides;
        Ops ops;
    };
    const Case cases[] = {
        {"treadmill",
         sim::MachineConfig::treadmill(),
         {{"SLIDER_SPEED", 8}, {"SLIDER_INCLINE", 3}},
         {"07", "02 5000", "03 0000", "02 2003", "03 1E00", "08 02", "08 01"}},
        {"bike",
         sim::MachineConfig::bike(),
         {{"SLIDER_INCLINE", 5}},
         {"07", "04 0A", "04 32", "08 02", "08 01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MachineRig rig(c.machine);
        rig.open("scene.quick");
        const auto mark = rig.mark();
        rig.startWorkout();
        rig.tap("background");
        for (const auto& [slider, v] : c.slides) ASSERT_TRUE(rig.slide(slider, v)) << slider;
        rig.advance(120'000);
        rig.tap("pauseBtn");
        rig.advance(3000);
        rig.tap("backBtn");
        rig.advance(2000);
        EXPECT_EQ(rig.opsFrom(mark), c.ops);
        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].programeName, "quick");
        EXPECT_NEAR(number(rows[0].time), 124, 1) << "from the start frame to the pause";
        // The machine's own count of metres, from the start of this workout.
        EXPECT_NEAR(number(rows[0].distance),
                    rig.machine().readings().get(ftms::Field::TotalDistance).value() / 1000, 0.011);
        EXPECT_GT(number(rows[0].distance), 0);
    }
}

TEST(StandardMachine, APresetRunsItsSegmentsAsOpsToItsEnd) {
    struct Case {
        const char* name;
        sim::MachineConfig machine;
        const char* key;
    };
    const Case cases[] = {
        {"treadmill", sim::MachineConfig::treadmill(), "trea_10"},
        {"bike", sim::MachineConfig::bike(), "pro_10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MachineRig rig(c.machine);
        rig.open("scene.normalProgram", ProgramData{profiles::nameKey(rig.app.state.device, 10), 10});
        ASSERT_TRUE(rig.slide("SLIDER_TIME", 10));
        const auto mark = rig.mark();
        rig.startWorkout();
        // Mid-segment, the machine holds what the screen shows for that segment.
        const bool treadmill = c.machine.kind == ftms::MachineKind::Treadmill;
        std::set<double> held;
        for (int segment = 0; segment < 20; ++segment) {
            rig.advance(segment == 0 ? 15'000 - 4100 : 30'000);
            const double screen = treadmill ? rig.app.state.cmdSpeed : rig.app.state.cmdIncline;
            const double machine = treadmill ? rig.machine().targetSpeed() : rig.machine().level();
            EXPECT_NEAR(machine, screen, 1e-9) << "segment " << segment;
            held.insert(machine);
        }
        EXPECT_GE(held.size(), 4u) << "the program's shape reached the machine";
        rig.advance(20'000);
        ASSERT_TRUE(rig.app.state.isEnd);
        rig.tap("backBtn");
        rig.advance(2000);
        const Ops ops = rig.opsFrom(mark);
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front(), "07");
        EXPECT_EQ(ops.back(), "08 01") << "the machine is stopped at the end";
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "08 01"), 1);
        for (const auto& op : ops)
            EXPECT_TRUE(op == "07" || op == "08 01" || op.rfind(treadmill ? "02 " : "04 ", 0) == 0 ||
                        (treadmill && op == "03 0000"))
                << op << " is none of the program's";
        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].programeName, c.key);
        EXPECT_EQ(rows[0].time, "600");
        EXPECT_NEAR(number(rows[0].distance),
                    rig.machine().readings().get(ftms::Field::TotalDistance).value() / 1000, 0.02);
    }
}

// 1.00 km north along a flat road.
std::string straightRoute() {
    const std::vector<route::Location> path{{47, 11}, {47.009, 11}};
    std::string json = route::routeJson(path);
    const auto at = json.find("\"value\":") + 8;
    json.replace(at, json.find(',', at) - at, "1000");
    return json;
}

TEST(StandardMachine, ARouteRideEndsAtItsLengthAndIsStored) {
    struct Case {
        const char* name;
        sim::MachineConfig machine;
    };
    const Case cases[] = {{"treadmill", sim::MachineConfig::treadmill()},
                          {"bike", sim::MachineConfig::bike()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MachineRig rig(c.machine);
        rig.open("scene.maps");
        rig.bridge.pickRoute(straightRoute());
        rig.advance(500);
        const auto mark = rig.mark();
        rig.startWorkout();
        if (c.machine.kind == ftms::MachineKind::Treadmill) {
            rig.tap("background");
            ASSERT_TRUE(rig.slide("SLIDER_SPEED", 12));
        }
        for (int i = 0; i < 600 && !rig.app.state.isEnd; ++i) rig.advance(1000);
        ASSERT_TRUE(rig.app.state.isEnd) << "the route's length ends the ride";
        rig.advance(2000);
        const Ops ops = rig.opsFrom(mark);
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front(), "07");
        EXPECT_EQ(ops.back(), "08 01");
        if (c.machine.kind == ftms::MachineKind::Treadmill) {
            EXPECT_NE(std::find(ops.begin(), ops.end(), "02 B004"), ops.end()) << "12 km/h";
        }
        rig.tap("backBtn");
        rig.advance(2000);
        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NEAR(number(rows[0].distance), 1.0, 0.011);
        const double kmh = c.machine.kind == ftms::MachineKind::Treadmill ? 12 : 70 * 0.35;
        EXPECT_NEAR(number(rows[0].time), 3600 / kmh + 4, 6) << "a kilometre at the machine's speed";
    }
}

}  // namespace
