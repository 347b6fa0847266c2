// A heart-rate strap in place of the console's reading: a heart-rate program steered by the demo
// strap while the console's own pulse says otherwise, the strap's drop-out with its hold and the
// fall-back to the console with its notice, and each profile's remembered strap.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/TempDir.h"
#include "workout_rig.h"

namespace {

std::string plain(std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t;
}

struct StrapRig : WorkoutRig {
    explicit StrapRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill(), std::string dataDir = "")
        : WorkoutRig(std::move(console), 1, std::move(dataDir)) {
        User u = app().db.getCurrentUser().value_or(User{});
        u.age = 35;  // the interval band is 111 to 131
        app().db.saveUser(u);
        state().user = u;
    }
    void chooseDemo() { app().chooseStrap(StrapChoice{sim::DemoStrap::kId, "Demo strap"}); }
    // A quick start running with the grips at 150 and the demo strap at 95.
    void quickStartWithStrap() {
        console().holdHeartRate(150);
        sim.strap.setBpm(95);
        chooseDemo();
        openQuick();
        startWorkout();
    }
    int shownHeart() { return std::stoi(plain(text("heart"))); }
    double slider(const char* name) {
        auto* s = app().stage.widgets().get<engine::Slider>(name);
        return s ? s->value() : -1;
    }
    int count(const std::vector<std::string>& frames, const std::string& prefix) {
        return static_cast<int>(std::count_if(frames.begin(), frames.end(),
                                              [&](const std::string& f) { return f.rfind(prefix, 0) == 0; }));
    }
};

// The console's grips read a pulse far above the band, which would make it ease off; the strap's
// rate lies below it, and that is the one the program follows, both ways.
TEST(StrapScenario, HeartRateProgramFollowsTheStrapNotTheConsole) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        const char* program;
        const char* slider;
        const char* pushPrefix;  // the set-point frames the app sends
    };
    const Case cases[] = {
        {"treadmill, speed", sim::ConsoleConfig::treadmill(), "trea_hrc_interval", "SLIDER_SPEED", "D0"},
        {"bike, resistance", sim::ConsoleConfig::bike(), "pro_hrc_interval", "SLIDER_INCLINE", "D2"},
        {"elliptical, constant", sim::ConsoleConfig::elliptical(), "pro_hrc_constant", "SLIDER_RESISTANCE",
         "D3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StrapRig rig(c.console);
        rig.console().holdHeartRate(170);
        rig.sim.strap.setBpm(90);
        rig.chooseDemo();
        rig.advance(2000);
        ASSERT_TRUE(rig.app().heart.fromStrap());
        rig.openProgram("scene.hrcProgram", c.program, 7);
        const auto at = rig.mark();
        rig.tap("startBtn");
        rig.advance(6000);
        const auto sequence = rig.receivedFrom(at);
        EXPECT_EQ(rig.count(sequence, "6100000001"), 1) << "a plain timed run: the console does not steer";
        EXPECT_EQ(rig.count(sequence, "6114"), 0);
        EXPECT_EQ(rig.count(sequence, "6115"), 0);
        const double before = rig.slider(c.slider);

        rig.advance(90'000);
        EXPECT_EQ(rig.shownHeart(), 90) << "the strap's rate is the workout's";
        EXPECT_EQ(rig.console().readings().heartRate, 170);
        const double raised = rig.slider(c.slider);
        EXPECT_GT(raised, before) << "below the band: more effort";
        EXPECT_GT(rig.count(rig.receivedFrom(at), c.pushPrefix), 0) << "the set-point reached the console";

        rig.sim.strap.setBpm(150);
        rig.advance(60'000);
        EXPECT_EQ(rig.shownHeart(), 150);
        EXPECT_LT(rig.slider(c.slider), raised) << "above the band: less effort";
        EXPECT_GT(rig.app().play.heartPoints(), 0u) << "the heart chart draws the strap's rate";

        rig.tap("pauseBtn");
        rig.advance(3000);
        rig.tap("gobackBtn");
        rig.advance(2000);
        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].heart, "150") << "the stored row has the strap's rate";
    }
}

