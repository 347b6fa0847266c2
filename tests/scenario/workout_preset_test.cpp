// A preset program against the console simulator, as a user runs it: the start sequence that hands
// the program to the console, the segments followed on the console's remaining time, the shifts of
// the running program within its bounds, the end, and what is stored.

#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/profiles.h"
#include "plugins/tools.h"
#include "workout_rig.h"

namespace {

using Frames = std::vector<std::string>;

// Drives the preset screen in simulated time and reads its widgets back by name. Opening a program
// puts its data into the app state and then enters the scene, so choices of level and duration
// come after opening and before the start. Time reaches the screen by two routes: the simulator
// answers the app's polling as the loop advances, or a test hands a time frame straight to the
// app's hook and skips the console. Programs are cut into 20 equal segments with one bar each, and
// many expectations follow from that division. Each test builds its own rig, so no state passes
// between them.
struct PresetRig : WorkoutRig {
    explicit PresetRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill(), int isMetric = 1)
        : WorkoutRig(std::move(console), isMetric) {}

    // Opens a preset program as the chooser or the calendar does.
    void open(int id, int calendarRunTime = 0) {
        // The program and run time must be in the state before the scene is entered, because the
        // screen is built from them. The last step lets a simulated second pass so that the scene
        // stands when the caller goes on. A calendarRunTime of 0 leaves the program's own
        // duration; other values are seconds.
        state().programData = ProgramData{profiles::nameKey(state().device, id), id};
        state().calendarRunTime = calendarRunTime;
        app().hooks.refreshBtnConnect = [] {};
        app().ui.gotoScene("scene.normalProgram");
        advance(1000);
    }
    engine::Widgets& widgets() { return app().stage.widgets(); }
    // A missing bar gives -1, which no drawn fill can equal, so a bar that was not built is told
    // apart from an empty one at 0.
    double bar(const std::string& name) {
        const auto* b = widgets().get<engine::ProgressBar>(name);
        return b ? b->value() : -1;
    }
    // Index 0 holds bar 1, so bar n is found at n - 1; the vector has 20 entries even when the
    // channel does not exist, all of them -1 then.
    std::vector<double> bars(const std::string& channel) {
        std::vector<double> out;
        for (int i = 1; i <= 20; ++i) out.push_back(bar(channel + std::to_string(i)));
        return out;
    }
    double slider(const std::string& name) {
        const auto* s = widgets().get<engine::Slider>(name);
        return s ? s->value() : -1;
    }
    int selected(const std::string& name) {
        const auto* b = widgets().get<engine::IconBar>(name);
        return b ? b->selected() : -1;
    }
    // The console's time answer for what remains.
    void remaining(int seconds) {
        // Hours, minutes and seconds go out as one hex byte each: 1710 s is 0 h 28 min 30 s and
        // gives A1AA001C1E. The frame goes directly to the hook, so these tests need neither a
        // started workout nor polling.
        const std::string frame = "A1AA" + hex(seconds / 3600) + hex(seconds % 3600 / 60) + hex(seconds % 60);
        app().hooks.readTime(tools::toArray(frame));
    }
    // The console reports what is left, so elapsed time is turned round first: 90 s into 1800 s is
    // sent as 1710 s remaining.
    void elapsed(int seconds, int total) { remaining(total - seconds); }
    static std::string hex(int v) {
        // The leading zero and the cut to the last two characters keep each field one byte wide: 5
        // becomes 05, while 01E is cut to 1E. Values above 255 would lose their upper digits.
        const std::string h = "0" + tools::int2hex(v);
        return h.substr(h.size() - 2);
    }
    // Opens the slider panel, as a touch on the background does.
    void openPanel() { app().stage.fingerTap(20, 200); }
    // Strips the spaces from a readout, so that expectations can be written as plain figures.
    std::string plain(const std::string& name) {
        std::string t = text(name);
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    }
};

