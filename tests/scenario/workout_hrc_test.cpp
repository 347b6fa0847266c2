// The heart-rate zone programs against the console simulator: the start sequence with its band, the
// overlay's choices before and after the start, the untouched set-points, and a run whose pulse the
// console keeps inside the band.

#include <gtest/gtest.h>

#include <algorithm>

#include "workout_rig.h"

namespace {

using Frames = std::vector<std::string>;

// Readouts such as "aveHRC", "heart" and "time" are passed through this before they are compared
// or parsed. std::stoi stops at the first space, so "1 1 1" would parse as 1 instead of 111.
std::string plain(std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t;
}

// The base rig is built first, then the age is set, and only then does a test call open(). The
// order matters because the default target is computed from the age.
struct HrcRig : WorkoutRig {
    explicit HrcRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill(), int age = 35)
        : WorkoutRig(std::move(console)) {
        setAge(age);
    }
    // The id 7 passed here is neither 20 nor 21, the two ids these programs end up with, so a test
    // that finds one of those knows the screen replaced it.
    void open(const std::string& name) { openProgram("scene.hrcProgram", name, 7); }
    engine::Widgets& widgets() { return app().stage.widgets(); }
    // A missing slider gives -1, which lies outside every range used here, so the caller's
    // comparison fails instead of a null pointer being followed.
    double slider(const char* name) {
        auto* s = widgets().get<engine::Slider>(name);
        return s ? s->value() : -1;
    }
    // The start pressed, and every frame of the start sequence sent.
    Frames start() {
        // The mark is taken before the tap so that frames sent at the press itself are in the
        // returned list. Frames sent after the 1960 ms below are not.
        const auto at = mark();
        tap("startBtn");
        advance(1960);
        return receivedFrom(at);
    }
};

