// Answers do not name their query. A console that answers late and then answers the query sent
// again too, one that sends an answer twice, or a flood of answers nobody asked for puts one answer
// too many on the link; read against the next query, it would shift every reading after it. At every
// place of every console's rotation, the workout stored holds the console's own counts, and the
// console's running is never taken for a pause.

#include <gtest/gtest.h>

#include <cmath>

#include "console/Faults.h"
#include "plugins/polling.h"
#include "workout_rig.h"

namespace {

struct Kind {
    const char* name;
    sim::ConsoleConfig (*config)();
    const char* device;
};
const Kind kKinds[] = {{"treadmill", sim::ConsoleConfig::treadmill, "DEV_Treadmill"},
                       {"bike", sim::ConsoleConfig::bike, "DEV_Bike"},
                       {"elliptical", sim::ConsoleConfig::elliptical, "DEV_Elliptical"},
                       {"unknown", sim::ConsoleConfig::unknown, "DEV_Unknow"}};

struct Fault {
    const char* name;
    const char* line;  // armed when the query before the one it hits has gone out
};
const Fault kFaults[] = {
    {"late 1.3 s, the resend answered too", "delay 1300 2"},
    {"one answer twice, 30 ms apart", "repeat 1 30"},
    {"a flood of unasked answers", "flood 100 A1AA000000"},
};

// The rotation of the device, from the chain itself: the queries that follow "91".
std::vector<std::string> rotationOf(const std::string& device) {
    std::vector<std::string> codes;
    std::string code = "91";
    do {
        code = Polling::nextQuery(device, code);
        codes.push_back(code);
    } while (code != "91");
    return codes;
}

bool lastSentIs(WorkoutRig& rig, const std::string& code) {
    const auto& received = rig.sim.received();
    return !received.empty() && received.back() == "A1" + code + "000000";
}

// One workout with the fault at the rotation's place `at`; an assertion ends this case only.
void runCase(const Kind& kind, const std::vector<std::string>& rotation, std::size_t at, const Fault& fault) {
    WorkoutRig rig(kind.config());
    ASSERT_EQ(rig.state().device, kind.device);
    rig.openQuick();
    rig.startWorkout();
    rig.advance(11'000);
    // A late answer or a repeat is the console's next answer: armed once it has answered the query
    // before. A flood lands while the query is out.
    const bool flood = fault.line[0] == 'f';
    const std::string target = flood ? rotation[at] : rotation[(at + rotation.size() - 1) % rotation.size()];
    for (int ms = 0; ms < 2000 && !lastSentIs(rig, target); ++ms) rig.advance(1);
    ASSERT_TRUE(lastSentIs(rig, target));
    const auto error = sim::applyFault(fault.line, rig.console(), rig.sim.bridge.streamFaults());
    ASSERT_EQ(error, std::nullopt) << *error;
    bool paused = false;
    for (int step = 0; step < 200; ++step) {
        rig.advance(100);
        paused = paused || rig.state().isPause || rig.shown("pauseGroup");
    }
    // The pulse held for the last seconds, so that the last reading is the console's.
    rig.console().holdHeartRate(131);
    rig.advance(5000);
    const sim::Readings counts = rig.console().readings();
    EXPECT_FALSE(paused) << "the console ran on throughout";
    EXPECT_FALSE(rig.app().stage.widgets().exists("WIN_DIS_ALERT")) << "no lost link";
    rig.tap("backBtn");
    rig.advance(2000);
    const auto rows = rig.history();
    ASSERT_EQ(rows.size(), 1u) << "the workout was stored";
    EXPECT_NEAR(std::stod(rows[0].time), counts.timeSeconds, 1) << "time";
    EXPECT_NEAR(std::stod(rows[0].distance), counts.distance, 0.011) << "distance";
    EXPECT_EQ(rows[0].heart, "131") << "heart rate";
}

TEST(AnswerPairing, EveryPlaceOfEveryRotationStoresTheConsolesCounts) {
    for (const Kind& kind : kKinds) {
        const auto rotation = rotationOf(kind.device);
        for (std::size_t at = 0; at < rotation.size(); ++at) {
            for (const Fault& fault : kFaults) {
                SCOPED_TRACE(std::string(kind.name) + ", query " + rotation[at] + ", " + fault.name);
                runCase(kind, rotation, at, fault);
            }
        }
    }
}

}  // namespace