// Pins both the content and the spacing of the start frames. The fields can be followed from the
// cases: 61 carries the program id plus one (id 11 gives 0C), 67 the level, and 62 the duration in
// seconds, so 0960 is 2400 s or 40 minutes and 0708 is 1800 s. An untouched level selector sends
// level 1. The E9 and E4 frames change with the unit setting.
TEST(WorkoutPreset, StartSequenceWithItsDelays) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        int isMetric;
        int id;
        int levelType, level;  // chosen on the start panel; 0 leaves the selector alone
        Frames expected;
    };
    const Case cases[] = {
        {"treadmill speed program",
         sim::ConsoleConfig::treadmill(),
         1,
         0,
         0,
         0,
         {"E200000000", "E9AA000000", "A181000000", "EC00000000", "6101000001", "A191000000", "6602000001",
          "6701000001", "6209600001", "E400460001", "E623000001", "E100000000"}},
        {"treadmill incline program, level 3, imperial",
         sim::ConsoleConfig::treadmill(),
         2,
         16,
         2,
         3,
         {"E200000000", "E9FF000000", "A181000000", "EC00000000", "6111000001", "A191000000", "6601000001",
          "6703000001", "6207080001", "E4009A0001", "E623000001", "E100000000"}},
        {"bike, level 2",
         sim::ConsoleConfig::bike(),
         1,
         11,
         0,
         2,
         {"E200000000", "E9AA000000", "A181000000", "EC00000000", "610C000001", "A191000000", "6601000001",
          "6702000001", "6204B00001", "E400460001", "E623000001", "E100000000"}},
        {"elliptical incline program is still type 01",
         sim::ConsoleConfig::elliptical(),
         1,
         3,
         2,
         0,
         {"E200000000", "E9AA000000", "A181000000", "EC00000000", "6104000001", "A191000000", "6601000001",
          "6701000001", "6209600001", "E400460001", "E623000001", "E100000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresetRig rig(c.console, c.isMetric);
        rig.open(c.id);
        if (c.levelType) {
            ASSERT_TRUE(rig.widgets().choose("levelTypeBar", c.levelType));
        }
        if (c.level) {
            ASSERT_TRUE(rig.widgets().choose("levelValueBar", c.level));
        }
        // Taken after the selectors were used, so that only what the tap on start causes is
        // compared.
        const auto mark = rig.mark();
        rig.tap("startBtn");
        EXPECT_TRUE(rig.state().isStart) << "set before the first frame leaves";
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // The first frame is due at once and the others 150 ms apart. Checking the count after
            // each step catches two frames leaving together, which a comparison of the final list
            // alone would let through.
            rig.advance(i == 0 ? 1 : 150);
            EXPECT_EQ(rig.receivedFrom(mark).size(), i + 1)
                << "frame " << i + 1 << " at " << i * 150 << " ms";
        }
        EXPECT_EQ(rig.receivedFrom(mark), c.expected);
        // Long enough for the countdown to pass, after which the next frame must be a query, known
        // by its A1 prefix.
        rig.advance(4100);
        const auto after = rig.receivedFrom(mark);
        ASSERT_GT(after.size(), c.expected.size()) << "the console's acceptance starts the polling";
        EXPECT_EQ(after[c.expected.size()].substr(0, 2), "A1");
    }
}

// A resume is told from a first start by the paused state: program, level and duration are not
// sent again, and the single start frame waits 1500 ms instead of leaving at once.
TEST(WorkoutPreset, ResumeAndOfflineStarts) {
    PresetRig rig;
    rig.open(2);
    rig.startWorkout();
    rig.advance(2000);
    rig.tap("pauseBtn");
    rig.advance(3000);
    ASSERT_TRUE(rig.state().isPause);
    auto mark = rig.mark();
    rig.tap("startBtn");
    EXPECT_TRUE(rig.shown("counterGroup")) << "the countdown overlay waits with its 3";
    EXPECT_EQ(rig.text("counterText"), "3");
    // The two checks at 1499 and 1501 ms close in on the delay of 1500 ms from both sides.
    rig.advance(1499);
    EXPECT_EQ(rig.receivedFrom(mark), Frames{});
    rig.advance(2);
    EXPECT_EQ(rig.receivedFrom(mark), Frames{"E100000000"}) << "a resume sends the start alone";

    PresetRig offline;
    offline.open(2);
    // Only the app's own flag is cleared, after the scene is built, so the screen is complete and
    // the start handler alone has to notice that there is no console.
    offline.state().isConnected = false;
    mark = offline.mark();
    offline.tap("startBtn");
    offline.advance(5000);
    EXPECT_EQ(offline.receivedFrom(mark), Frames{}) << "no console: the countdown only";
    EXPECT_FALSE(offline.state().isStart);
}

