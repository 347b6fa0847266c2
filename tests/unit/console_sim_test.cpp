/*
 * Sends short hex command frames to a simulated fitness console and checks its answers, its state
 * and the time at which answers arrive. Most tests run on a virtual loop: a frame goes in, the
 * loop is moved forward by hand, and the answers due by then come back through a callback, so
 * hours of workout take no real time. An accepted command is answered with its first byte and AA,
 * a refused one with its first byte and FF. Further tests reach the console through the app's
 * native bridge, and the last group starts a real server process and speaks to it over loopback
 * TCP.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/DemoBridge.h"
#include "console/Faults.h"
#include "engine/FrameSplitter.h"
#include "engine/Loop.h"
#include "plugins/frames.h"
#include "plugins/profiles.h"
#include "plugins/tools.h"

// Passed to posix_spawn so that the server process inherits the environment of the test.
extern char** environ;

namespace {

using sim::Console;
using sim::ConsoleConfig;
using sim::ConsoleStatus;

// A console on virtual time; say() hands it one frame and returns what it answered within the delay.
struct Rig {
    // The answer callback captures this, so a Rig has to stay where it was built; copying or
    // moving it would leave the console writing into the old object.
    explicit Rig(ConsoleConfig c = ConsoleConfig::treadmill())
        : console(loop, std::move(c), [this](std::string f) { answers.push_back(std::move(f)); }) {}

    std::vector<std::string> say(const std::string& frame) {
        // Answers that arrived since the last call, for instance during minutes(), are thrown away
        // here so that they can't be counted as answers to this frame.
        answers.clear();
        console.receive(frame);
        // Each exchange costs one answer delay of virtual time, 20 ms by default. Tests that check
        // clocks rely on these small steps adding up to less than a second.
        loop.advance(console.config().answerDelayMs);
        // Hands over the collected answers and leaves the member empty for the next exchange.
        return std::exchange(answers, {});
    }
    // For frames that should get exactly one answer. With none or several it returns a text such
    // as "<0 answers>", which can't equal a frame, so a failed comparison prints the count.
    std::string ask(const std::string& frame) {
        const auto a = say(frame);
        return a.size() == 1 ? a[0] : "<" + std::to_string(a.size()) + " answers>";
    }
    // Takes fractions too: 0.5 becomes 30000 ms, and a remainder below one millisecond is cut off.
    void minutes(double m) { loop.advance(static_cast<std::int64_t>(m * 60000)); }

    // Members are built in this order and destroyed in reverse. The console is given the loop and
    // calls back into answers, so it must come last.
    engine::VirtualLoop loop;
    std::vector<std::string> answers;
    Console console;
};

TEST(ConsoleSim, HandshakePerDeviceType) {
    using Exchange = std::vector<std::pair<const char*, const char*>>;
    const Exchange common = {{"0400000000", "04AA000000"}, {"C200000000", "C2AA000000"}};
    const Exchange tail = {
        {"E200000000", "E2AA000000"}, {"E9AA000000", "E9AA000000"}, {"A181000000", "A1AAAA0000"}};
    struct Case {
        const char* name;
        ConsoleConfig config;
        const char* identity;
        Exchange limits;
    };
    ConsoleConfig treadmill = ConsoleConfig::treadmill();
    // Gives the incline limit a negative value to encode: -3 is answered as 03 01, the size first
    // and then 01 for the sign.
    treadmill.minIncline = -3;
    const Case cases[] = {
        {"treadmill",
         treadmill,
         "02AA112D00",
         {{"A172000000", "A1AA005000"},
          {"A171000000", "A1AA140000"},
          {"A175000000", "A1AA0F0000"},
          {"A176000000", "A1AA030100"}}},
        // A bike keeps its resistance level on the incline channel, so 75/76 give the level's range.
        {"bike",
         ConsoleConfig::bike(),
         "02AA221A00",
         {{"A175000000", "A1AA100000"}, {"A176000000", "A1AA010000"}}},
        {"elliptical",
         ConsoleConfig::elliptical(),
         "02AA441A00",
         {{"A174000000", "A1AA100000"}, {"A175000000", "A1AA0F0000"}, {"A176000000", "A1AA000000"}}},
        {"unknown", ConsoleConfig::unknown(), "02AA330100", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.config);
        Exchange all = common;
        all.push_back({"0200000000", c.identity});
        all.insert(all.end(), tail.begin(), tail.end());
        all.insert(all.end(), c.limits.begin(), c.limits.end());
        // The unknown type has no limits to ask for, and for it the weight and age frames are left
        // out as well.
        if (!c.limits.empty()) {
            all.push_back({"E4004B0001", "E4AA000000"});
            all.push_back({"E623000001", "E6AA000000"});
        }
        for (const auto& [frame, answer] : all) EXPECT_EQ(rig.ask(frame), answer) << "to " << frame;
        if (!c.limits.empty()) {
            // The values come from the frames sent above: hex 4B is 75 and hex 23 is 35.
            EXPECT_EQ(rig.console.weight(), 75);
            EXPECT_EQ(rig.console.age(), 35);
        }
        // One record per exchange: a frame that was received twice or lost on the way in would
        // show here even if the answers matched.
        EXPECT_EQ(rig.console.framesReceived().size(), all.size());
        EXPECT_EQ(rig.console.status(), ConsoleStatus::Idle);
    }
}

TEST(ConsoleSim, AnswersComeAfterTheDelayInOrder) {
    Rig rig;
    rig.console.receive("0400000000");
    rig.console.receive("C200000000");
    // Both frames arrive at 0 ms and the delay is 20 ms, so 19 ms must bring nothing and the next
    // one brings the first answer. The second is held behind it and is there by 22 ms.
    rig.loop.advance(19);
    EXPECT_TRUE(rig.answers.empty()) << "answered before its delay";
    rig.loop.advance(1);
    EXPECT_EQ(rig.answers, std::vector<std::string>{"04AA000000"});
    rig.loop.advance(2);
    EXPECT_EQ(rig.answers, (std::vector<std::string>{"04AA000000", "C2AA000000"})) << "behind it on the line";
}

TEST(ConsoleSim, UnitSystemFollowsE9) {
    Rig rig;
    EXPECT_EQ(rig.ask("E9FF000000"), "E9AA000000");
    EXPECT_FALSE(rig.console.metric());
    // The unit query reads back the byte that E9 set: FF for imperial, AA for metric.
    EXPECT_EQ(rig.ask("A181000000"), "A1AAFF0000");
    // Speeds are sent as whole units and hundredths: 0C is 12 and hex 32 is 50, which makes 12.5.
    EXPECT_EQ(rig.ask("A171000000"), "A1AA0C3200");  // 12.5 mph
    EXPECT_EQ(rig.ask("E9AA000000"), "E9AA000000");
    EXPECT_EQ(rig.ask("A181000000"), "A1AAAA0000");
    EXPECT_EQ(rig.ask("E9120000000"), "<0 answers>");  // eleven digits: not a frame

    // The configuration decides the units before an E9 has been received.
    ConsoleConfig imperial = ConsoleConfig::treadmill();
    imperial.metric = false;
    Rig other(imperial);
    EXPECT_EQ(other.ask("A181000000"), "A1AAFF0000");
}

TEST(ConsoleSim, RefusalsAndIgnores) {
    ConsoleConfig c = ConsoleConfig::elliptical();
    // An entry matches either the command byte, as E4 does, or the second byte of an A1 query, as
    // 72 does for A172.
    c.refuse = {"72", "74", "E4"};
    c.ignore = {"C2", "E6", "91"};
    Rig rig(c);
    const std::pair<const char*, const char*> cases[] = {
        {"A172000000", "A1FF000000"}, {"A174000000", "A1FF000000"}, {"E4004B0001", "E4FF000000"},
        {"C200000000", nullptr},      {"E623000001", nullptr},      {"A191000000", nullptr},
        {"A175000000", "A1AA0F0000"},  // not listed: answered as usual
        {"0400000000", "04AA000000"},
    };
    for (const auto& [frame, answer] : cases) {
        SCOPED_TRACE(frame);
        // Uses say() rather than ask() because a missing answer is an expected result here.
        const auto got = rig.say(frame);
        if (answer)
            EXPECT_EQ(got, std::vector<std::string>{answer});
        else
            EXPECT_TRUE(got.empty()) << got.front();
    }
    // Refused and ignored frames must leave no trace in the state, so both optionals are still
    // empty.
    EXPECT_FALSE(rig.console.weight()) << "a refused E4 still recorded the weight";
    EXPECT_FALSE(rig.console.age()) << "an ignored E6 still recorded the age";
}

// Encodes configured limits in the console and decodes them with the helpers the plugins use, so
// that the two sides can't drift apart. For example, 18.25 is sent as 12 19 (18 and 25 hundredths)
// and must be read as 18.25 again.
TEST(ConsoleSim, LimitEncodingsReadBackByTheAppsRules) {
    struct Case {
        double minSpeed, maxSpeed;
        int minIncline;
        // Expected answers to the queries 72, 71 and 76. The two read values below differ from the
        // configured speeds only where the encoding has to round: 14.06 goes out as 0E 0A, 14 and
        // 10 hundredths, and is read as 14.1.
        const char *min72, *max71, *min76;
        double readMin, readMax;
    };
    const Case cases[] = {
        {0.8, 20.0, -3, "A1AA005000", "A1AA140000", "A1AA030100", 0.8, 20.0},
        {1.5, 12.5, 0, "A1AA013200", "A1AA0C3200", "A1AA000000", 1.5, 12.5},
        {1.0, 16.1, -1, "A1AA010000", "A1AA100A00", "A1AA010100", 1.0, 16.1},
        {0.55, 18.25, 2, "A1AA003700", "A1AA121900", "A1AA020000", 0.55, 18.25},
        // Hundredths 01..09 have no whole-dot-digits form: the nearest tenth is sent.
        {1.04, 14.06, 0, "A1AA010000", "A1AA0E0A00", "A1AA000000", 1.0, 14.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min72);
        ConsoleConfig cfg = ConsoleConfig::treadmill();
        cfg.metricSpeed = {c.minSpeed, c.maxSpeed};
        cfg.minIncline = c.minIncline;
        Rig rig(cfg);
        const std::string min = rig.ask("A172000000"), max = rig.ask("A171000000"),
                          incl = rig.ask("A176000000");
        EXPECT_EQ(min, c.min72);
        EXPECT_EQ(max, c.max71);
        EXPECT_EQ(incl, c.min76);
        // An answer that can't be decoded becomes -1, which is none of the expected limits, so it
        // fails the comparison instead of throwing.
        EXPECT_DOUBLE_EQ(frames::wholeDotDigits(tools::toArray(min)).value_or(-1), c.readMin);
        EXPECT_DOUBLE_EQ(frames::wholeDotDigits(tools::toArray(max)).value_or(-1), c.readMax);
        EXPECT_EQ(frames::signedByte(tools::toArray(incl)), c.minIncline);
    }
}

TEST(ConsoleSim, GarbageAndPartialFramesAreRecordedButNotAnswered) {
    Rig rig;
    // Three of these have the right length of ten characters but hold a space or a letter that is
    // no hex digit, so a check of the length alone would let them through.
    const char* junk[] = {"", "04", "04AA", "ZZ00000000", "0400000000FF", "04 0000000", "A1810000 0"};
    for (const char* j : junk) EXPECT_TRUE(rig.say(j).empty()) << "answered '" << j << "'";
    // Has to come before the queries below, which add records of their own. The empty string
    // counts as a record too.
    EXPECT_EQ(rig.console.framesReceived().size(), std::size(junk));
    EXPECT_EQ(rig.ask("c200000000"), "C2AA000000") << "lower case is a frame too";
    EXPECT_EQ(rig.ask("3300000000"), "33FF000000") << "an unknown command is refused";
    EXPECT_EQ(rig.ask("A1B1000000"), "A1FF000000") << "a query without a value";
}

TEST(ConsoleSim, AnswersPendingWhenTheConsoleGoesAreDropped) {
    engine::VirtualLoop loop;
    std::vector<std::string> got;
    {
        // The inner scope destroys the console while its answer is still scheduled. The loop and
        // the result vector live on outside, so the advance afterwards shows whether the pending
        // answer still fires.
        Console c(loop, ConsoleConfig::treadmill(), [&](std::string f) { got.push_back(f); });
        c.receive("0400000000");
    }
    loop.advance(100);
    EXPECT_TRUE(got.empty());
}

// Starts each test with a treadmill whose workout is already running. If the start is refused, the
// assertion in SetUp fails and googletest skips the test body.
class TreadmillWorkout : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(rig.ask("E100000000"), "E1AA000000"); }
    Rig rig;
};

TEST_F(TreadmillWorkout, TimeCountsUpAndDistanceFollowsSpeed) {
    // The third byte is the status: 03 while running, 05 when paused, 01 when idle and 0A with the
    // safety key out.
    EXPECT_EQ(rig.ask("A191000000"), "A1AA030000");
    EXPECT_EQ(rig.ask("A182000000"), "A1AA005000") << "a belt starts at its lowest speed";
    EXPECT_EQ(rig.ask("D00A000000"), "D0AA000000");  // 10 km/h
    // 36 minutes at 10 km/h are 0.6 h, so 6.00 km. The moments at the lowest speed before the push
    // add far less than a hundredth.
    rig.minutes(36);
    EXPECT_EQ(rig.ask("A185000000"), "A1AA060000");  // 6.00 km
    EXPECT_EQ(rig.ask("D005000000"), "D0AA000000");
    rig.minutes(4);
    EXPECT_EQ(rig.ask("A189000000"), "A1AA002800") << "40 minutes";
    // Four minutes at 5 km/h add 0.33 km, and hex 21 is 33 hundredths. The distance is summed
    // piece by piece: the new speed must not be applied to the time before it.
    EXPECT_EQ(rig.ask("A185000000"), "A1AA062100");  // + 4 min at 5 km/h = 6.33 km
    EXPECT_EQ(rig.ask("A182000000"), "A1AA050000");
    // 40:00 plus 75 s is 41:15, sent as minutes and seconds in hex: 29 and 0F.
    rig.loop.advance(75'000);
    EXPECT_EQ(rig.ask("A189000000"), "A1AA00290F") << "41 min 15 s";
}

TEST_F(TreadmillWorkout, SetPointsStayWithinLimits) {
    struct Case {
        const char *push, *query, *reading;
    };
    // A value outside the limits is still acknowledged with AA; the console holds it at the
    // nearest limit, which the query then shows. In D203010000 the 01 after the 03 marks it as
    // negative.
    const Case cases[] = {
        {"D00C320000", "A182000000", "A1AA0C3200"},  // 12.5
        {"D019000000", "A182000000", "A1AA140000"},  // 25 is held at 20
        {"D000100000", "A182000000", "A1AA005000"},  // 0.16 is held at 0.8
        {"D205000000", "A183000000", "A1AA050000"},
        {"D214000000", "A183000000", "A1AA0F0000"},  // 20 is held at 15
        {"D203010000", "A183000000", "A1AA000000"},  // -3 is held at 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.push);
        EXPECT_EQ(rig.ask(c.push), std::string(c.push).substr(0, 2) + "AA000000");
        EXPECT_EQ(rig.ask(c.query), c.reading);
    }
    // 01 0A is 1 and 10 hundredths, so 1.1. The second byte ends at 99, and 100 in the next push
    // is refused rather than carried into the whole part.
    EXPECT_EQ(rig.ask("D0010A0000"), "D0AA000000");
    EXPECT_DOUBLE_EQ(rig.console.speedSetPoint(), 1.1);
    EXPECT_EQ(rig.ask("D001640000"), "D0FF000000") << "100 hundredths is no speed";
    EXPECT_EQ(rig.ask("D310000000"), "D3FF000000") << "a treadmill has no resistance";
}

TEST_F(TreadmillWorkout, HaltPausesAndTheMotorMustStopBeforeARestart) {
    rig.minutes(1);
    EXPECT_EQ(rig.ask("E000000000"), "E0AA000000");
    EXPECT_EQ(rig.ask("A191000000"), "A1AA050000");
    EXPECT_EQ(rig.ask("A182000000"), "A1AA000000") << "the belt stands";
    rig.minutes(5);
    // One minute ran before the halt and five passed after it, so 01 00 shows that the pause
    // wasn't counted.
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000100") << "time stood still while paused";

    ASSERT_EQ(rig.ask("E100000000"), "E1AA000000");  // 5 min later: long stopped
    EXPECT_EQ(rig.ask("E000000000"), "E0AA000000");
    // Counted from the halt, the restart below comes at 1520 ms and is refused. The one after the
    // further 500 ms comes at 2060 ms, with the delays of the exchanges included, and is accepted.
    rig.loop.advance(1500);
    EXPECT_EQ(rig.ask("E100000000"), "E1FF000000") << "motor still stopping";
    EXPECT_EQ(rig.ask("A191000000"), "A1AA050000");
    rig.loop.advance(500);
    EXPECT_EQ(rig.ask("E100000000"), "E1AA000000");
    EXPECT_EQ(rig.ask("A191000000"), "A1AA030000");
    // After a pause E1 continues the same workout. After E2 the status is idle, and the same E1
    // further down starts again from zero.
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000100") << "a resume keeps the time";

    EXPECT_EQ(rig.ask("E200000000"), "E2AA000000");
    EXPECT_EQ(rig.ask("A191000000"), "A1AA010000");
    // Leaves the motor time to stop, since the restart would otherwise be refused as it was above.
    rig.loop.advance(2000);
    EXPECT_EQ(rig.ask("E100000000"), "E1AA000000");
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000000") << "a start from idle is a new workout";
}

TEST_F(TreadmillWorkout, SafetyKeyAndTheConsolesOwnPause) {
    rig.minutes(2);
    rig.console.pullSafetyKey();
    EXPECT_EQ(rig.ask("A191000000"), "A1AA0A0000");
    rig.minutes(1);
    EXPECT_EQ(rig.ask("E100000000"), "E1FF000000") << "started without its key";
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000200");
    rig.console.insertSafetyKey();
    // Putting the key back leads to paused, not to running: the belt moves again only after an
    // explicit start.
    EXPECT_EQ(rig.ask("A191000000"), "A1AA050000");
    EXPECT_EQ(rig.ask("E100000000"), "E1AA000000");
    rig.minutes(1);
    // Two minutes before the key was pulled and one after the restart. The minute without the key
    // isn't counted.
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000300");

    rig.console.pauseFromConsole();
    EXPECT_EQ(rig.ask("A191000000"), "A1AA050000");
    rig.minutes(1);
    rig.console.resumeFromConsole();
    EXPECT_EQ(rig.ask("A191000000"), "A1AA030000");
    // Still 3:00, because the minute between the console's own pause and resume doesn't count
    // either.
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000300");
}

TEST(ConsoleSim, PlannedDurationCountsDown) {
    Rig rig;
    EXPECT_EQ(rig.ask("6100000001"), "61AA000000");
    // The two bytes after the command are the seconds: hex 012C is 300.
    EXPECT_EQ(rig.ask("62012C0001"), "62AA000000");  // 300 s
    EXPECT_EQ(rig.console.program(), 0);
    ASSERT_EQ(rig.ask("E100000000"), "E1AA000000");
    // At least 20 ms have already run, yet the display shows the full 5:00: a second is taken off
    // only once it has passed completely.
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000500");
    rig.loop.advance(100'000);
    // 300 s less 100 s leaves 200 s, which is 3:20, and hex 14 is 20.
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000314");  // 3:20 left (the answer delays are under a second)
    // 100 s and 240 s together exceed the 300 s planned, so the program ends by itself and the
    // remaining time stops at zero instead of going below it.
    rig.minutes(4);
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000000");
    EXPECT_EQ(rig.ask("A191000000"), "A1AA010000") << "the program has run out";
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000000") << "the end stays on the display";

    EXPECT_EQ(rig.ask("E200000000"), "E2AA000000");
    // Well beyond the time the motor needs to stop, so that the start after E2 is accepted.
    rig.minutes(1);
    ASSERT_EQ(rig.ask("E100000000"), "E1AA000000");
    rig.minutes(1);
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000100") << "E2 forgot the plan: counting up again";
}

// A preset program as the app starts it: the console moves its own set-points at each boundary.
TEST(ConsoleSim, PresetProgramSetsEachSegmentAtItsBoundary) {
    struct Case {
        const char* name;
        ConsoleConfig config;
        const char* kind;  // the "66" frame
        // The id counts from 0 and the level from 1.
        int id, level;
        // Reads the set-point that this program is meant to move: speed, incline or resistance.
        std::function<double(Console&)> value;
        profiles::Profile expected;
    };
    // Returns the row by value, so converting the copy below leaves the shared table unchanged.
    const auto row = [](std::span<const profiles::Row> t, std::size_t i) { return t[i]; };
    // Rows are grouped by program with one row per level. With three levels, program 1 at level 2
    // is row 1 * 3 + 1 = 4. The resistance table has two levels, so program 8 at level 2 is row 8
    // * 2 + 1 = 17.
    profiles::Profile metricSpeed = row(profiles::speedTable(), 1 * 3 + 1);
    // The table is in mph and the console in km/h. Multiplying by 160, rounding and dividing by
    // 100 gives 1.6 times the value, rounded to hundredths: 2.2 mph becomes 3.52 km/h.
    for (double& v : metricSpeed) v = std::round(v * 160) / 100;
    const Case cases[] = {
        {"treadmill speed program, metric", ConsoleConfig::treadmill(), "6602000001", 1, 2,
         [](Console& c) { return c.speedSetPoint(); }, metricSpeed},
        {"treadmill incline program", ConsoleConfig::treadmill(), "6601000001", 16, 3,
         [](Console& c) { return double(c.incline()); }, row(profiles::treadmillInclineTable(), 16 * 3 + 2)},
        {"bike", ConsoleConfig::bike(), "6601000001", 11, 1, [](Console& c) { return double(c.resistance()); },
         row(profiles::resistanceTable(), 11 * 2)},
        {"elliptical runs its resistance program", ConsoleConfig::elliptical(), "6601000001", 8, 2,
         [](Console& c) { return double(c.resistance()); }, row(profiles::resistanceTable(), 8 * 2 + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.config);
        // The frame carries the program number counted from 1, hence the id plus one.
        rig.ask(frames::program(c.id + 1));
        rig.ask(c.kind);
        rig.ask(frames::level(c.level));
        rig.ask(frames::duration(1200));  // 60-second segments
        ASSERT_EQ(rig.ask("E100000000"), "E1AA000000");
        // The answer to E1 has already used 20 ms, so the samples fall 0.02 s and 59.02 s into
        // each 60-second segment. Reading the console directly costs no virtual time, so this
        // offset stays the same through the whole program.
        for (int segment = 0; segment < profiles::kSegments; ++segment) {
            // Just inside the segment and just before its end.
            EXPECT_DOUBLE_EQ(c.value(rig.console), c.expected[segment]) << "start of segment " << segment + 1;
            rig.loop.advance(59'000);
            EXPECT_DOUBLE_EQ(c.value(rig.console), c.expected[segment]) << "end of segment " << segment + 1;
            EXPECT_EQ(rig.console.presetSegment(), segment);
            rig.loop.advance(1'000);
        }
        EXPECT_EQ(rig.ask("A189000000"), "A1AA000000");
        EXPECT_EQ(rig.console.presetSegment(), std::nullopt) << "the program has run out";
    }
}

TEST(ConsoleSim, PresetProgramKeepsTheUsersShiftAcrossBoundaries) {
    Rig rig;
    // Program number 1 is id 0, and with level 1 it uses the first row of the speed table, read
    // below.
    for (const auto& f : {frames::program(1), std::string("6602000001"), frames::level(1), frames::duration(600)})
        rig.ask(f);
    ASSERT_EQ(rig.ask("E100000000"), "E1AA000000");
    const profiles::Row& mph = profiles::speedTable()[0];
    rig.loop.advance(100'000);  // segment 4 of 30-second segments
    // 100 s divided by 30 s segments falls into index 3, since the segment index counts from 0.
    ASSERT_EQ(rig.console.presetSegment(), 3);
    // Sets the speed 1 km/h above the program's value for this segment. The console must keep that
    // difference and add it to the next segment's value, not return to the bare table.
    rig.ask(frames::speedSetPoint(mph[3] * 1.6 + 1));
    rig.loop.advance(30'000);
    EXPECT_NEAR(rig.console.speedSetPoint(), mph[4] * 1.6 + 1, 1e-9) << "a km/h faster in segment 5 too";
    // 600 s less 130 s leaves 470 s, and hex 32 is 50 seconds.
    EXPECT_EQ(rig.ask("A189000000"), "A1AA000732") << "the time counts down: 7:50 to go";
    rig.ask("E200000000");
    EXPECT_EQ(rig.console.presetSegment(), std::nullopt);
}

TEST(ConsoleSim, EffortDrivesPulseCaloriesAndSteps) {
    struct Run {
        double speed;
        sim::Readings r;
    };
    std::vector<Run> runs = {{5, {}}, {12, {}}};
    // Both runs get a fresh console with the same weight and duration, so the speed alone explains
    // the differences compared below.
    for (auto& run : runs) {
        Rig rig;
        rig.ask("E4004B0001");
        rig.ask("E100000000");
        rig.ask(frames::speedSetPoint(run.speed));
        rig.minutes(10);
        // Taken before the two queries, which move the clock on by 40 ms. The calories frame
        // carries a whole number, so the fraction is cut off before comparing.
        run.r = rig.console.readings();
        const std::string hr = rig.ask("A186000000"), cal = rig.ask("A187000000");
        EXPECT_EQ(frames::byteValue(tools::toArray(hr), 3), run.r.heartRate);
        EXPECT_EQ(frames::word(tools::toArray(cal)), static_cast<int>(run.r.calories));
    }
    EXPECT_GT(runs[0].r.heartRate, 72);
    EXPECT_GT(runs[1].r.heartRate, runs[0].r.heartRate);
    EXPECT_GT(runs[0].r.calories, 20);
    EXPECT_GT(runs[1].r.calories, runs[0].r.calories);
    EXPECT_GT(runs[1].r.steps, runs[0].r.steps);
    EXPECT_LT(runs[1].r.heartRate, 200);
}

TEST(ConsoleSim, BikeKeepsResistanceOnTheInclineChannel) {
    Rig rig(ConsoleConfig::bike());
    ASSERT_EQ(rig.ask("E100000000"), "E1AA000000");
    // Hex 20 is 32 and is held at level 16, and 0 is held at 1. Queries 83 and 8C must agree
    // because a bike has just the one value behind both.
    const std::pair<const char*, const char*> cases[] = {
        {"D207000000", "A1AA070000"}, {"D220000000", "A1AA100000"}, {"D200000000", "A1AA010000"}};
    for (const auto& [push, reading] : cases) {
        SCOPED_TRACE(push);
        EXPECT_EQ(rig.ask(push), "D2AA000000");
        EXPECT_EQ(rig.ask("A183000000"), reading);
        EXPECT_EQ(rig.ask("A18C000000"), reading);
    }
    EXPECT_EQ(rig.ask("D00A000000"), "D0FF000000") << "a bike has no speed set-point";
    EXPECT_EQ(rig.ask("A188000000"), "A1FF000000") << "a bike counts no steps";
    EXPECT_EQ(rig.ask("A18A000000"), "A1AA003C00") << "60 rpm";

    // Sets a resistance level and returns the power shown afterwards. An answer without a number
    // gives -1, which fails the check against zero.
    const auto wattsAt = [&](const char* push) {
        rig.ask(push);
        return frames::word(tools::toArray(rig.ask("A184000000"))).value_or(-1);
    };
    const int easy = wattsAt("D202000000"), hard = wattsAt("D20C000000");
    EXPECT_GT(easy, 0);
    EXPECT_GT(hard, easy);
    // The level is still 12 from the last wattsAt() call, so the rise in power can come only from
    // the cadence going from 60 to 90.
    rig.console.setCadence(90);
    EXPECT_GT(frames::word(tools::toArray(rig.ask("A184000000"))).value_or(-1), hard);
    EXPECT_GT(frames::wholeAndHundredths(tools::toArray(rig.ask("A182000000"))).value_or(0), 0);
}

TEST(ConsoleSim, ValuesADeviceDoesNotHave) {
    struct Case {
        ConsoleConfig config;
        const char* query;
    };
    const Case cases[] = {
        {ConsoleConfig::treadmill(), "A18A000000"}, {ConsoleConfig::treadmill(), "A184000000"},
        {ConsoleConfig::treadmill(), "A18C000000"}, {ConsoleConfig::treadmill(), "A174000000"},
        {ConsoleConfig::bike(), "A188000000"},      {ConsoleConfig::elliptical(), "A18B000000"},
    };
    for (const auto& c : cases) {
        // A new console for each query, with no workout started: the refusal depends on the device
        // type and not on a running workout.
        Rig rig(c.config);
        EXPECT_EQ(rig.ask(c.query), "A1FF000000") << c.config.deviceType << " " << c.query;
    }
    Rig elliptical(ConsoleConfig::elliptical());
    elliptical.ask("E100000000");
    // On an elliptical D3 and D2 set two separate values, read back with 8C and 83. The different
    // numbers, 11 and 3, would reveal one overwriting the other.
    EXPECT_EQ(elliptical.ask("D30B000000"), "D3AA000000");
    EXPECT_EQ(elliptical.ask("A18C000000"), "A1AA0B0000");
    EXPECT_EQ(elliptical.ask("D203000000"), "D2AA000000");
    EXPECT_EQ(elliptical.ask("A183000000"), "A1AA030000") << "an elliptical's D2 is its incline";
}

// The demo console as the app sees it, through the native bridge.
struct DemoRig {
    DemoRig() {
        bridge.setReadStringRef([this](const std::string& f) { frames.push_back(f); });
        bridge.setIsConnectingRef([this] { ++connecting; });
        bridge.setIsDisConnectingRef([this] { ++disconnecting; });
    }
    // Declared before the bridge, which is constructed with a reference to it.
    engine::VirtualLoop loop;
    sim::DemoBridge bridge{loop};
    std::vector<std::string> frames;
    int connecting = 0, disconnecting = 0;
};

TEST(DemoBridge, LinkComesUpCarriesFramesAndDrops) {
    DemoRig d;
    d.bridge.speakString("0400000000");
    d.loop.advance(100);
    EXPECT_TRUE(d.frames.empty()) << "answered with no link";

    d.bridge.connect();
    EXPECT_EQ(d.connecting, 0) << "connecting must come from the loop, not from inside connect()";
    // Advancing by zero runs what is due at the present moment, which is enough for the connecting
    // callback to arrive.
    d.loop.advance(0);
    EXPECT_EQ(d.connecting, 1);
    d.bridge.speakString("0400000000");
    d.loop.advance(100);
    EXPECT_EQ(d.frames, std::vector<std::string>{"04AA000000"});

    d.bridge.speakString("C200000000");  // its answer is still on its way when the link goes
    d.bridge.drop();
    // A second drop on a link that is already down must not report another disconnect, so the
    // count below stays at 1.
    d.bridge.drop();
    d.bridge.speakString("0200000000");
    d.loop.advance(100);
    EXPECT_EQ(d.disconnecting, 1);
    EXPECT_EQ(d.frames.size(), 1u) << d.frames.back();

    d.bridge.connect();
    d.loop.advance(0);
    d.bridge.speakString("0200000000");
    d.loop.advance(100);
    EXPECT_EQ(d.connecting, 2);
    EXPECT_EQ(d.frames.back(), "02AA112D00");
    // The three are 04, C2 and the last 02. The frames spoken before the first connect and during
    // the drop are missing, and the record survives the reconnect.
    EXPECT_EQ(d.bridge.console().framesReceived().size(), 3u) << "frames spoken while down reached it";
}

TEST(DemoBridge, FourDemoConsoles) {
    const std::pair<const char*, const char*> want[] = {{"Demo Treadmill", "02AA11"},
                                                        {"Demo Bike", "02AA22"},
                                                        {"Demo Elliptical", "02AA44"},
                                                        {"Demo Console (unknown type)", "02AA33"}};
    // Stops the test on a mismatch, as the loop uses the same index for both lists.
    ASSERT_EQ(sim::demoConsoles().size(), std::size(want));
    DemoRig d;
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].first);
        EXPECT_EQ(sim::demoConsoles()[i].name, want[i].first);
        d.frames.clear();
        // Switches straight from the previous console without a drop in between.
        d.bridge.connectTo(i);
        d.loop.advance(0);
        d.bridge.speakString("0200000000");
        d.loop.advance(100);
        ASSERT_EQ(d.frames.size(), 1u);
        // Compares six digits, up to the device type; the model byte behind them is left open.
        EXPECT_EQ(d.frames[0].substr(0, 6), want[i].second);
    }
}

// trelvo-console as a separate process on the loopback interface.
class ConsoleServerProcess {
  public:
    explicit ConsoleServerProcess(std::vector<std::string> args) {
        const std::string binary = std::string(TRELVO_BINARY_DIR) + "/trelvo-console";
        args.insert(args.begin(), binary);
        std::vector<char*> argv;
        // The pointers refer to the strings inside args, so args must not change between here and
        // the spawn. The list has to end with a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        // Both members keep -1 here, and port() then ends with 0.
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The write end becomes the child's standard output, from which port() reads the line.
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        // The pid isn't defined after a failed spawn, so it is set back to -1 to keep the
        // destructor from signalling some other process.
        if (posix_spawn(&pid_, binary.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        // The parent keeps just the read end. With its own write end closed, a child that exits
        // without printing gives end of file at once, and port() doesn't have to sit out its 5 s.
        stdout_ = out[0];
    }
    ~ConsoleServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
    }
    // The port from "listening on 127.0.0.1:PORT", or 0.
    int port() {
        // Reads byte by byte and stops at the line end, at end of file or after 5 s without a
        // byte. The line is consumed, so a second call wouldn't find it again.
        std::string line;
        char c;
        while (readByte(stdout_, c, 5000) && c != '\n') line += c;
        const std::string prefix = "listening on 127.0.0.1:";
        // A search with rfind from position 0 matches only at the start of the line.
        if (line.rfind(prefix, 0) != 0) return 0;
        return std::atoi(line.c_str() + prefix.size());
    }
    // Exit status after SIGTERM, -1 when it did not end by itself.
    int terminate() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Up to 500 checks with 10 ms between them, so about 5 s. The poll without descriptors
        // serves as the sleep.
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child has been reaped and its pid may be reused, so the destructor must no
                // longer signal it.
                pid_ = -1;
                // A child ended by the signal itself gives -1, so a result of 0 means that the
                // server handled SIGTERM and exited normally.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::poll(nullptr, 0, 10);
        }
        return -1;
    }
    // False on a timeout, an error or end of file alike, as read() returns 0 at the end. Works for
    // pipes and for sockets.
    static bool readByte(int fd, char& c, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1 && ::read(fd, &c, 1) == 1;
    }

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

// Returns a connected socket that the caller must close, or -1 if the connection fails. Port and
// address go into the structure in network byte order.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendFrame(int fd, const std::string& hex) {
    const std::string bytes = engine::frameToBytes(hex);
    // MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program. A failed assertion here leaves this helper but doesn't stop the
    // calling test.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

bool closedByPeer(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    char c;
    // A recv() of 0 bytes means that the other side has closed the connection. A timeout or a byte
    // of data gives false.
    return ::poll(&p, 1, timeoutMs) == 1 && ::recv(fd, &c, 1, 0) == 0;
}

// Up to n bytes as hex, whatever arrives within timeoutMs.
std::string receive(int fd, std::size_t n, int timeoutMs) {
    // The timeout applies to each byte, so a slow sender can take up to n times as long. A closed
    // connection ends the wait early.
    std::string bytes;
    char c;
    while (bytes.size() < n && ConsoleServerProcess::readByte(fd, c, timeoutMs)) bytes += c;
    return engine::bytesToFrame(bytes);
}

TEST(ConsoleServer, ServesFramesOverLoopbackTcp) {
    struct Case {
        std::vector<std::string> args;
        const char* identity;
        const char* units;
    };
    const Case cases[] = {
        {{"--device", "treadmill", "--port", "0"}, "02AA112D00", "A1AAAA0000"},
        {{"--device", "bike", "--port", "0", "--model", "3c", "--imperial"}, "02AA223C00", "A1AAFF0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        ConsoleServerProcess server(c.args);
        const int port = server.port();
        ASSERT_GT(port, 0) << "no 'listening on' line";
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        sendFrame(fd, "0400000000");
        EXPECT_EQ(receive(fd, 5, 3000), "04AA000000");

        // Three stray bytes, then silence: they must not glue onto the next frame.
        ASSERT_EQ(::send(fd, "\x01\x02\x03", 3, MSG_NOSIGNAL), 3);
        // Waits 200 ms longer than the splitter's silence limit. This proves that no answer comes
        // and also gives the server time to discard the three bytes before the next frame.
        EXPECT_EQ(receive(fd, 5, engine::FrameSplitter::kSilenceMs + 200), "") << "answered a partial frame";
        sendFrame(fd, "0200000000");
        EXPECT_EQ(receive(fd, 5, 3000), c.identity);
        sendFrame(fd, "A181000000");
        EXPECT_EQ(receive(fd, 5, 3000), c.units);

        // The first client is still connected, so this one is expected to be closed without
        // service.
        const int second = connectTo(port);
        ASSERT_GE(second, 0);
        EXPECT_TRUE(closedByPeer(second, 3000)) << "a second client was served";
        ::close(second);

        ::close(fd);
        const int again = connectTo(port);
        ASSERT_GE(again, 0);
        sendFrame(again, "C200000000");
        EXPECT_EQ(receive(again, 5, 3000), "C2AA000000") << "the next client after the first left";
        ::close(again);
        EXPECT_EQ(server.terminate(), 0);
    }
}

TEST(ConsoleServer, RejectsBadArguments) {
    // An unknown device, a missing device, a port that is no number and a model of three
    // characters.
    const std::vector<std::string> bad[] = {{"--device", "rowing", "--port", "0"},
                                            {"--port", "0"},
                                            {"--device", "bike", "--port", "x"},
                                            {"--device", "bike", "--model", "2DX"}};
    for (const auto& args : bad) {
        ConsoleServerProcess server(args);
        // The value 0 stands for a missing "listening on" line, so a server that starts despite
        // its arguments fails here.
        EXPECT_EQ(server.port(), 0) << args[0] << " " << args[1];
    }
}


// The timing faults: when each answer arrives, in milliseconds after its frame was received. A serial
// console answers in order, so an answer never overtakes a late one.
TEST(ConsoleSim, LateAndRepeatedAnswersKeepTheirOrder) {
    struct Case {
        const char* fault;
        std::vector<std::int64_t> arrivals;  // of the answers to two status queries 1000 ms apart
    };
    const Case cases[] = {
        {"delay 1300 1", {1300, 1302}},  // the first late, the second behind it on the line
        {"delay 300", {300, 1300}},
        {"repeat 1 30", {20, 50, 1020}},
        {"repeat 1", {20, 20, 1020}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Rig rig;
        std::vector<std::int64_t> at;
        // A console of its own on the rig's loop, because the rig's callback keeps the text of an
        // answer but not its time.
        Console console(rig.loop, ConsoleConfig::treadmill(), [&](std::string) { at.push_back(rig.loop.nowMs()); });
        sim::StreamFaults stream;
        // An empty result means that the fault was accepted; otherwise it holds the error text.
        ASSERT_EQ(sim::applyFault(c.fault, console, stream), std::nullopt);
        console.receive("A191000000");
        // Moves to exactly 1000 ms, when the second query is sent. In the first case the answer to
        // the first one is still pending at that point.
        rig.loop.advance(1000);
        console.receive("A191000000");
        rig.loop.advance(2000);
        EXPECT_EQ(at, c.arrivals);
    }
}

// On virtual time an answer at once would keep the loop at one moment for good.
TEST(ConsoleSim, AnAnswerDelayOfNothingIsRefused) {
    Rig rig;
    sim::StreamFaults stream;
    for (const char* fault : {"delay 0", "delay 0 3"}) {
        SCOPED_TRACE(fault);
        const auto error = sim::applyFault(fault, rig.console, stream);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, "delay MS needs at least 1 ms");
    }
    // The refused fault must leave the configured delay as it was.
    EXPECT_EQ(rig.ask("A191000000"), "A1AA010000") << "the console answers as before";
}

}  // namespace