TEST(WorkoutHrc, StartSequenceCarriesProgramTypeDurationUserAndBand) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        int age;
        const char* program;
        Frames expected;
    };
    // The numbers in the frames are hexadecimal. 6114 and 6115 carry the program id (20 or 21),
    // 6204B0 the duration (0x04B0 = 1200 s = 20 minutes) and E623 or E624 the age (35 or 36).
    // Frame 65 carries the upper limit, then the lower: at age 35 the interval program sends 83
    // 6F, 131 and 111, while the constant one sends 6F twice. Fractions are dropped: at age 36,
    // 110.4 goes out as 6E, 110.
    const Case cases[] = {
        {"treadmill constant, age 35",
         sim::ConsoleConfig::treadmill(),
         35,
         "trea_hrc_constant",
         {"E200000000", "E9AA000000", "A181000000", "EC00000000", "6114000001", "A191000000", "6602000001",
          "6204B00001", "E400460001", "E623000001", "656F6F0101", "E100000000", "A182000000", "A183000000"}},
        {"treadmill interval, age 35",
         sim::ConsoleConfig::treadmill(),
         35,
         "trea_hrc_interval",
         {"E200000000", "E9AA000000", "A181000000", "EC00000000", "6115000001", "A191000000", "6602000001",
          "6204B00001", "E400460001", "E623000001", "65836F0101", "E100000000", "A182000000", "A183000000"}},
        {"bike interval, age 36: one query at the end",
         sim::ConsoleConfig::bike(),
         36,
         "pro_hrc_interval",
         {"E200000000", "E9AA000000", "A181000000", "EC00000000", "6115000001", "A191000000", "6601000001",
          "6204B00001", "E400460001", "E624000001", "65826E0101", "E100000000", "A183000000"}},
        {"elliptical constant, age 36",
         sim::ConsoleConfig::elliptical(),
         36,
         "pro_hrc_constant",
         {"E200000000", "E9AA000000", "A181000000", "EC00000000", "6114000001", "A191000000", "6601000001",
          "6204B00001", "E400460001", "E624000001", "656E6E0101", "E100000000", "A183000000", "A18C000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HrcRig rig(c.console, c.age);
        rig.open(c.program);
        // The whole list is compared, so a frame that is extra, missing or out of order fails the
        // case.
        EXPECT_EQ(rig.start(), c.expected);
        EXPECT_TRUE(rig.state().isStart);
        rig.advance(60'000);
        EXPECT_TRUE(rig.console().heartProgramRunning()) << "the console runs the program it was sent";
    }
}

TEST(WorkoutHrc, VariantByNameKeyWithTargetTextAndSliderRange) {
    struct Case {
        const char* name;
        int age;
        int id;
        const char* target;
        double min, max;
    };
    // The name key alone picks the variant, since all five cases run on a treadmill console, the
    // "pro_" names included. "trea_hrc_thr" gets the interval variant. A constant program shows a
    // single target, an interval one a band 20 wide.
    const Case cases[] = {
        {"trea_hrc_constant", 35, 20, "111", 80, 180},
        {"trea_hrc_interval", 35, 21, "111-131", 50, 160},
        {"pro_hrc_constant", 36, 20, "110.4", 80, 180},
        {"pro_hrc_interval", 36, 21, "110.4-130.4", 50, 160},
        {"trea_hrc_thr", 35, 21, "111-131", 50, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HrcRig rig(sim::ConsoleConfig::treadmill(), c.age);
        rig.open(c.name);
        EXPECT_EQ(rig.state().programData->id, c.id) << "the screen sets the id whatever the chooser passed";
        EXPECT_EQ(rig.text("targetText"), c.target);
        auto* thr = rig.widgets().get<engine::Slider>("SLIDER_THR");
        // ASSERT_NE returns from the whole test, so a missing slider also skips the remaining
        // cases; going on would dereference null.
        ASSERT_NE(thr, nullptr);
        EXPECT_EQ(thr->min(), c.min);
        EXPECT_EQ(thr->max(), c.max);
        // The 220.0 keeps the arithmetic in floating point: age 36 gives 184.0 * 60 / 100 = 110.4,
        // where integers would give 110.
        EXPECT_DOUBLE_EQ(thr->value(), (220.0 - c.age) * 60 / 100);
        // If the string table has no entry for the name, the title is expected to be the key
        // itself.
        EXPECT_EQ(rig.text("title"), rig.app().strings.str(c.name).value_or(c.name));
        EXPECT_TRUE(rig.shown("heartBG")) << "the heart chart is shown from the start";
        EXPECT_FALSE(rig.shown("heartButton")) << "its toggle is hidden";
        EXPECT_EQ(rig.text("minutesText"), "20");
    }
}

TEST(WorkoutHrc, ChoicesBeforeTheStartReachTheConsole) {
    HrcRig rig;
    rig.open("trea_hrc_interval");
    // The slider sets the lower limit and the upper one follows 20 above it, so 120 reads
    // "120-140".
    ASSERT_TRUE(rig.widgets().slide("SLIDER_THR", 120));
    EXPECT_EQ(rig.text("targetText"), "120-140");
    EXPECT_EQ(plain(rig.text("aveHRC")), "111") << "the average readout keeps the target the screen was built with";
    ASSERT_TRUE(rig.widgets().choose("levelTypeBar", 2));
    ASSERT_TRUE(rig.widgets().slide("SLIDER_TIME", 40));
    EXPECT_EQ(rig.text("minutesText"), "40");
    const Frames sent = rig.start();
    // The checks below index into the list, up to sent[10], so its length has to be settled first.
    ASSERT_EQ(sent.size(), 14u);
    EXPECT_EQ(sent[6], "6601000001") << "incline program";
    // 40 minutes are 2400 seconds, 0x0960.
    EXPECT_EQ(sent[7], "6209600001") << "40 minutes";
    // The upper limit comes first: 0x8C is 140, 0x78 is 120.
    EXPECT_EQ(sent[10], "658C780101") << "band 120 to 140";
}

TEST(WorkoutHrc, ChoicesAfterTheStartAreRefused) {
    HrcRig rig;
    rig.open("trea_hrc_interval");
    rig.start();
    rig.advance(5000);
    // The results of these three calls are left unchecked on purpose of the test's question:
    // refusal is judged by the widgets and texts still holding their earlier values.
    rig.widgets().slide("SLIDER_THR", 150);
    rig.widgets().slide("SLIDER_TIME", 60);
    rig.widgets().choose("levelTypeBar", 2);
    EXPECT_DOUBLE_EQ(rig.slider("SLIDER_THR"), 111);
    EXPECT_EQ(rig.slider("SLIDER_TIME"), 20);
    EXPECT_EQ(rig.widgets().get<engine::IconBar>("levelTypeBar")->selected(), 1);
    EXPECT_EQ(rig.text("targetText"), "111-131");
    EXPECT_EQ(rig.text("minutesText"), "20");
}

TEST(WorkoutHrc, NoSetPointIsPushedUntilTheUserMovesASlider) {
    HrcRig rig;
    rig.open("trea_hrc_interval");
    // Marked before the start, so a set-point slipped into the start sequence would be counted
    // too.
    const auto at = rig.mark();
    rig.start();
    rig.advance(30'000);
    const Frames sent = rig.receivedFrom(at);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& f) { return f[0] == 'D'; }), 0)
        << testing::PrintToString(sent);
    // A second mark separates the frames that follow the slider move from those of the untouched
    // run.
    const auto moved = rig.mark();
    rig.app().stage.fingerTap(20, 200);
    ASSERT_TRUE(rig.widgets().slide("SLIDER_SPEED", 5));
    rig.advance(2000);
    const Frames after = rig.receivedFrom(moved);
    // Exactly one frame is expected: a repeat within the two seconds fails as surely as none.
    EXPECT_EQ(std::count(after.begin(), after.end(), "D005000000"), 1) << testing::PrintToString(after);
}

TEST(WorkoutHrc, ResumeSendsOnlyTheStartFrame) {
    HrcRig rig;
    rig.open("trea_hrc_constant");
    rig.start();
    rig.advance(10'000);
    rig.tap("pauseBtn");
    rig.advance(3000);
    ASSERT_TRUE(rig.shown("pauseGroup"));
    // Marked after the pause has settled, so frames sent by pausing do not count as part of the
    // resume.
    const auto at = rig.mark();
    rig.tap("startBtn");
    EXPECT_TRUE(rig.shown("counterGroup"));
    EXPECT_EQ(rig.text("counterText"), "3");
    // The two advances bracket the start frame: nothing may arrive in the first 1490 ms, and the
    // frame must be there at 1510 ms.
    rig.advance(1490);
    EXPECT_TRUE(rig.receivedFrom(at).empty());
    rig.advance(20);
    EXPECT_EQ(rig.receivedFrom(at), Frames{"E100000000"});
    rig.advance(6000);
    EXPECT_FALSE(rig.state().isPause);
    EXPECT_FALSE(rig.shown("counterGroup"));
}

// Uses the plain SimRig and does by hand what open() does elsewhere: the program data has to be in
// the state before the scene is entered.
TEST(WorkoutHrc, OfflineStartRunsTheCountdownOnly) {
    SimRig sim;
    sim.start();
    sim.app.state.programData = ProgramData{"trea_hrc_interval", 21};
    sim.app.ui.gotoScene("scene.hrcProgram");
    sim.loop.advance(1000);
    // The alert has to be answered before the start button is tapped; this assertion also proves
    // that it came up.
    ASSERT_TRUE(sim.app.stage.widgets().pressButton("NOBT_ALERT", 1));
    sim.loop.advance(600);
    const auto* start = sim.app.stage.find("startBtn");
    ASSERT_NE(start, nullptr);
    sim.app.stage.fingerTap(start->x(), start->y());
    EXPECT_EQ(sim.app.stage.find("counterText")->state().text, "3");
    // Five seconds is well past the 1960 ms in which a connected start sends its whole sequence.
    sim.loop.advance(5000);
    EXPECT_TRUE(sim.received().empty());
    EXPECT_FALSE(sim.app.state.isStart);
}

// The console steers its own set-point until the pulse stays in the band; the app follows it.
TEST(WorkoutHrc, SimulatedRunSettlesInsideTheBand) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        const char* program;
        int lower, upper;
    };
    // All cases use the default age 35, target 111. The interval programs must stay within 111 to
    // 131, the constant one within 5 either side: 106 to 116.
    const Case cases[] = {
        {"treadmill, speed", sim::ConsoleConfig::treadmill(), "trea_hrc_interval", 111, 131},
        {"bike, resistance", sim::ConsoleConfig::bike(), "pro_hrc_interval", 111, 131},
        {"elliptical, constant", sim::ConsoleConfig::elliptical(), "pro_hrc_constant", 106, 116},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HrcRig rig(c.console);
        rig.open(c.program);
        rig.start();
        // Seven minutes are allowed for settling. The loop then samples every 6 s from 426 s to
        // 540 s, well inside the default 20 minutes, so the program is still running.
        rig.advance(7 * 60'000);
        for (int i = 1; i <= 20; ++i) {
            rig.advance(6000);
            const int hr = rig.console().readings().heartRate;
            EXPECT_GE(hr, c.lower) << "after " << 7 * 60 + 6 * i << " s";
            EXPECT_LE(hr, c.upper) << "after " << 7 * 60 + 6 * i << " s";
        }
        const int shown = std::stoi(plain(rig.text("heart")));
        EXPECT_GE(shown, c.lower);
        EXPECT_LE(shown, c.upper);
        EXPECT_GT(rig.app().play.heartPoints(), 0u) << "the heart chart draws the pulse";
    }
}

TEST(WorkoutHrc, AppFollowsTheSpeedTheConsoleChose) {
    HrcRig rig;
    rig.open("trea_hrc_interval");
    rig.start();
    rig.advance(5 * 60'000);
    const double belt = rig.console().speedSetPoint();
    EXPECT_GT(belt, 5) << "the console sped up to raise the pulse";
    rig.advance(1000);
    // The set-point is read afresh rather than taken from belt, because the console may have
    // changed it during the last second.
    EXPECT_NEAR(rig.slider("SLIDER_SPEED"), rig.console().speedSetPoint(), 0.51);
    EXPECT_EQ(rig.text("cmdSpeed"), plain(rig.text("speed")));
}

}  // namespace

namespace {

// Reaches the screen through the chooser's tab and row instead of open(), so the way in and the
// way back are covered as well.
TEST(WorkoutHrc, EnteredFromTheChooser) {
    HrcRig rig;
    rig.app().ui.gotoScene("scene.program");
    rig.advance(1000);
    ASSERT_TRUE(rig.widgets().choose("tabBar", 4));
    rig.tap("trea_hrc_constant");
    rig.advance(1500);
    ASSERT_EQ(rig.app().composer.currentKey(), "scene.hrcProgram");
    EXPECT_EQ(rig.text("title"), "Havrel Constant");
    EXPECT_EQ(rig.text("targetText"), "111");
    EXPECT_EQ(rig.state().programData->id, 20);
    rig.tap("backBtn");
    rig.advance(1500);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.program");
}


// The console counts the program's duration down: the workout stores the time done, and the readout
// shows what the console shows, as on the preset-program screen.
TEST(WorkoutHrc, TheTimeDoneIsStoredAndTheRemainingTimeShown) {
    struct Case {
        const char* name;
        std::int64_t leaveAfterMs;  // from the start press
    };
    // The second case allows 5 s beyond the 10 minutes because the time runs from the press, and
    // the start sequence comes before the program.
    const Case cases[] = {
        {"left after 35 s", 35'000},
        {"run to its end", 10 * 60'000 + 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HrcRig rig;
        rig.open("trea_hrc_constant");
        ASSERT_TRUE(rig.widgets().slide("SLIDER_TIME", 10));
        rig.tap("startBtn");
        rig.advance(c.leaveAfterMs);
        // The readout and the console's clock are read with no advance between them, so they
        // describe the same moment.
        const std::string shown = plain(rig.text("time"));
        const int remaining = rig.console().readings().timeSeconds;
        // 600 is the 10 minutes set on the slider: with 570 s remaining, 30 s are done.
        EXPECT_NEAR(rig.state().time, 600 - remaining, 1.0) << "the time done";
        // The substr calls below rely on the eight characters of HH:MM:SS. "00:09:30" gives 0 +
        // 540 + 30 = 570.
        ASSERT_EQ(shown.size(), 8u) << shown;
        const int shownSeconds = std::stoi(shown.substr(0, 2)) * 3600 + std::stoi(shown.substr(3, 2)) * 60 +
                                 std::stoi(shown.substr(6, 2));
        EXPECT_NEAR(shownSeconds, remaining, 1) << "the console's remaining time shown: " << shown;
        rig.tap("backBtn");
        rig.advance(2000);
        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), 1u) << "the workout is stored";
        EXPECT_NEAR(std::stod(rows[0].time), 600 - remaining, 1.0);
    }
}


// A default target outside the target slider's range is held to it: the slider, the target text,
// "average HR" and the band sent are one value.
TEST(WorkoutHrc, ADefaultTargetOutsideTheSliderIsHeldToIt) {
    struct Case {
        const char* program;
        int age;
        double target;
        const char *text, *average, *band;
    };
    // Age 120 gives (220 - 120) * 60 / 100 = 60. The constant slider starts at 80, so 80 (0x50) is
    // sent as both limits; the interval slider starts at 50, so 60 stands and the band is 0x50,
    // 0x3C: 80 down to 60.
    const Case cases[] = {
        {"trea_hrc_constant", 120, 80, "80", "80", "6550500101"},     // 60 by the age, below 80
        {"trea_hrc_interval", 120, 60, "60-80", "60", "65503C0101"},  // inside 50 to 160: as computed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        HrcRig rig(sim::ConsoleConfig::treadmill(), c.age);
        rig.open(c.program);
        EXPECT_DOUBLE_EQ(rig.slider("SLIDER_THR"), c.target);
        EXPECT_EQ(rig.text("targetText"), c.text);
        EXPECT_EQ(plain(rig.text("aveHRC")), c.average);
        const Frames sent = rig.start();
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.band), sent.end()) << "the band sent";
    }
}

}  // namespace