// The device type decides which channels get bars and which selectors appear. The bike draws its
// level in the incline channel, and the unknown device has one channel and no selector at all.
TEST(WorkoutPreset, BuiltAtLevelOneWithTheProgramsBars) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        std::vector<std::string> channels;
        std::vector<std::string> absent;
        bool typeBar;
        int levels;
    };
    const Case cases[] = {
        {"treadmill",
         sim::ConsoleConfig::treadmill(),
         {"speedBar", "inclineBar"},
         {"resistanceBar"},
         true,
         3},
        {"bike", sim::ConsoleConfig::bike(), {"inclineBar"}, {"speedBar", "resistanceBar"}, false, 2},
        {"elliptical",
         sim::ConsoleConfig::elliptical(),
         {"resistanceBar", "inclineBar"},
         {"speedBar"},
         true,
         2},
        {"other", sim::ConsoleConfig::unknown(), {"resistanceBar"}, {"speedBar", "inclineBar"}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresetRig rig(c.console);
        rig.open(0);
        EXPECT_EQ(rig.text("title"), "LONG SLOW DIST-1");
        for (const auto& ch : c.channels)
            for (int i = 1; i <= 20; ++i)
                EXPECT_TRUE(rig.widgets().exists(ch + std::to_string(i))) << ch << i;
        for (const auto& ch : c.absent) EXPECT_FALSE(rig.widgets().exists(ch + "1")) << ch;
        EXPECT_EQ(rig.widgets().exists("levelTypeBar"), c.typeBar);
        // A console without a level selector yields a null pointer here, which counts as 0 levels,
        // so the same check covers the last case.
        const auto* levels = rig.widgets().get<engine::IconBar>("levelValueBar");
        EXPECT_EQ(levels ? static_cast<int>(levels->size()) : 0, c.levels);
        EXPECT_EQ(rig.text("minutesText"), "40");
        EXPECT_DOUBLE_EQ(rig.slider("SLIDER_TIME"), 40);
        EXPECT_TRUE(rig.shown("startBtn"));
        EXPECT_DOUBLE_EQ(rig.find("startBtn")->y(), rig.state().screenH * 0.7);
    }

    // The fill is the value over the channel's span; the set-points start at segment 1.
    PresetRig bike(sim::ConsoleConfig::bike());
    bike.open(11);
    const auto& s = bike.state();
    // Program 11 at level 1 is compared with row 22 of the table, which fits two rows for each
    // program on a two-level device: 11 * 2 + 0.
    const auto row = profiles::resistanceTable()[22];
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(bike.bar("inclineBar" + std::to_string(i + 1)), row[i] / (s.maxIncline - s.minIncline),
                    1e-9);
    EXPECT_DOUBLE_EQ(bike.slider("SLIDER_INCLINE"), row[0]);
    EXPECT_EQ(bike.text("cmdIncline"), "1");
}

