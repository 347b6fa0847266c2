// The user programs against the console simulator: the editor's finger drawing, storing and loading
// per unit system, the run that pushes each segment's set-points, the end, and broken stored rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "scene/customProfile.h"
#include "workout_rig.h"

namespace {

using Frames = std::vector<std::string>;

// Goes through the app's own writer, so comparisons with stored rows follow its format: twenty
// zeros joined by commas.
std::string zeros() {
    return custom::createValuesStrToDB(custom::Profile{});
}

// A whole profile as text, segment i holding f(i).
template <class F>
std::string profileText(F f) {
    // Segments count from 1 as on screen, while the profile is indexed from 0, so f(1) lands in
    // p[0] and f(20) in p[19].
    custom::Profile p{};
    for (int i = 1; i <= 20; ++i) p[static_cast<std::size_t>(i - 1)] = f(i);
    return custom::createValuesStrToDB(p);
}

// Adds the editor's gestures and the custom table to the workout rig, so a test can draw, store,
// leave and come back in the steps a user would take.
struct CustomRig : WorkoutRig {
    using WorkoutRig::WorkoutRig;

    // User program num has the key num + 3, so program 1 is "trea_cus_4" on a treadmill and
    // "pro_cus_4" on any other device. The number is passed along as well, since it selects the
    // database row.
    void open(int num = 1) {
        const bool treadmill = state().device == "DEV_Treadmill";
        openProgram("scene.customProgram", (treadmill ? "trea_cus_" : "pro_cus_") + std::to_string(num + 3),
                    num);
    }
    double w() { return state().screenW; }
    double h() { return state().screenH; }
    // A finger over column k at height f of a band (bottom and height as fractions of the screen).
    void draw(int k, double f, double bottom, double height, engine::Phase phase = engine::Phase::Began) {
        // The columns start 32.4 beyond 17% of the width and are 18 wide; the 9 puts the finger in
        // the middle. Column 3 is thus touched at 32.4 + 36 + 9 = 77.4 past the 17%.
        const double x = w() * 0.17 + 32.4 + 18 * (k - 1) + 9;
        // y grows downwards, so a greater f lies higher. With f 0.5, bottom 0.67 and height 0.36
        // the finger is at 0.67 - 0.18 = 0.49 of the screen.
        const double y = h() * bottom - f * h() * height;
        app().stage.touch(x, y, phase);
        // Lifts the finger again so that no touch is left open for the next gesture. With Ended as
        // the phase, that single touch is the whole gesture.
        if (phase == engine::Phase::Began || phase == engine::Phase::Moved)
            app().stage.touch(x, y, engine::Phase::Ended);
    }
    // Null when this console's screen has no such bar; tests use that to tell a missing bar from
    // an empty one.
    engine::ProgressBar* bar(const std::string& name) {
        return app().stage.widgets().get<engine::ProgressBar>(name);
    }
    std::string barText(const std::string& name) {
        auto* b = bar(name);
        // A missing bar yields a text no value can equal, so the comparison fails with the bar's
        // name instead of crashing.
        return b ? b->valueText() : "<no " + name + ">";
    }
    void store() { tap("editorStartBtn"); }
    // Reads the copy of the unit system in force at the moment, so the same call gives another row
    // after setMetric.
    std::optional<Custom> row(int num = 1) { return app().db.getCustom(num, state().setting.isMetric); }
    void leave() {
        // The back button works only once the editor is gone, so tests call store() first. The
        // wait lets the change of scene finish.
        tap("backBtn");
        advance(1500);
    }
    // Sets the stored setting and the one in memory together; with only one changed, the app and
    // row() could look at different copies. 1 is metric and 2 imperial.
    void setMetric(int isMetric) {
        app().db.saveSetting(1, isMetric, 0);
        state().setting.isMetric = isMetric;
    }
};

TEST(WorkoutCustom, EditorOpensOverTheBarsOfAFreshProgram) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        std::vector<std::string> bars;
    };
    // The bars follow the type of console. The bike shows its level on the incline bar, and an
    // unknown console gets resistance only.
    const Case cases[] = {
        {"treadmill", sim::ConsoleConfig::treadmill(), {"speedBar", "inclineBar"}},
        {"bike", sim::ConsoleConfig::bike(), {"inclineBar"}},
        {"elliptical", sim::ConsoleConfig::elliptical(), {"resistanceBar", "inclineBar"}},
        {"unknown", sim::ConsoleConfig::unknown(), {"resistanceBar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomRig rig(c.console);
        rig.open();
        EXPECT_TRUE(rig.shown("editorCover"));
        EXPECT_TRUE(rig.shown("editorStartBtn"));
        EXPECT_FALSE(rig.shown("pauseGroup"));
        EXPECT_FALSE(rig.shown("counterGroup"));
        for (const std::string b : {"speedBar", "inclineBar", "resistanceBar"}) {
            const bool used = std::find(c.bars.begin(), c.bars.end(), b) != c.bars.end();
            for (int i = 1; i <= 20; ++i) {
                auto* bar = rig.bar(b + std::to_string(i));
                // Bars the console doesn't use must not exist at all, which is stricter than being
                // hidden. It is an assertion so that a wrong set of bars stops the test at the
                // first one.
                ASSERT_EQ(bar != nullptr, used) << b << i;
                if (bar) {
                    EXPECT_EQ(bar->value(), 0) << b << i;
                }
            }
        }
        // The editor takes the touch that would open the slider panel.
        rig.app().stage.fingerTap(20, rig.h() * 0.2);
        EXPECT_FALSE(rig.shown("controllerGroup"));
    }
}

TEST(WorkoutCustom, FingerDrawsValuesInEachBand) {
    // One stroke: the segment, the height f within a band, and the band's bottom and height as
    // fractions of the screen, then the values expected on the bars and in the set-point texts.
    struct Draw {
        const char* name;
        sim::ConsoleConfig console;
        int segment;
        double f, bottom, height;
        std::vector<std::pair<std::string, std::string>> bars;   // bar, value drawn
        std::vector<std::pair<std::string, std::string>> texts;  // set-point text, value
    };
    // A value is the lower limit plus f times the span: speed 0.8 + 0.5 * 19.2 = 10.4, incline 0.5
    // * 15 = 7.5 shown as 8, level 1 + 0.5 * 15 = 8.5 shown as 9. In the overlap, speed has f
    // 0.0417 and gives 1.6, while the same finger is at 0.958 of the incline band, 14.4 and so 14.
    const Draw draws[] = {
        {"treadmill speed, limits 0.8 to 20",
         sim::ConsoleConfig::treadmill(),
         3,
         0.5,
         0.67,
         0.36,
         {{"speedBar3", "10.4"}, {"inclineBar3", "0"}},
         {{"cmdSpeed", "10.4"}}},
        {"treadmill incline, limits 0 to 15",
         sim::ConsoleConfig::treadmill(),
         7,
         0.5,
         1.0,
         0.36,
         {{"inclineBar7", "8"}, {"speedBar7", "0"}},
         {{"cmdIncline", "8"}}},
        // 0.655 of the height lies in both of the treadmill's bands.
        {"treadmill overlap",
         sim::ConsoleConfig::treadmill(),
         5,
         (0.67 - 0.655) / 0.36,
         0.67,
         0.36,
         {{"speedBar5", "1.6"}, {"inclineBar5", "14"}},
         {}},
        {"bike level, limits 1 to 16",
         sim::ConsoleConfig::bike(),
         20,
         0.5,
         0.92,
         0.6,
         {{"inclineBar20", "9"}},
         {{"cmdIncline", "9"}}},
        {"elliptical resistance",
         sim::ConsoleConfig::elliptical(),
         2,
         0.5,
         0.67,
         0.36,
         {{"resistanceBar2", "9"}, {"inclineBar2", "0"}},
         {{"cmdResistance", "9"}}},
        // A console of unknown type reports its top level (16) as an elliptical does.
        {"unknown resistance",
         sim::ConsoleConfig::unknown(),
         10,
         0.25,
         0.92,
         0.6,
         {{"resistanceBar10", "5"}},
         {}},
    };
    for (const auto& d : draws) {
        SCOPED_TRACE(d.name);
        CustomRig rig(d.console);
        rig.open();
        rig.draw(d.segment, d.f, d.bottom, d.height);
        for (const auto& [bar, value] : d.bars) EXPECT_EQ(rig.barText(bar), value) << bar;
        for (const auto& [text, value] : d.texts) EXPECT_EQ(rig.text(text), value) << text;
        // The fill keeps the finger's exact height although the value is rounded: the incline bar
        // stays at 0.5 while its text says 8. The first bar listed must therefore be the one whose
        // band f is measured in.
        EXPECT_NEAR(rig.bar(d.bars[0].first)->value(), d.f, 1e-9) << "the bar shows the fill drawn";
    }
}

TEST(WorkoutCustom, OnlyBeganAndMovedDrawAndOnlyInsideTheColumns) {
    CustomRig rig;
    rig.open();
    // A Moved without a Began draws as well, so a finger sliding in from outside the columns
    // starts to draw as soon as it is over one.
    rig.draw(4, 0.5, 0.67, 0.36, engine::Phase::Moved);
    EXPECT_EQ(rig.barText("speedBar4"), "10.4");
    rig.draw(5, 0.5, 0.67, 0.36, engine::Phase::Ended);
    EXPECT_EQ(rig.barText("speedBar5"), "0");
    // The middle of the speed band, so in the next two touches only x can keep them from drawing.
    const double y = rig.h() * 0.49;
    rig.app().stage.touch(rig.w() * 0.17 + 32.4, y, engine::Phase::Began);   // the columns' left edge
    // Twenty columns of 18 end at 32.4 + 360 = 392.4, so this is a tenth of a unit outside.
    rig.app().stage.touch(rig.w() * 0.17 + 392.5, y, engine::Phase::Moved);  // beyond their right edge
    rig.app().stage.touch(rig.w() * 0.17 + 100, rig.h() * 0.2, engine::Phase::Moved);  // above every band
    rig.app().stage.touch(rig.w() * 0.17 + 100, rig.h() * 0.2, engine::Phase::Ended);
    // Column 4 is left out because the first stroke drew it; every other speed bar must still be
    // untouched.
    for (int i = 1; i <= 20; ++i)
        if (i != 4) {
            EXPECT_EQ(rig.barText("speedBar" + std::to_string(i)), "0") << i;
        }
    EXPECT_EQ(rig.barText("inclineBar4"), "0");
}

TEST(WorkoutCustom, SegmentOneAlsoMovesTheSlider) {
    CustomRig rig;
    rig.open();
    // The first segment is what the workout starts with, so drawing it also sets the current
    // set-points. The two strokes hit the speed band and the incline band in turn, and neither
    // lies in their overlap.
    rig.draw(1, 0.5, 0.67, 0.36);
    rig.draw(1, 0.5, 1.0, 0.36);
    EXPECT_DOUBLE_EQ(rig.app().stage.widgets().get<engine::Slider>("SLIDER_SPEED")->value(), 10.4);
    EXPECT_DOUBLE_EQ(rig.app().stage.widgets().get<engine::Slider>("SLIDER_INCLINE")->value(), 8);
    EXPECT_DOUBLE_EQ(rig.state().speed, 10.4);
}

TEST(WorkoutCustom, StartIconStoresTheDrawingWhichComesBackOnTheNextVisit) {
    CustomRig rig;
    rig.open(2);
    rig.draw(3, 0.5, 0.67, 0.36);
    rig.draw(7, 0.5, 1.0, 0.36);
    // The row already exists with zeros before anything is stored, so reading it here is no
    // special case.
    EXPECT_EQ(rig.row(2)->Speeds, zeros()) << "nothing is stored while drawing";
    rig.store();
    EXPECT_FALSE(rig.shown("editorCover"));
    EXPECT_TRUE(rig.shown("pauseGroup"));
    // Only the drawn segment differs: 10.4 is the third number, and the incline's 8 below is the
    // seventh.
    EXPECT_EQ(rig.row(2)->Speeds, "0,0,10.4,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(rig.row(2)->Inclines, "0,0,0,0,0,0,8,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(rig.row(1)->Speeds, zeros()) << "the other user program is untouched";
    // Background touches reach the slider panel again.
    rig.app().stage.fingerTap(20, rig.h() * 0.2);
    EXPECT_FALSE(rig.shown("controllerGroup")) << "not while the start panel is up";
    rig.leave();
    rig.open(2);
    EXPECT_EQ(rig.barText("speedBar3"), "10.4");
    // After loading, the fill is worked out from the stored value, here over the span of the speed
    // limits, 20 - 0.8 = 19.2.
    EXPECT_NEAR(rig.bar("speedBar3")->value(), 10.4 / 19.2, 1e-9);
    EXPECT_EQ(rig.barText("inclineBar7"), "8");
    EXPECT_TRUE(rig.shown("editorCover")) << "every visit opens on the editor";
}

TEST(WorkoutCustom, StartIconWaitsForTheTouchLock) {
    CustomRig rig;
    // Enters the scene by hand and not through open(), so that the test alone decides how much
    // time has passed since the entry.
    rig.state().programData = ProgramData{"trea_cus_4", 1};
    rig.app().ui.gotoScene("scene.customProgram");
    rig.advance(900);
    rig.store();
    EXPECT_TRUE(rig.shown("editorCover")) << "the entry lock still holds";
    // Now 1100 ms after the entry. The lock has to end between 900 and 1100 ms, so changing its
    // length beyond that range breaks this test.
    rig.advance(200);
    rig.store();
    EXPECT_FALSE(rig.shown("editorCover"));
}

TEST(WorkoutCustom, EachUnitSystemHasItsOwnCopy) {
    CustomRig rig;
    rig.open();
    rig.draw(2, 0.5, 0.67, 0.36);
    rig.store();
    rig.leave();
    // Switches to imperial between two visits; the editor reads its copy when the scene opens.
    rig.setMetric(2);
    rig.open();
    EXPECT_EQ(rig.barText("speedBar2"), "0") << "the imperial copy";
    rig.store();  // the editor covers the back button
    // Storing the untouched imperial editor writes its zeros to that copy only, as the return to
    // metric shows below.
    EXPECT_EQ(rig.app().db.getCustom(1, 2)->Speeds, zeros());
    rig.leave();
    rig.setMetric(1);
    rig.open();
    EXPECT_EQ(rig.barText("speedBar2"), "10.4");
}

TEST(WorkoutCustom, TreadmillDrawingOpensOnABikeAsLevels) {
    // The process id keeps test runs side by side out of each other's directory, and removing it
    // first clears what an aborted run with the same id left behind.
    const std::string dir = testing::TempDir() + "custom_shared_" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    {
        // The inner blocks end the treadmill's rig before the bike's opens the same directory, so
        // the drawing can only arrive by way of the stored data.
        CustomRig rig(sim::ConsoleConfig::treadmill(), 1, dir);
        rig.open();
        rig.draw(6, 0.5, 1.0, 0.36);
        rig.store();
    }
    {
        CustomRig rig(sim::ConsoleConfig::bike(), 1, dir);
        rig.open();
        // The bike shows the column the treadmill stored as incline, so the drawn 8 comes back as
        // level 8.
        EXPECT_EQ(rig.barText("inclineBar6"), "8");
        EXPECT_NEAR(rig.bar("inclineBar6")->value(), 8.0 / 15, 1e-9) << "level 8 of the bike's 1 to 16";
    }
    std::filesystem::remove_all(dir);
}

TEST(WorkoutCustom, BrokenOrMissingRowsLoadAsZerosAndAreStoredWellFormed) {
    struct Case {
        const char* name;
        int num;
        std::string speeds;
    };
    // Cutting the first two characters, "0,", leaves 19 numbers. Program 3 has no row; its empty
    // speeds tell the loop below to write nothing beforehand.
    const Case cases[] = {
        {"19 numbers", 1, zeros().substr(2)},
        {"not numbers", 1, "fast,slow"},
        {"no row at all", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomRig rig;
        const std::string good = profileText([](int i) { return i; });
        // Two columns are broken, Speeds and Resistances, and Inclines is good: segment 5 holds 5.
        // One visit must still log a single line, not one for each column.
        if (!c.speeds.empty()) rig.app().db.saveCustom(c.num, 1, c.speeds, good, "junk");
        // Drops the lines logged so far, so that only those of the opening are counted.
        rig.sim.log.takeNew();
        rig.open(c.num);
        const auto lines = rig.sim.log.takeNew();
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("user program") != std::string::npos; }),
            1)
            << "logged once";
        EXPECT_EQ(rig.barText("speedBar5"), "0");
        if (!c.speeds.empty()) {
            EXPECT_EQ(rig.barText("inclineBar5"), "5") << "a good column still loads";
        }
        rig.draw(5, 0.5, 0.67, 0.36);
        rig.store();
        const auto row = rig.row(c.num);
        // For program 3 this shows that storing creates the row that was missing. It is asserted
        // because the checks below read through it.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Speeds, "0,0,0,0,10.4,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
        // The junk was replaced by twenty zeros although this treadmill has no resistance bar:
        // storing rewrites all three columns, not just those on screen.
        EXPECT_EQ(row->Resistances, zeros());
        EXPECT_TRUE(custom::parseProfile(row->Inclines));
    }
}