// The count-in is not the workout yet: nothing is steered until it is over, then the strap steers.
TEST(StrapScenario, NothingIsSteeredDuringTheCountIn) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        const char* program;
        const char* slider;
        const char* pushPrefix;
    };
    const Case cases[] = {
        {"treadmill, speed", sim::ConsoleConfig::treadmill(), "trea_hrc_interval", "SLIDER_SPEED", "D0"},
        {"bike, resistance", sim::ConsoleConfig::bike(), "pro_hrc_interval", "SLIDER_INCLINE", "D2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StrapRig rig(c.console);
        rig.sim.strap.setBpm(60);  // far below the band: every step would raise the set-point
        rig.chooseDemo();
        rig.advance(2000);
        rig.openProgram("scene.hrcProgram", c.program, 7);
        const double before = rig.slider(c.slider);
        const auto at = rig.mark();
        rig.tap("startBtn");
        bool countedIn = false;
        for (int ms = 100; ms <= 15'000; ms += 100) {
            rig.advance(100);
            if (!countedIn && rig.shown("counterGroup")) countedIn = true;
            const bool started = countedIn && !rig.shown("counterGroup") && rig.state().isCanLoopAskBT;
            if (started) break;
            ASSERT_EQ(rig.slider(c.slider), before) << ms << " ms after the start was pressed";
            ASSERT_EQ(rig.count(rig.receivedFrom(at), c.pushPrefix), 0)
                << ms << " ms after the start was pressed";
        }
        ASSERT_TRUE(countedIn);
        rig.advance(10'000);
        EXPECT_GT(rig.slider(c.slider), before) << "once running, the strap's rate steers";
        EXPECT_GT(rig.count(rig.receivedFrom(at), c.pushPrefix), 0);
    }
}

// Without a strap the same program is the console's, as before.
TEST(StrapScenario, WithoutAStrapTheConsoleRunsTheProgram) {
    StrapRig rig;
    rig.openProgram("scene.hrcProgram", "trea_hrc_interval", 7);
    const auto at = rig.mark();
    rig.tap("startBtn");
    rig.advance(6000);
    EXPECT_EQ(rig.count(rig.receivedFrom(at), "6115000001"), 1);
    EXPECT_FALSE(rig.find("heartSource") && rig.shown("heartSource"));
}

TEST(StrapScenario, ADropOutHoldsTheLastRateThenFallsBackWithANotice) {
    StrapRig rig;
    rig.quickStartWithStrap();
    rig.advance(20'000);
    EXPECT_EQ(rig.shownHeart(), 95);
    EXPECT_TRUE(rig.shown("heartSource"));
    EXPECT_EQ(rig.text("heartSource"), "Heart rate from the strap");

    rig.sim.strap.silence(30'000);
    rig.advance(4500);  // the last packet came at most a second before the silence
    EXPECT_EQ(rig.shownHeart(), 95) << "held over a short drop-out";
    EXPECT_EQ(rig.state().heart, 95);
    EXPECT_EQ(rig.text("heartSource"), "Heart rate from the strap");
    rig.advance(3000);
    EXPECT_FALSE(rig.app().heart.fromStrap());
    EXPECT_EQ(rig.text("heartSource"), "No strap reading: the console's heart rate");
    EXPECT_TRUE(rig.sim.log.contains("strap: silent for 5 s, the console's heart rate again"));
    rig.advance(3000);
    EXPECT_EQ(rig.shownHeart(), 150) << "the console's reading again";

    rig.advance(22'000);  // the strap is back
    EXPECT_TRUE(rig.app().heart.fromStrap());
    EXPECT_EQ(rig.shownHeart(), 95);
    EXPECT_EQ(rig.text("heartSource"), "Heart rate from the strap");
}

TEST(StrapScenario, BadPacketsChangeNothingAndAreLoggedOnce) {
    StrapRig rig;
    rig.quickStartWithStrap();
    rig.advance(5000);
    rig.sim.strap.silence(60'000);
    for (int i = 0; i < 3; ++i) {
        for (const char* fault : {"short", "flags", "no-contact"})
            ASSERT_FALSE(sim::applyStrapFault(fault, rig.sim.strap));
        rig.advance(1000);
        EXPECT_EQ(rig.shownHeart(), 95);
    }
    rig.advance(3000);
    EXPECT_FALSE(rig.app().heart.fromStrap()) << "packets without a rate keep nothing alive";
    int logged = 0;
    for (const auto& line : rig.sim.log.lines()) logged += line.rfind("strap: packets ignored", 0) == 0;
    EXPECT_EQ(logged, 3) << "one line per kind";
}

TEST(StrapScenario, EachProfileRemembersItsStrap) {
    TempDir dir;
    {
        StrapRig rig(sim::ConsoleConfig::treadmill(), dir.str());
        const auto first = rig.app().db.getCurrentUser()->id;
        rig.chooseDemo();
        rig.advance(1500);
        EXPECT_TRUE(rig.sim.strap.connected());

        rig.app().db.addNewUser();
        const auto second = *rig.app().db.newestUserId();
        rig.app().db.setCurrentUserId(second);
        rig.app().followUserStrap();
        EXPECT_FALSE(rig.app().heart.chosen()) << "a new profile reads the console";
        EXPECT_FALSE(rig.sim.strap.connected());

        rig.app().db.setCurrentUserId(first);
        rig.app().followUserStrap();
        EXPECT_EQ(rig.app().heart.chosen(), (StrapChoice{"demo", "Demo strap"}));
        EXPECT_TRUE(rig.sim.strap.connected());
    }
    {
        StrapRig rig(sim::ConsoleConfig::treadmill(), dir.str());  // the next start
        EXPECT_EQ(rig.app().heart.chosen(), (StrapChoice{"demo", "Demo strap"}));
        EXPECT_TRUE(rig.sim.strap.connected());
        const auto id = rig.app().db.getCurrentUser()->id;
        rig.app().db.deleteUser(id);
        EXPECT_FALSE(rig.app().db.getStrap(id)) << "deleted with its profile";
    }
}

}  // namespace
