// A quick start against a console and a link that misbehave, as on a real radio link: answers lost,
// late, repeated, split or damaged, frames nobody asked for, a console that falls silent. Whatever
// happens, the app keeps polling at the console's pace, reads each answer against its own query, and
// stores the workout with the time the console counted.

#include <gtest/gtest.h>

#include <algorithm>

#include "console/Faults.h"
#include "engine/Widgets.h"
#include "plugins/AnswerWait.h"
#include "plugins/profiles.h"
#include "plugins/tools.h"
#include "workout_rig.h"

namespace {

struct FaultRun {
    std::size_t framesInLastTenSeconds = 0;
    int consoleSeconds = 0;
    double shownTime = 0;  // what the app read last, in seconds
    bool lostLinkShown = false;
    std::vector<History> stored;
};

// 30 s of workout, the fault at 10 s, 20 s more, then back to the menu.
FaultRun quickStartWith(const char* fault) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(10'000);
    if (*fault) {
        const auto error = sim::applyFault(fault, rig.console(), rig.sim.bridge.streamFaults(),
                                           [&rig] { rig.sim.bridge.drop(); });
        EXPECT_EQ(error, std::nullopt) << *error;
    }
    rig.advance(10'000);
    const auto mark = rig.mark();
    rig.advance(10'000);
    FaultRun r;
    r.framesInLastTenSeconds = rig.receivedFrom(mark).size();
    r.consoleSeconds = rig.console().readings().timeSeconds;
    r.shownTime = rig.state().time;
    r.lostLinkShown = rig.app().stage.widgets().exists("WIN_DIS_ALERT");
    rig.tap("backBtn");
    rig.advance(2000);
    r.stored = rig.history();
    return r;
}

TEST(LinkFaults, TheWorkoutRidesOutEveryFault) {
    const FaultRun calm = quickStartWith("");
    ASSERT_GT(calm.framesInLastTenSeconds, 100u);
    ASSERT_EQ(calm.stored.size(), 1u);
    const char* faults[] = {
        "silent 1",       // one lost answer: sent again after a second
        "silent 3",       // three in a row: still within the resends
        "delay 300",      // a slow console
        "repeat 1",       // an answer twice
        "repeat 200",     // many answers twice
        "flood 2000 E1AA000000",
        "flood 300 E2AA000000",
        "add-byte 1",     // a stray byte in front of an answer
        "add-byte 4",
        "lose-byte 1",    // a byte lost on the way
        "flip-byte 1",    // a damaged status byte
        "split 5 150",    // answers in two pieces on a busy machine
        "key-out",        // safety key pulled and put back: the console pauses
        "pause",
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        const FaultRun r = quickStartWith(fault);
        EXPECT_FALSE(r.lostLinkShown);
        ASSERT_EQ(r.stored.size(), 1u);
        // The console's count, never a calories answer read as time.
        EXPECT_NEAR(std::stod(r.stored[0].time), r.consoleSeconds, 2.0);
        EXPECT_NEAR(r.shownTime, r.consoleSeconds, 2.0);
        // One chain at the console's pace: never a second chain beside it.
        EXPECT_LE(r.framesInLastTenSeconds, calm.framesInLastTenSeconds * 11 / 10);
        if (std::string(fault) != "key-out" && std::string(fault) != "pause" &&
            std::string(fault) != "delay 300") {
            EXPECT_GE(r.framesInLastTenSeconds, calm.framesInLastTenSeconds * 9 / 10) << "polling recovered";
        }
    }
}

TEST(LinkFaults, ALostAnswerIsSentAgainAndARefusalIsNot) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(5000);
    rig.console().silence(1);
    rig.advance(AnswerWait::kWaitMs + 500);
    EXPECT_EQ(std::count_if(rig.sim.log.lines().begin(), rig.sim.log.lines().end(),
                            [](const std::string& l) { return l.rfind("resend:", 0) == 0; }),
              1);

    auto refusing = sim::ConsoleConfig::treadmill();
    refusing.refuse = {"86"};  // no heart rate: "A1FF" every time
    WorkoutRig other(refusing);
    other.openQuick();
    other.startWorkout();
    other.advance(10'000);
    EXPECT_FALSE(other.sim.log.contains("resend:A186000000"));
}

TEST(LinkFaults, AConsoleThatFallsSilentIsALostLinkAndTheWorkoutIsKept) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(20'000);
    const double time = rig.state().time;
    rig.console().silence(1'000'000);
    rig.advance(AnswerWait::kWaitMs * (AnswerWait::kResends + 1) + 200);
    ASSERT_TRUE(rig.app().stage.widgets().exists("WIN_DIS_ALERT")) << "the user is told";
    EXPECT_FALSE(rig.state().isConnected);
    ASSERT_TRUE(rig.app().stage.widgets().pressButton("WIN_DIS_ALERT", 1));
    rig.tap("backBtn");
    rig.advance(2000);
    const auto rows = rig.history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].time, tools::numText(time));
}

TEST(LinkFaults, FramesNobodyAskedForChangeNothing) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(5000);
    rig.console().pauseFromConsole();
    rig.advance(1000);
    ASSERT_TRUE(rig.state().isPause);
    const auto mark = rig.mark();
    // A running status nobody asked for must not resume the workout, nor start polling.
    rig.console().flood("A1AA030000", 20);
    rig.console().flood("E1AA000000", 20);
    rig.advance(6000);
    EXPECT_TRUE(rig.state().isPause);
    EXPECT_TRUE(rig.receivedFrom(mark).empty());
    EXPECT_TRUE(rig.sim.log.contains("unsolicited: A1AA030000"));
}