TEST(WorkoutCustom, SeveralRowsForOneProgramUseTheLast) {
    CustomRig rig;
    // A fresh database already has a row for this program, so this adds a second, later one; a 0
    // on the bar would mean the first was used.
    rig.app().db.insertCustom(1, 1, profileText([](int) { return 3; }), zeros(), zeros());
    rig.open();
    EXPECT_EQ(rig.barText("speedBar1"), "3");
}

// A stored program of distinct speeds and inclines, run for its whole 20 minutes on the simulator.
struct RunRig : CustomRig {
    RunRig() {
        // Speeds run from 1.5 to 11 in steps of 0.5 and inclines repeat 1 to 7 and 0, so
        // neighbouring segments always differ and each boundary must change something. Saved
        // before open(), which is when the profile is read.
        app().db.saveCustom(1, 1, profileText([](int i) { return 1 + 0.5 * i; }),
                            profileText([](int i) { return i % 8; }), zeros());
        open();
        // Closes the editor and brings up the start panel. The workout itself begins only with
        // startWorkout() in the test.
        store();
    }
};

TEST(WorkoutCustom, RunPushesEachSegmentAtItsBoundary) {
    RunRig rig;
    // Remembers where the frames stand before the start, so that those sent while opening and
    // storing are not counted.
    const auto at = rig.mark();
    rig.startWorkout();
    for (int k = 1; k <= 20; ++k) {
        // Ten seconds into segment k the console has the segment's set-points.
        rig.advance(k == 1 ? 10'000 : 60'000);
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(rig.console().speedSetPoint(), 1 + 0.5 * k);
        EXPECT_EQ(rig.console().incline(), k % 8);
    }
    const Frames sent = rig.receivedFrom(at);
    Frames pushes;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(pushes),
                 [](const std::string& f) { return f.rfind("D0", 0) == 0; });
    // One speed frame for each segment: fewer would mean a boundary missed, more that a set-point
    // was sent again within a segment.
    ASSERT_EQ(pushes.size(), 20u) << testing::PrintToString(pushes);
    // The speed is two hex bytes, whole units and hundredths: 01 32 is 1 and 50, so 1.5; 0B 00 in
    // the last one is 11.
    EXPECT_EQ(pushes[0], "D001320000") << "segment 1: 1.5 km/h";
    EXPECT_EQ(pushes[19], "D00B000000") << "segment 20: 11 km/h";
}