// Before the start, level and type rebuild the bars and set-points; once started, the same touches
// must leave everything as it was, even while paused. The fill divides the value by the span
// without subtracting the minimum: with limits of 0.8 and 20 the span is 19.2, so 4.8 km/h fills
// 0.25 and 7.2 km/h fills 0.375.
TEST(WorkoutPreset, LevelsRedrawBeforeTheStartAndFreezeAfterIt) {
    PresetRig rig;
    rig.open(0);
    const auto& s = rig.state();
    const double speedSpan = s.maxSpeed - s.minSpeed;
    EXPECT_NEAR(rig.bar("speedBar5"), 4.8 / speedSpan, 1e-9) << "level 1: 3 mph is 4.8 km/h";
    ASSERT_TRUE(rig.widgets().choose("levelValueBar", 2));
    EXPECT_NEAR(rig.bar("speedBar5"), 7.2 / speedSpan, 1e-9);
    EXPECT_DOUBLE_EQ(rig.slider("SLIDER_SPEED"), 3.2) << "the set-point moves to segment 1";
    EXPECT_EQ(rig.text("cmdSpeed"), "3.2");
    // Switching the type keeps the chosen level, so this shows the incline program at level 2 and
    // the speed bars fall to 0.8 / 19.2, about 0.04.
    ASSERT_TRUE(rig.widgets().choose("levelTypeBar", 2));
    EXPECT_NEAR(rig.bar("inclineBar5"), 5 / s.maxIncline, 1e-9) << "level 2 incline program";
    EXPECT_NEAR(rig.bar("speedBar5"), s.minSpeed / speedSpan, 1e-9) << "at the console's lowest speed";
    // Back to the speed type first, so the duration is changed on the bars already known from
    // level 2.
    ASSERT_TRUE(rig.widgets().choose("levelTypeBar", 1));
    ASSERT_TRUE(rig.widgets().slide("SLIDER_TIME", 25));
    EXPECT_EQ(rig.text("minutesText"), "25");
    EXPECT_NEAR(rig.bar("speedBar5"), 7.2 / speedSpan, 1e-9) << "the duration leaves the bars";

    const auto mark = rig.mark();
    rig.startWorkout();
    const auto sent = rig.receivedFrom(mark);
    // 25 minutes are 1500 s, which is 05DC in hex, and the level frame must carry the 2 chosen
    // above. The frames are searched for, not compared by position, as the order is covered by the
    // start sequence test.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "6205DC0001"), sent.end()) << "25 minutes";
    EXPECT_NE(std::find(sent.begin(), sent.end(), "6702000001"), sent.end());
    // Pausing brings the selectors back within reach of a touch. The choices below therefore
    // succeed as touches, and it is the screen that must undo them.
    rig.tap("pauseBtn");
    rig.advance(3000);
    // The bars are compared exactly with this snapshot, so a redraw with other values would show
    // up even if the selectors jump back.
    const auto before = rig.bars("speedBar");
    ASSERT_TRUE(rig.widgets().choose("levelValueBar", 3));
    EXPECT_EQ(rig.selected("levelValueBar"), 2) << "the marker goes back";
    ASSERT_TRUE(rig.widgets().choose("levelTypeBar", 2));
    EXPECT_EQ(rig.selected("levelTypeBar"), 1);
    EXPECT_EQ(rig.bars("speedBar"), before);
    ASSERT_TRUE(rig.widgets().slide("SLIDER_TIME", 60));
    EXPECT_DOUBLE_EQ(rig.slider("SLIDER_TIME"), 25);
    EXPECT_EQ(rig.text("minutesText"), "25");
}

// The calendar hands over seconds: 1500 become 25 minutes on the screen and 05DC in the duration
// frame, while the program frame still carries id 12 plus one, 0D.
TEST(WorkoutPreset, TheCalendarsRunTimeReplacesTheDefault) {
    PresetRig rig;
    rig.open(12, 1500);
    EXPECT_EQ(rig.text("minutesText"), "25") << "not the program's 40";
    EXPECT_DOUBLE_EQ(rig.slider("SLIDER_TIME"), 25);
    const auto mark = rig.mark();
    rig.tap("startBtn");
    rig.advance(2000);
    const auto sent = rig.receivedFrom(mark);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "6205DC0001"), sent.end()) << testing::PrintToString(sent);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "610D000001"), sent.end());
}

