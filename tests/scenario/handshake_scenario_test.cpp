// The connection handshake end to end against the console simulator.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Widgets.h"
#include "plugins/AnswerWait.h"
#include "support/SimRig.h"
#include "workout_rig.h"

namespace {

using Frames = std::vector<std::string>;

// What a treadmill receives, in order. The first six frames and the last two are common to all
// device types; the four A1 queries between them ask for the limits and differ by type.
const Frames kTreadmill = {"0400000000", "C200000000", "0200000000", "E200000000", "E9AA000000", "A181000000",
                           "A172000000", "A171000000", "A175000000", "A176000000", "E400460001", "E623000001"};

// Builds the list for another type around the same start and end: {"75", "76"} gives six frames,
// A175000000, A176000000 and the closing two, ten in all. It relies on the first six entries of
// the treadmill's list, so a change there changes every expectation.
Frames exchange(std::initializer_list<const char*> limitQueries) {
    Frames f(kTreadmill.begin(), kTreadmill.begin() + 6);
    for (const char* q : limitQueries) f.push_back(std::string("A1") + q + "000000");
    f.push_back("E400460001");
    f.push_back("E623000001");
    return f;
}

TEST(HandshakeScenario, WholeExchangePerDeviceType) {
    struct Case {
        sim::ConsoleConfig console;
        const char* device;
        Frames frames;
        bool identified;
    };
    // A console of unknown type is asked for the same limits as an elliptical, and counts as
    // identified all the same.
    const Case cases[] = {
        {sim::ConsoleConfig::treadmill(), "DEV_Treadmill", kTreadmill, true},
        {sim::ConsoleConfig::bike(), "DEV_Bike", exchange({"75", "76"}), true},
        {sim::ConsoleConfig::elliptical(), "DEV_Elliptical", exchange({"74", "75", "76"}), true},
        {sim::ConsoleConfig::unknown(), "DEV_Unknow", exchange({"74", "75", "76"}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        SimRig rig(c.console);
        int refreshes = 0;
        rig.start();
        // Set after the start and before the connection, so the count covers the handshake alone.
        // An identified console refreshes the button twice.
        rig.app.hooks.refreshBtnConnect = [&] { ++refreshes; };
        rig.bridge.connect();
        rig.loop.advance(3000);
        EXPECT_EQ(rig.received(), c.frames);
        EXPECT_EQ(rig.app.state.device, c.device);
        EXPECT_EQ(rig.app.state.isEndDeviceStatusQuery, c.identified);
        EXPECT_EQ(refreshes, c.identified ? 2 : 1);
    }
}

// A refused query must not stop the handshake: the app falls back to limits of its own, and for
// the speeds these depend on the model and on the user's units.
TEST(HandshakeScenario, LimitsAndFallbacksFromTheConsole) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        double minSpeed, maxSpeed, minIncline, maxIncline, maxResistance;
        bool imperialUser = false;
    };
    // Starts from the standard console and changes just what the case is about, so a case shows
    // its one difference.
    auto treadmill = [](auto change) {
        auto c = sim::ConsoleConfig::treadmill();
        change(c);
        return c;
    };
    auto elliptical = [](auto change) {
        auto c = sim::ConsoleConfig::elliptical();
        change(c);
        return c;
    };
    // With 72 refused, model 2D falls back to 1 to 20, or 0.6 to 12.5 for an imperial user, and
    // model 1A to 0.8 to 20. With 74 refused, an elliptical's highest resistance becomes 16. A
    // negative lowest incline from the console is kept as it is.
    const Case cases[] = {
        {"refused 72, model 2D, metric", treadmill([](auto& c) { c.refuse = {"72"}; }), 1, 20, 0, 15, 20},
        {"refused 72, model 2D, imperial user", treadmill([](auto& c) { c.refuse = {"72"}; }), 0.6, 12.5, 0, 15,
         20, true},
        {"refused 72, model 1A", treadmill([](auto& c) {
             c.refuse = {"72"};
             c.modelId = "1A";
         }),
         0.8, 20, 0, 15, 20},
        {"negative lowest incline", treadmill([](auto& c) { c.minIncline = -3; }), 0.8, 20, -3, 15, 20},
        {"refused 74", elliptical([](auto& c) { c.refuse = {"74"}; }), 0.5, 20, 0, 15, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig(c.console);
        rig.start();
        // The unit is set both in the database and in the live state, and before connecting,
        // because the fallback is chosen during the handshake.
        if (c.imperialUser) {
            rig.app.db.saveSetting(1, 2, 0);
            rig.app.state.setting.isMetric = 2;
        }
        rig.bridge.connect();
        rig.loop.advance(3000);
        const auto& s = rig.app.state;
        ASSERT_TRUE(s.isEndDeviceStatusQuery);
        EXPECT_DOUBLE_EQ(s.minSpeed, c.minSpeed);
        EXPECT_DOUBLE_EQ(s.minIncline, c.minIncline);
        EXPECT_DOUBLE_EQ(s.maxIncline, c.maxIncline);
        // Highest speed is compared for the treadmill and highest resistance for the elliptical,
        // so the other type's figure in a row is there just to fill the column.
        if (s.device == "DEV_Treadmill") {
            EXPECT_DOUBLE_EQ(s.maxSpeed, c.maxSpeed);
        }
        if (s.device == "DEV_Elliptical") {
            EXPECT_DOUBLE_EQ(s.maxResistance, c.maxResistance);
        }
    }
}

TEST(HandshakeScenario, ImperialUserIsSentPounds) {
    SimRig rig(sim::ConsoleConfig::bike());
    rig.start();
    rig.app.db.saveSetting(1, 2, 0);
    rig.app.state.setting.isMetric = 2;
    rig.bridge.connect();
    rig.loop.advance(3000);
    // The fifth frame, which is E9AA000000 for a metric user. The unit has to reach the console
    // before the weight does, and the weight is then in pounds.
    EXPECT_EQ(rig.received().at(4), "E9FF000000");
    EXPECT_EQ(rig.received().back(), "E623000001");
    EXPECT_EQ(rig.bridge.console().weight(), 154);
    EXPECT_FALSE(rig.bridge.console().metric());
}

// One lost answer costs a second; a console that stays silent is a lost link, not a button that
// says "Connecting..." for good.
TEST(HandshakeScenario, UnansweredStepIsSentAgainThenTheLinkIsLost) {
    {
        SimRig rig;
        rig.start();
        rig.bridge.console().silence(3);  // 04 and two resends of it go unanswered
        rig.bridge.connect();
        rig.loop.advance(6000);
        EXPECT_TRUE(rig.app.state.isEndDeviceStatusQuery) << "identified after the third resend";
        // The first sending plus three resends; the fourth is the first one the console answers.
        EXPECT_EQ(std::count(rig.received().begin(), rig.received().end(), "0400000000"), 4);
    }
    auto console = sim::ConsoleConfig::treadmill();
    // This console answers the steps before 02 and never that one, so the loss comes from a single
    // step running out of resends.
    console.ignore = {"02"};
    SimRig rig(console);
    rig.start();
    rig.bridge.connect();
    // The first 1100 ms cover the time until 02 is sent. Three waits use up the first sending and
    // two resends, and the extra 500 ms end inside the wait for the last resend, when the link
    // must still stand.
    rig.loop.advance(1000 + 100 + 3 * AnswerWait::kWaitMs + 500);
    EXPECT_TRUE(rig.app.state.isConnected) << "not before the last resend has had its time";
    // One more wait carries the clock past the end of the last resend's time, and now the link is
    // given up.
    rig.loop.advance(AnswerWait::kWaitMs);
    EXPECT_EQ(std::count(rig.received().begin(), rig.received().end(), "0200000000"), 1 + AnswerWait::kResends);
    EXPECT_FALSE(rig.app.state.isConnected);
    EXPECT_FALSE(rig.app.state.isEndDeviceStatusQuery);
    EXPECT_TRUE(rig.app.stage.widgets().exists("WIN_DIS_ALERT"));
    EXPECT_TRUE(rig.log.contains("resend:0200000000"));
}

TEST(HandshakeScenario, LostLinkMidHandshake) {
    SimRig rig;
    rig.start();
    rig.bridge.connect();
    // Long enough for the handshake to have begun and too short for it to finish, so the drop
    // falls between two steps.
    rig.loop.advance(1010);
    rig.bridge.drop();
    // The other tests let a whole handshake run in this time, so a step still going on after the
    // drop would show up as an identified console.
    rig.loop.advance(3000);
    EXPECT_FALSE(rig.app.state.isConnected);
    EXPECT_FALSE(rig.app.state.isEndDeviceStatusQuery);
    EXPECT_TRUE(rig.log.contains("disconnecting"));
}

}  // namespace

namespace {

// A console of unknown type: identified, so its answers during a workout are the workout's; a quick
// start and a user program run on it without a lost link, and its unit system stays as set.
TEST(HandshakeScenario, AWorkoutRunsOnAConsoleOfUnknownType) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*open)(WorkoutRig&);
    };
    const Case cases[] = {
        {"quick start", [](WorkoutRig& rig) { rig.openQuick(); }},
        {"user program", [](WorkoutRig& rig) { rig.openProgram("scene.customProgram", "pro_cus_4", 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkoutRig rig(sim::ConsoleConfig::unknown());
        ASSERT_TRUE(rig.state().isEndDeviceStatusQuery) << "identified";
        c.open(rig);
        // The handshake sends a unit frame of its own; counting from here leaves just what the
        // workout sends.
        const auto mark = rig.mark();
        rig.startWorkout();
        rig.advance(30'000);
        const auto sent = rig.receivedFrom(mark);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "E9FF000000"), 0) << "no switch to imperial";
        EXPECT_TRUE(rig.console().metric());
        EXPECT_EQ(rig.state().setting.isMetric, 1);
        EXPECT_FALSE(rig.app().stage.widgets().exists("WIN_DIS_ALERT")) << "no lost link";
        // The app learns the time from the console's answers and may be one behind, hence the
        // tolerance of a second.
        EXPECT_NEAR(rig.state().time, rig.console().readings().timeSeconds, 1) << "the console's time shown";
        // A missing distance turns into -1, which is too far from any real reading to pass. The
        // tolerance is just over one step of 0.01.
        EXPECT_NEAR(rig.state().distance.value_or(-1), rig.console().readings().distance, 0.011);
    }
}

}  // namespace