TEST(WorkoutCustom, RunEndsAfterItsDurationWithEndAndTheEndFrame) {
    RunRig rig;
    const auto at = rig.mark();
    rig.startWorkout();
    // Five seconds before the twenty minutes are over, so an early end would be caught here.
    rig.advance(1195'000);
    EXPECT_FALSE(rig.state().isEnd);
    EXPECT_EQ(rig.find("endText"), nullptr);
    // Goes on in steps of 100 ms, for ten seconds at most, and stops as soon as the end is seen.
    // The wait of 2500 ms below is then measured from the end to within one step.
    for (int i = 0; i < 100 && !rig.state().isEnd; ++i) rig.advance(100);
    EXPECT_TRUE(rig.state().isEnd);
    ASSERT_NE(rig.find("endText"), nullptr);
    EXPECT_EQ(rig.text("endText"), "E N D");
    EXPECT_FALSE(rig.shown("cmdSpeed")) << "no set-point after the end";
    EXPECT_EQ(rig.text("time"), "00:00:00");
    // The line has covered its whole way of 360, the width of the twenty columns.
    EXPECT_DOUBLE_EQ(rig.find("progressLine")->x(), rig.w() * 0.17 + 29 + 360);
    rig.advance(2500);
    EXPECT_TRUE(rig.shown("endText")) << "the end stays a moment";
    const Frames sent = rig.receivedFrom(at);
    // Exactly one end frame up to now; the one that leaving sends comes after this list was taken.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "E200000000"), 1);
    EXPECT_EQ(sent.back(), "E200000000") << "nothing is polled after the end frame";
    // Then the workout is left as by back: stored, its summary in the screen's place.
    rig.advance(2500);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.workoutPage");
    EXPECT_EQ(rig.history().size(), 1u);
    // Starts reading where the list above stopped, so only the frames of the leaving itself are
    // compared.
    EXPECT_EQ(rig.receivedFrom(at + sent.size()), (Frames{"E000000000", "E200000000"}))
        << "the stop frames every leaving sends, and no poll";
}

TEST(WorkoutCustom, TimeReadingsTrackTheSegmentAndEndAfterSixInTheLast) {
    CustomRig rig;
    rig.open();
    rig.store();
    // Hands a time reading to the app's hook as if the console had sent it, without starting a
    // run, so the test controls which readings arrive and how many. hex() gives two digits and
    // holds for 0 to 255.
    auto reading = [&](int h, int m, int s) {
        auto hex = [](int v) {
            const char* d = "0123456789ABCDEF";
            return std::string{d[v / 16], d[v % 16]};
        };
        rig.app().hooks.readTime({"A1", "AA", hex(h), hex(m), hex(s)});
    };
    reading(0, 0x3C, 0);  // minute byte 60: one hour, beyond the run
    EXPECT_FALSE(rig.state().isEnd) << "no readings in segment 20 yet";
    // 19 minutes are 1140 of 1200 seconds: the first moment of segment 20, with one minute left to
    // show.
    reading(0, 19, 0);
    EXPECT_EQ(rig.text("time"), "00:0 1:00");
    // The line moves 360 over 1200 seconds, so 1140 puts it at 342 from its start.
    EXPECT_DOUBLE_EQ(rig.find("progressLine")->x(), rig.w() * 0.17 + 29 + 1140 * 360 / 1200.0);
    // Together with 19:00 this makes five readings in the last segment, one short of what the end
    // needs.
    for (int i = 1; i <= 4; ++i) reading(0, 19, i);
    reading(0, 20, 0);
    EXPECT_FALSE(rig.state().isEnd) << "five readings in segment 20";
    // The sixth reading in segment 20. The full time that follows is the same reading as before,
    // and this time it ends the run.
    reading(0, 19, 59);
    reading(0, 20, 0);
    EXPECT_TRUE(rig.state().isEnd);
}

TEST(WorkoutCustom, SlidersMovedDuringTheRunAreNotStored) {
    RunRig rig;
    rig.startWorkout();
    // Segment 2 runs from 60 to 120 seconds, so the slider is moved well away from either
    // boundary.
    rig.advance(70'000);  // segment 2
    rig.app().stage.fingerTap(20, rig.h() * 0.2);
    // The tap before this opens the slider panel; the assertion stops the test if the slider could
    // not be moved.
    ASSERT_TRUE(rig.app().stage.widgets().slide("SLIDER_SPEED", 9));
    EXPECT_EQ(rig.barText("speedBar2"), "9") << "the running segment shows the new speed";
    // Gives the new set-point time to reach the console.
    rig.advance(3000);
    EXPECT_DOUBLE_EQ(rig.console().speedSetPoint(), 9);
    // Read before leaving, so the comparison below shows that leaving writes nothing back to the
    // program.
    const std::string stored = rig.row()->Speeds;
    rig.leave();
    EXPECT_EQ(rig.row()->Speeds, stored);
    rig.open();
    // The stored value of segment 2, 1 + 0.5 * 2, and not the 9 set during the run.
    EXPECT_EQ(rig.barText("speedBar2"), "2");
}

TEST(WorkoutCustom, ReadingsNearASegmentEndChangeNothingOnScreen) {
    RunRig rig;
    rig.startWorkout();
    rig.advance(20'000);
    // Sets the clock of the run by hand, so the reading falls just before the boundary without the
    // simulator's own readings in between.
    rig.state().time = 58;  // two seconds before segment 2
    const std::string shown = rig.text("speed");
    rig.app().hooks.readSpeed({"A1", "AA", "07", "32", "00"});
    EXPECT_EQ(rig.text("speed"), shown);
    // The reading, 07 and 32 hex for 7.5, is still taken into the state; only the text on screen
    // holds still.
    EXPECT_DOUBLE_EQ(rig.state().speed, 7.5);
    rig.state().time = 50;
    // The same reading ten seconds before the boundary does reach the screen, so it was the time
    // that held it back and not the frame.
    rig.app().hooks.readSpeed({"A1", "AA", "07", "32", "00"});
    EXPECT_EQ(rig.text("speed"), "7.5");
}

}  // namespace

namespace {

TEST(WorkoutCustom, EnteredFromTheChooserShowsThatProgram) {
    CustomRig rig;
    // Distinct values in program 2 only, so the bar checked below shows that the chooser opened
    // this row and not program 1's zeros.
    rig.app().db.saveCustom(2, 1, profileText([](int i) { return i; }), zeros(), zeros());
    rig.app().ui.gotoScene("scene.program");
    rig.advance(1000);
    // The user programs are under this tab, so it has to be chosen before their button can be
    // tapped.
    ASSERT_TRUE(rig.app().stage.widgets().choose("tabBar", 5));
    rig.tap("trea_cus_5");
    rig.advance(1500);
    ASSERT_EQ(rig.app().composer.currentKey(), "scene.customProgram");
    // The key ends in 5 and the title says 2, the same offset of 3 that open() applies.
    EXPECT_EQ(rig.text("title"), "User Program 2");
    EXPECT_EQ(rig.barText("speedBar7"), "7");
    // Needed before leaving, because the editor covers the back button.
    rig.store();
    rig.leave();
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.program") << "back to the chooser";
}

}  // namespace