TEST(WorkoutPreset, SegmentsFollowTheConsolesRemainingTime) {
    // Which bars a shift redraws tells which segment the screen is in.
    struct Case {
        int elapsed;
        int segment;
    };
    // The cases sit on both sides of the boundaries. 1800 s over 20 segments gives 90 s each: 89 /
    // 90 is still segment 1, 90 starts segment 2, and 1710 / 90 = 19 gives segment 20. At 1800 the
    // division would give 21, so the segment must be held at 20.
    const Case cases[] = {{1, 1}, {89, 1}, {90, 2}, {179, 2}, {1709, 19}, {1710, 20}, {1800, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE("elapsed " + std::to_string(c.elapsed));
        PresetRig rig;
        rig.open(2);  // 30 minutes
        rig.elapsed(c.elapsed, 1800);
        const auto before = rig.bars("speedBar");
        // The value is set on the widget itself because a touch would first need the slider panel
        // to be open. A shift redraws the bars from the running segment to the end and leaves
        // earlier ones alone, so the first changed bar reveals the segment.
        rig.widgets().get<engine::Slider>("SLIDER_SPEED")->setValue(rig.slider("SLIDER_SPEED") + 1);
        const auto after = rig.bars("speedBar");
        for (int i = 0; i < 20; ++i) EXPECT_EQ(after[i] != before[i], i + 1 >= c.segment) << "bar " << i + 1;
        EXPECT_DOUBLE_EQ(rig.state().time, c.elapsed);
    }

    PresetRig rig;
    rig.open(2);
    const double x0 = rig.find("progressLine")->x();
    EXPECT_DOUBLE_EQ(x0, rig.state().screenW * 0.17 + 29);
    rig.remaining(1800);
    EXPECT_EQ(rig.text("time"), "00:00:00") << "the first report of the whole duration changes nothing";
    rig.elapsed(900, 1800);
    // The line travels 360 over the whole run, so half of 1800 s moves it by 180, or 18 for each
    // segment.
    EXPECT_DOUBLE_EQ(rig.find("progressLine")->x(), x0 + 180);
    EXPECT_EQ(rig.plain("time"), "00:15:00") << "the time readout shows what remains";

    PresetRig longer;
    longer.open(2, 5400);
    // Written by hand because the helper splits off full hours and so cannot produce a minutes
    // byte of 3C, which is 60. It stands for 3600 s left of 5400, hence the 1800 s elapsed checked
    // below.
    longer.app().hooks.readTime(tools::toArray("A1AA003C00"));
    EXPECT_EQ(longer.plain("time"), "01:00:00") << "60 minutes carry into the hours";
    EXPECT_DOUBLE_EQ(longer.state().time, 1800);
}

// With 90-second segments, readings are held off while 3 s or less remain in the segment and
// accepted again at 4 s. Both sides of that limit are tried with the same speed and incline
// frames.
TEST(WorkoutPreset, ReadingsNearABoundaryChangeNothing) {
    PresetRig rig;
    rig.open(2);
    auto& h = rig.app().hooks;
    auto& s = rig.state();
    // Set by hand, as no polling has run here. The flags say that no slider change is waiting to
    // be pushed, so the readings are judged by the time to the boundary alone.
    s.isSyncedSpeed = s.isSyncedIncline = true;
    rig.elapsed(87, 1800);  // 3 s left in segment 1
    h.readSpeed(tools::toArray("A1AA050000"));
    EXPECT_EQ(rig.plain("speed"), "0.0") << "the readout keeps its value";
    EXPECT_DOUBLE_EQ(s.speed, 5) << "while speed takes the new one";
    h.readIncline(tools::toArray("A1AA040000"));
    EXPECT_DOUBLE_EQ(s.cmdIncline, 0);
    rig.elapsed(86, 1800);  // 4 s left
    h.readSpeed(tools::toArray("A1AA050000"));
    EXPECT_EQ(rig.plain("speed"), "5");
    h.readIncline(tools::toArray("A1AA010100"));
    EXPECT_DOUBLE_EQ(s.cmdIncline, 0) << "minus 1 is dropped in a preset program";
    h.readIncline(tools::toArray("A1AA040000"));
    EXPECT_DOUBLE_EQ(s.cmdIncline, 4);
    EXPECT_DOUBLE_EQ(rig.slider("SLIDER_INCLINE"), 4);
}

TEST(WorkoutPreset, ShiftsStayWithinTheBounds) {
    // Metric, program 0, level 2, console limits 0.8 to 20 km/h: bounds -2.4 and +12.8.
    PresetRig rig;
    // The limits are checked first because the bounds follow from them: the lowest value of the
    // program, 3.2, may drop by 2.4 to reach 0.8, and the highest, 7.2, may rise by 12.8 to reach
    // 20. One shift applies to all coming segments, so these bounds keep the whole rest of the
    // program within the console's range.
    ASSERT_DOUBLE_EQ(rig.state().minSpeed, 0.8);
    ASSERT_DOUBLE_EQ(rig.state().maxSpeed, 20);
    rig.open(0);
    ASSERT_TRUE(rig.widgets().choose("levelValueBar", 2));
    rig.startWorkout();
    rig.advance(2000);
    rig.openPanel();
    ASSERT_TRUE(rig.widgets().slide("SLIDER_SPEED", 18));
    EXPECT_DOUBLE_EQ(rig.slider("SLIDER_SPEED"), 16) << "segment 1 (3.2) goes up to 3.2 + 12.8";
    // The bounds are measured from the program's own value, not from the 16 just set; otherwise
    // this move would be counted from the wrong base.
    ASSERT_TRUE(rig.widgets().slide("SLIDER_SPEED", 0.8));
    EXPECT_NEAR(rig.slider("SLIDER_SPEED"), 0.8, 1e-9) << "and down to 3.2 - 2.4";

    // The downward shift of 2.4 is carried along, so segment 5 runs at 7.2 - 2.4 = 4.8 when the
    // next slide begins.
    rig.advance(480'000);  // segment 5 of 120-second segments: 7.2 km/h
    const double span = rig.state().maxSpeed - rig.state().minSpeed;
    // The panel has hidden itself during the long advance, and a slide is refused while it is
    // closed.
    rig.openPanel();
    const double ran = rig.bar("speedBar1");
    ASSERT_TRUE(rig.widgets().slide("SLIDER_SPEED", 4));
    EXPECT_NEAR(rig.slider("SLIDER_SPEED"), 4.8, 1e-9) << "pulled back to the lower bound";
    EXPECT_NEAR(rig.bar("speedBar5"), 4.8 / span, 1e-9);
    EXPECT_NEAR(rig.bar("speedBar20"), (3.2 - 2.4) / span, 1e-9);
    ASSERT_TRUE(rig.widgets().slide("SLIDER_SPEED", 20));
    EXPECT_DOUBLE_EQ(rig.slider("SLIDER_SPEED"), 20) << "the top is the console's limit";
    // 20 / 19.2 is slightly above 1, so the bar has to be cut at full.
    EXPECT_DOUBLE_EQ(rig.bar("speedBar5"), 1) << "full at the console's top";
    EXPECT_NEAR(rig.bar("speedBar20"), (3.2 + 12.8) / span, 1e-9);
    EXPECT_DOUBLE_EQ(rig.bar("speedBar1"), ran) << "bars already run keep their drawing";
    rig.advance(3000);
    EXPECT_NEAR(rig.console().speedSetPoint(), 20, 1e-9) << "the console follows the shifted set-point";
}

// The run lasts 1200 s, so segment 20 begins at 1140 s. Readings with time left count as well:
// 1190 and 1195 are the first two, three zeros make five, and the fourth zero is the sixth
// reading, which ends the workout.
TEST(WorkoutPreset, EndsAfterTheSixthZeroReading) {
    PresetRig rig;
    rig.open(1);              // 20 minutes
    rig.elapsed(1190, 1200);  // segment 20
    rig.elapsed(1195, 1200);
    for (int i = 0; i < 3; ++i) rig.remaining(0);
    EXPECT_FALSE(rig.state().isEnd) << "five readings in segment 20";
    EXPECT_EQ(rig.find("endText"), nullptr);
    rig.remaining(0);
    EXPECT_TRUE(rig.state().isEnd);
    ASSERT_TRUE(rig.shown("endText"));
    EXPECT_EQ(rig.text("endText"), "E N D");
    EXPECT_DOUBLE_EQ(rig.find("progressLine")->x(), rig.state().screenW * 0.17 + 29 + 360);
}

TEST(WorkoutPreset, ARunToItsEndIsStoredUnderItsName) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        const char* key;
    };
    const Case cases[] = {{"treadmill", sim::ConsoleConfig::treadmill(), "trea_10"},
                          {"bike", sim::ConsoleConfig::bike(), "pro_10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresetRig rig(c.console);
        rig.open(10);
        // Ten minutes replace the program's own duration, so the stored 600 s can only come from
        // the run as it was set.
        ASSERT_TRUE(rig.widgets().slide("SLIDER_TIME", 10));
        rig.startWorkout();
        const auto mark = rig.mark();
        rig.advance(600'000 - 4100);
        EXPECT_FALSE(rig.state().isEnd) << "not before the console's time is out";
        // Steps of 100 ms, at most 5 s in all, stop close to the moment of the end, so the waits
        // that follow are measured from there.
        for (int i = 0; i < 50 && !rig.state().isEnd; ++i) rig.advance(100);
        ASSERT_TRUE(rig.state().isEnd);
        EXPECT_TRUE(rig.shown("endText"));
        rig.advance(2500);
        const auto frames = rig.receivedFrom(mark);
        EXPECT_EQ(std::count(frames.begin(), frames.end(), "E200000000"), 1) << "one end frame";
        EXPECT_EQ(frames.back(), "E200000000") << "and nothing polled after it";
        EXPECT_TRUE(rig.shown("endText")) << "the end stays a moment";

        // Then the run is left as by back, to its summary; leaving the summary goes back.
        rig.advance(2500);
        EXPECT_EQ(rig.app().composer.currentKey(), "scene.workoutPage");
        // A mark is a position in the simulator's log, so adding the number of frames already read
        // skips the end frame and leaves only what the leaving sends.
        EXPECT_EQ(rig.receivedFrom(mark + frames.size()),
                  (std::vector<std::string>{"E000000000", "E200000000"}))
            << "the stop frames every leaving sends, and no poll";
        rig.tap("backBtn");
        rig.advance(2000);
        EXPECT_EQ(rig.app().composer.currentKey(), "scene.menu") << "where the run was opened from";
        const auto rows = rig.history();
        // Exactly one row: the end of the run and the leaving after it must not both store the
        // workout.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].programeName, c.key);
        EXPECT_EQ(rows[0].time, "600") << "its real duration";
        for (const char* w :
             {"speedBar1", "inclineBar20", "levelValueBar", "levelTypeBar", "SLIDER_TIME", "SLIDER_SPEED"})
            EXPECT_FALSE(rig.widgets().exists(w)) << w << " goes with the screen";
    }
}

// Incline rows above the elliptical's top incline (15) are run at it: the set-point starts at segment
// 1's value, the shift bounds stay the right way up, and the console is never pushed to 0.
TEST(WorkoutPreset, RowsBeyondTheConsolesLimitsAreHeldToThem) {
    for (int id = 0; id < profiles::kPrograms; ++id) {
        SCOPED_TRACE(id);
        PresetRig rig(sim::ConsoleConfig::elliptical());
        ASSERT_DOUBLE_EQ(rig.state().maxIncline, 15);
        rig.open(id);
        ASSERT_TRUE(rig.widgets().choose("levelTypeBar", 2));
        ASSERT_TRUE(rig.widgets().choose("levelValueBar", 2));
        // The same table lookup with the same choices gives the values to expect, before the
        // console's limits are applied.
        profiles::Profiles expected;
        profiles::lookup(expected, {.device = "DEV_Elliptical",
                                    .id = id,
                                    .level = 2,
                                    .levelType = 2,
                                    .metric = true,
                                    .minSpeed = rig.state().minSpeed,
                                    .minResistance = rig.state().minResistance});
        // A first value of 18, for example, is held to 15. Left at 18, the room upwards would be
        // 15 - 18 = -3, and a slide to the top would pull the set-point down.
        const double first = std::min(expected.incline[0], 15.0);
        EXPECT_DOUBLE_EQ(rig.slider("SLIDER_INCLINE"), first);
        EXPECT_EQ(rig.plain("cmdIncline"), tools::numText(first));
        for (double fill : rig.bars("inclineBar")) EXPECT_LE(fill, 1.0) << "a bar within the console's range";
        const auto mark = rig.mark();
        rig.startWorkout();
        rig.advance(3000);
        rig.openPanel();
        ASSERT_TRUE(rig.widgets().slide("SLIDER_INCLINE", 15));
        EXPECT_GE(rig.slider("SLIDER_INCLINE"), first)
            << "the bounds let the set-point up, not below segment 1";
        const auto sent = rig.receivedFrom(mark);
        // Where segment 1 itself asks for 0, a push of D200000000 is correct, so the check applies
        // only to programs that start above it.
        if (first > 0) {
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "D200000000"), 0) << "never pushed to 0";
        }
    }
}

}  // namespace