// The screen a start is pressed on: the quick start, or a program screen.
struct StartScreen {
    const char* name;
    void (*open)(WorkoutRig&);
};

const StartScreen kStartScreens[] = {
    {"quick", [](WorkoutRig& rig) { rig.openQuick(); }},
    {"timed quick", [](WorkoutRig& rig) { rig.openQuick(600); }},
    {"preset", [](WorkoutRig& rig) {
         rig.openProgram("scene.normalProgram", profiles::nameKey(rig.state().device, 2), 2);
     }},
    {"heart rate", [](WorkoutRig& rig) { rig.openProgram("scene.hrcProgram", "trea_hrc_interval", 7); }},
};

long countOf(const std::vector<std::string>& frames, std::string_view code) {
    return std::count_if(frames.begin(), frames.end(), [code](const std::string& f) { return f.rfind(code, 0) == 0; });
}

// Presses start with the console leaving `unanswered` frames unanswered from the start frame on.
// The start frame itself is never sent twice: a console that took it would start over.
struct LostStart {
    std::vector<std::string> sent;  // frames the console received from the press on
    long statusQueries = 0;         // logged resends standing in for the start frame
};
LostStart pressStartLosing(WorkoutRig& rig, const StartScreen& screen, int unanswered, std::int64_t ms) {
    // Where the start frame comes in the screen's start sequence, from a calm run.
    std::size_t beforeStart = 0;
    {
        WorkoutRig calm;
        screen.open(calm);
        const auto mark = calm.mark();
        calm.tap("startBtn");
        calm.advance(5000);
        const auto sent = calm.receivedFrom(mark);
        beforeStart = static_cast<std::size_t>(
            std::find_if(sent.begin(), sent.end(), [](const std::string& f) { return f.rfind("E1", 0) == 0; }) -
            sent.begin());
        EXPECT_LT(beforeStart, sent.size()) << "a start frame went out";
    }
    screen.open(rig);
    const auto mark = rig.mark();
    rig.tap("startBtn");
    for (int i = 0; i < 5000 && rig.mark() - mark < beforeStart; ++i) rig.advance(1);
    rig.console().silence(unanswered);
    rig.advance(ms);
    LostStart r;
    r.sent = rig.receivedFrom(mark);
    const auto& lines = rig.sim.log.lines();
    r.statusQueries = std::count(lines.begin(), lines.end(), std::string("resend:A191000000"));
    return r;
}

TEST(LinkFaults, ALostAcceptanceOfTheStartAsksTheStatusAndTheWorkoutRuns) {
    for (const StartScreen& screen : kStartScreens) {
        SCOPED_TRACE(screen.name);
        WorkoutRig rig;
        const LostStart r = pressStartLosing(rig, screen, 1, AnswerWait::kWaitMs + 6000);
        EXPECT_EQ(countOf(r.sent, "E1"), 1);
        EXPECT_EQ(r.statusQueries, 1);
        // The console runs, so the workout does: polling is under way past the status.
        EXPECT_GT(countOf(r.sent, "A189"), 0) << "polling started";
        EXPECT_TRUE(rig.state().isStart);
        EXPECT_FALSE(rig.state().isEnd);
        EXPECT_FALSE(rig.app().stage.widgets().exists("WIN_DIS_ALERT"));
    }
}

TEST(LinkFaults, AnUnansweredStartIsALostLinkAfterThreeStatusQueries) {
    for (const StartScreen& screen : kStartScreens) {
        SCOPED_TRACE(screen.name);
        WorkoutRig rig;
        const LostStart r =
            pressStartLosing(rig, screen, 1'000'000, AnswerWait::kWaitMs * (AnswerWait::kResends + 1) + 500);
        EXPECT_EQ(countOf(r.sent, "E1"), 1);
        EXPECT_EQ(r.statusQueries, AnswerWait::kResends);
        EXPECT_TRUE(rig.app().stage.widgets().exists("WIN_DIS_ALERT")) << "the user is told";
        EXPECT_FALSE(rig.state().isConnected);
    }
}

}  // namespace
