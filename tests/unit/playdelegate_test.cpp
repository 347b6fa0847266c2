/*
 * Plays the workout screen by hand: console answers go in as hex frames, time moves on a virtual
 * loop, and the tests check the app state, the texts on the stage and the frames the app sends.
 * Tests on the Play fixture call open() first, which builds the app and shows the quick start
 * screen, and then run() if they need an accepted start with the countdown over. An answer is five
 * bytes: a code, a result byte and three data bytes that every read handler decodes in its own
 * way. The tests without the fixture cover number formatting, the path of the track dot and the
 * line added to the detail string.
 */
#include "plugins/PlayDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Widgets.h"
#include "plugins/tools.h"
#include "scene/quick.h"
#include "support/AppRig.h"

namespace {

// The quick start screen on an identified console that the test plays by hand.
class Play : public ::testing::Test {
  protected:
    // Builds a fresh app on each call, so a loop over devices can call it again. Pointers and
    // references taken from the earlier rig are dead afterwards and must be fetched anew.
    void open(const std::string& device = "DEV_Treadmill", bool connected = true) {
        rig = std::make_unique<AppRig>();
        rig->app.start();
        rig->loop.advance(1000);
        auto& s = state();
        s.device = device;
        s.isConnected = connected;
        s.isEndDeviceStatusQuery = connected;
        // These limits decide which incline answers are adopted later: 7 and -3 pass, 16 and -6 do
        // not.
        s.minIncline = -5;
        s.maxIncline = 15;
        // Emptied before the scene opens, so a call through this hook cannot touch the connection
        // state set above.
        rig->app.hooks.refreshBtnConnect = [] {};
        rig->app.ui.gotoScene("scene.quick");
        rig->loop.advance(1000);
        // Drops the frames sent while starting up, so a test sees only those it causes itself.
        rig->takeSpoken();
    }
    // Start pressed and accepted; the countdown is over and the first status query is out.
    void run() {
        tap("startBtn");
        rig->loop.advance(1);  // the start frame goes out; only then is an answer awaited
        // AA accepts the start, and the 4000 ms that follow are exactly the countdown; with a
        // shorter wait the first query would not be out yet.
        rig->answer("E1AA000000", 4000);
        rig->takeSpoken();
    }
    AppState& state() { return rig->app.state; }
    PlayDelegate& play() { return rig->app.play; }
    engine::Node* node(const std::string& name) { return rig->app.stage.find(name); }
    std::string text(const std::string& name) {
        auto* n = node(name);
        // A missing node gets a text of its own, so it cannot pass for a node whose text is empty.
        return n ? n->state().text : "<none>";
    }
    bool shown(const std::string& name) {
        const engine::Node* n = node(name);
        if (!n) return false;
        // Walks up to the root, because a label may have its own flag set while the group around
        // it is hidden.
        for (; n; n = n->parent())
            if (!n->visible()) return false;
        return true;
    }
    void tap(const std::string& name) {
        auto* n = node(name);
        // A failed assertion leaves only this helper: the test is marked as failed but carries on
        // after the tap.
        ASSERT_NE(n, nullptr) << name;
        // The touch goes in at the node's position, so it is the stage that decides which node
        // reacts to it.
        rig->app.stage.fingerTap(n->x(), n->y());
    }
    engine::Slider* slider(const char* name) { return rig->app.stage.widgets().get<engine::Slider>(name); }
    static ByteList bytes(const char* frame) { return tools::toArray(frame); }

    std::unique_ptr<AppRig> rig;
};

TEST(PlayText, LedTextAndTwoDigitParts) {
    struct Case {
        double value;
        const char* led;
        const char* two;
    };
    // The LED text puts a space before each 1, so 11 becomes " 1 1" and 12 becomes " 12". The
    // two-digit part is the last two characters of the plain number, filled up with a zero on the
    // left: 123 gives "23", 5.3 gives ".3" and 5 gives "05".
    const Case cases[] = {{11, " 1 1", "11"},  {5.3, "5.3", ".3"}, {5, "5", "05"}, {12, " 12", "12"},
                          {123, " 123", "23"}, {0, "0", "00"},     {7, "7", "07"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(toLedString(c.value), c.led);
        EXPECT_EQ(getTwoWord(c.value), c.two);
    }
    EXPECT_EQ(toLedString("01:15:05"), "0 1: 15:05");
}

TEST_F(Play, ReadHandlersDecodeTheAnswers) {
    struct Case {
        const char* handler;
        const char* frame;
        // A pointer to the state member the handler fills, so one loop can check them all.
        std::optional<double> AppState::*field;
        double value;
        const char* readout;
        const char* shows;
    };
    // Watt, calories and steps are two-byte numbers, high byte first: 01 2C is 300 and 04 B0 is
    // 1200. Distance is a whole part and hundredths, so 01 05 is 1.05 and 01 0A is 1.10, not 1.01.
    // Pulse and rpm show in the first and second data byte: 48 is 72, 37 is 55.
    const Case cases[] = {
        {"watt", "A1AA012C00", &AppState::watt, 300, "watt", "300"},
        {"cal", "A1AA000000", &AppState::cal, 0, "calories", "0"},
        {"cal", "A1AA010100", &AppState::cal, 257, "calories", "257"},
        {"step", "A1AA04B000", &AppState::step, 1200, "step", " 1200"},
        {"rpm", "A1AA003700", &AppState::rpm, 55, "rpm", "55"},
        {"distance", "A1AA0C0000", &AppState::distance, 12, "distance", " 12.00"},
        {"distance", "A1AA010500", &AppState::distance, 1.05, "distance", " 1.05"},
        {"distance", "A1AA010A00", &AppState::distance, 1.1, "distance", " 1.10"},
        {"heart", "A1AA480000", &AppState::heart, 72, "heart", "72"},
    };
    // This device type shows step, watt and rpm together, whereas a treadmill hides the last two
    // and a bike hides step.
    open("DEV_Unknow");
    auto& p = play();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.handler) + " " + c.frame);
        const std::string h = c.handler;
        const ByteList b = bytes(c.frame);
        if (h == "watt") p.readWatt(b);
        if (h == "cal") p.readCal(b);
        if (h == "step") p.readStep(b);
        if (h == "rpm") p.readRpm(b);
        if (h == "distance") p.readDistance(b);
        if (h == "heart") p.readHeartrate(b);
        // The field is an optional; stopping here keeps the next line from dereferencing an empty
        // one.
        ASSERT_TRUE((state().*c.field).has_value());
        EXPECT_DOUBLE_EQ(*(state().*c.field), c.value);
        EXPECT_EQ(text(c.readout), c.shows);
    }
}

TEST_F(Play, ReadoutsAreSizedByTheGlyphLayoutAndKeepTheirRightEdge) {
    open();
    // The empty text and the one with a line break are here because the width must match the
    // layout for them too, not just for digits.
    for (const char* t : {"00:00:00", " 1 1", "0 1: 15:05", " 12.00", "", "a\nbb"}) {
        SCOPED_TRACE(t);
        EXPECT_DOUBLE_EQ(play().ledWidth(t), engine::layoutLedText(play().myLedFont, t).width);
    }
    // The point takes a column of its own, also in the built-in advances before the glyph data.
    EXPECT_GT(play().ledWidth("0.00"), play().ledWidth("000"));
    App& a = rig->app;
    const PlayDelegate fresh(PlayDelegate::Deps{a.state, a.hooks, a.stage, a.loop(), a.env().clock, a.strings,
                                                a.ui, a.db, a.bluetooth, a.heart,
                                                [] { return std::string(); }});
    EXPECT_GT(fresh.ledWidth("0.00"), fresh.ledWidth("000"));
    auto* speed = node("speed");
    // The readout is anchored at its right edge (anchorX 1), so a new text may change its width
    // but must leave x alone; otherwise the digits would jump with every answer.
    const double right = speed->x();
    play().readSpeed(bytes("A1AA0B0500"));  // 11
    EXPECT_EQ(text("speed"), " 1 1");
    EXPECT_DOUBLE_EQ(speed->x(), right);
    EXPECT_DOUBLE_EQ(speed->state().width, play().ledWidth(" 1 1"));
    EXPECT_DOUBLE_EQ(speed->state().anchorX, 1);
}

TEST_F(Play, TimeCarriesMinutesIntoHours) {
    struct Case {
        const char* frame;
        double seconds;
        const char* shows;
    };
    // The bytes are hours, minutes and seconds, and the minutes may go past 59: 4B is 75 minutes,
    // so 00 4B 05 is 75 * 60 + 5 = 4505 seconds and reads 1:15:05.
    const Case cases[] = {{"A1AA004B05", 4505, "0 1: 15:05"},
                          {"A1AA000102", 62, "00:0 1:02"},
                          {"A1AA013B3B", 7199, "0 1:59:59"},
                          {"A1AA003C00", 3600, "0 1:00:00"}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        play().readTime(bytes(c.frame));
        EXPECT_EQ(state().time, c.seconds);
        EXPECT_EQ(text("time"), c.shows);
    }
}

TEST_F(Play, SpeedIsCutAndShownWithinTheTreadmillsLimits) {
    struct Case {
        const char* device;
        const char* frame;
        double speed;
        const char* shows;  // the readout afterwards
    };
    // Speed is cut to one decimal, not rounded: 05 0F is 5.15 and gives 5.1, and 02 09 is 2.09 and
    // gives 2. On a treadmill 0 and 21 still reach state().speed, but the readout does not follow
    // them; on a bike 0 is displayed like other values.
    const Case cases[] = {
        {"DEV_Treadmill", "A1AA050F00", 5.1, "5. 1"}, {"DEV_Treadmill", "A1AA070000", 7, "7"},
        {"DEV_Treadmill", "A1AA000000", 0, "0.0"},    {"DEV_Treadmill", "A1AA150000", 21, "0.0"},
        {"DEV_Bike", "A1AA000000", 0, "0"},           {"DEV_Bike", "A1AA020900", 2, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.frame);
        open(c.device);
        state().isSyncedSpeed = true;
        play().readSpeed(bytes(c.frame));
        EXPECT_DOUBLE_EQ(state().speed, c.speed);
        EXPECT_EQ(text("speed"), c.shows);
        // "0.0" marks the cases where the readout was left alone, since a 0 that is written reads
        // "0". In those cases no console value may be remembered either.
        const bool shownValue = std::string(c.shows) != "0.0";
        EXPECT_EQ(state().speedValueFromDevice.has_value(), shownValue);
    }
}

TEST_F(Play, TreadmillSpeedAnswerMovesTheSliderWhenSynced) {
    open();
    auto& s = state();
    s.isSyncedSpeed = true;
    // Starts away from the 5 in the answer, so the checks below can tell adoption from a value
    // that was there already.
    s.cmdSpeed = 3;
    play().readSpeed(bytes("A1AA050000"));
    EXPECT_DOUBLE_EQ(s.cmdSpeed, 5);
    EXPECT_DOUBLE_EQ(slider("SLIDER_SPEED")->value(), 5);
    EXPECT_EQ(text("cmdSpeed"), "5");
    // A slider value that differs from the console's clears the flag, and a cleared flag would
    // send the console its own speed back as a command.
    EXPECT_TRUE(s.isSyncedSpeed) << "adopting the console's value needs no push";
}

TEST_F(Play, InclineAndResistanceAreAdoptedOnlyWhenSyncedAndWithinLimits) {
    struct Case {
        const char* name;
        bool synced;
        const char* frame;
        double adopted;  // cmdIncline / cmdResistance afterwards
    };
    // The first data byte is the size and a 01 in the second makes it negative: 03 01 is -3. 10 is
    // 16, over the limit of 15, and 06 01 is -6, under -5; both leave the set-point at 0.
    const Case incline[] = {{"negative", true, "A1AA030100", -3},
                            {"positive", true, "A1AA070000", 7},
                            {"above the limit", true, "A1AA100000", 0},
                            {"below the limit", true, "A1AA060100", 0},
                            {"not synced", false, "A1AA070000", 0}};
    for (const auto& c : incline) {
        SCOPED_TRACE(c.name);
        open("DEV_Elliptical");
        state().cmdIncline = 0;
        state().isSyncedIncline = c.synced;
        play().readIncline(bytes(c.frame));
        EXPECT_DOUBLE_EQ(state().cmdIncline, c.adopted);
        EXPECT_DOUBLE_EQ(slider("SLIDER_INCLINE")->value(), c.adopted);
        // Adopting or ignoring an answer must not change the flag: an unsynced set-point still
        // waits for its push.
        EXPECT_EQ(state().isSyncedIncline, c.synced);
    }
    // 15 is hex for 21, which is out of range, so the set-point stays at 1. The test sets only the
    // state to 1, so the slider has to stand at 1 from the opening of the screen.
    const Case resistance[] = {{"in range", true, "A1AA050000", 5},
                               {"above the limit", true, "A1AA150000", 1},
                               {"not synced", false, "A1AA050000", 1}};
    for (const auto& c : resistance) {
        SCOPED_TRACE(std::string("resistance ") + c.name);
        open("DEV_Elliptical");
        state().cmdResistance = 1;
        state().isSyncedResistance = c.synced;
        play().readResistance(bytes(c.frame));
        EXPECT_DOUBLE_EQ(state().cmdResistance, c.adopted);
        EXPECT_DOUBLE_EQ(slider("SLIDER_RESISTANCE")->value(), c.adopted);
    }
}

TEST_F(Play, ASpeedChangeWaitingForItsPushSurvivesASpeedAnswer) {
    open();
    run();
    auto& s = state();
    // Let the pushes of the start go out, then stop with the speed query pending.
    for (int i = 0; i < 20 && !(s.queryCmd == "82" && s.isSyncedSpeed && s.isSyncedIncline); ++i) {
        // A push is answered by its own code; the next frame goes out before the next answer.
        const bool push = s.queryCmd[0] == 'D';
        // Status (91) is answered with 03, running, as zeros there would not say so; other queries
        // get zeros, and a push gets its own code with AA.
        rig->answer(push ? s.queryCmd + "AA000000" : s.queryCmd == "91" ? "A1AA030000" : "A1AA000000", 1);
    }
    // The loop gives up after 20 answers, so this makes sure it stopped at the speed query and not
    // by its count.
    ASSERT_EQ(s.queryCmd, "82");
    rig->takeSpoken();
    // Opens the panel, as the slider has to be on the screen to be dragged.
    tap("background");
    ASSERT_TRUE(rig->app.stage.widgets().slide("SLIDER_SPEED", 8));
    rig->answer("A1AA050000");  // the belt still runs at 5
    // The answer changes the readout to 5 but not the waiting set-point: the next frame is the
    // push of 8, and no other query comes before it.
    EXPECT_EQ(rig->takeSpoken(), std::vector<std::string>{"D008000000"});
    EXPECT_EQ(text("speed"), "5");
}

TEST_F(Play, SliderChangeHandling) {
    open();
    std::vector<double> inclines;
    // Takes the place of the hook and records what it is given.
    rig->app.hooks.SLIDER_INCLINE_OnChange = [&](double v) { inclines.push_back(v); };
    auto& s = state();
    s.inclineValueFromDevice = 2;
    s.isSyncedIncline = true;
    slider("SLIDER_INCLINE")->setValue(3.7);
    EXPECT_EQ(text("cmdIncline"), "3.7");
    // The hook gets the whole part, 3, while the label and shownSetPoint keep 3.7.
    EXPECT_EQ(inclines, std::vector<double>{3});
    EXPECT_FALSE(s.isSyncedIncline);
    EXPECT_DOUBLE_EQ(play().shownSetPoint(SetPoint::incline), 3.7);
    slider("SLIDER_INCLINE")->setValue(2);
    // The flag follows from comparing the slider with the console's last value, 2, so moving back
    // cancels the push without any answer.
    EXPECT_TRUE(s.isSyncedIncline) << "back at the console's value";
    slider("SLIDER_INCLINE")->setValue(2);
    EXPECT_EQ(inclines.size(), 2u) << "an unchanged value does nothing";
    // Without a console value nothing is ever in sync.
    s.speedValueFromDevice.reset();
    s.isSyncedSpeed = true;
    slider("SLIDER_SPEED")->setValue(3);
    EXPECT_FALSE(s.isSyncedSpeed);
}

TEST_F(Play, PanelOpensOnlyWithTheOverlaysGoneAndHidesAfterTheLastMove) {
    open();
    tap("background");
    EXPECT_FALSE(shown("controllerGroup")) << "the start panel is up";
    run();
    tap("background");
    EXPECT_TRUE(shown("controllerGroup"));
    // The panel hides 4000 ms after the last move. The slide at 3000 ms restarts that wait;
    // without the restart the panel would be gone 1000 ms later, well before the check at 3999.
    rig->loop.advance(3000);
    ASSERT_TRUE(rig->app.stage.widgets().slide("SLIDER_SPEED", 4));
    rig->loop.advance(3999);
    EXPECT_TRUE(shown("controllerGroup"));
    rig->loop.advance(1);
    EXPECT_FALSE(shown("controllerGroup"));
    tap("background");
    tap("pauseBtn");
    EXPECT_FALSE(shown("controllerGroup")) << "a pause hides the panel";
}

TEST_F(Play, WhatEachConsoleShows) {
    struct Case {
        const char* device;
        std::vector<const char*> shownNames, hiddenNames;
        const char* inclineLabel;
    };
    // A bike uses the incline set-point and its sliders under the label "Resistance", so its
    // resistance controls proper stay hidden. The unknown type has neither group and gets
    // otherSlidersGroup instead.
    const Case cases[] = {
        {"DEV_Treadmill",
         {"step", "stepLabel", "cmdSpeed", "cmdIncline", "speedSlidersGroup", "inclineSlidersGroup"},
         {"watt", "rpm", "wattLabel", "rpmLabel", "cmdResistance", "resisLevelSlidersGroup",
          "otherSlidersGroup"},
         "Incline"},
        {"DEV_Bike",
         {"watt", "rpm", "cmdIncline", "inclineSlidersGroup"},
         {"step", "stepLabel", "cmdSpeed", "cmdResistance", "speedSlidersGroup", "resisLevelSlidersGroup"},
         "Resistance"},
        {"DEV_Elliptical",
         {"watt", "rpm", "cmdIncline", "cmdResistance", "inclineSlidersGroup", "resisLevelSlidersGroup"},
         {"step", "stepLabel", "cmdSpeed", "speedSlidersGroup", "otherSlidersGroup"},
         "Incline"},
        {"DEV_Unknow",
         {"step", "watt", "rpm", "otherSlidersGroup"},
         {"stepLabel", "cmdSpeed", "cmdIncline", "cmdResistance", "speedSlidersGroup", "inclineSlidersGroup",
          "resisLevelSlidersGroup"},
         "Incline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        open(c.device);
        run();
        tap("background");  // the panel open, so the slider groups count
        for (const char* n : c.shownNames) EXPECT_TRUE(shown(n)) << n;
        for (const char* n : c.hiddenNames) EXPECT_FALSE(shown(n)) << n;
        for (const char* n : {"time", "distance", "calories", "speed", "heart"}) EXPECT_TRUE(shown(n)) << n;
        EXPECT_EQ(text("cmdInclineGroupLabel"), c.inclineLabel);
    }
}

TEST_F(Play, StatusFromTheConsole) {
    open();
    run();
    auto& s = state();
    // Puts the status code into the first data byte, the only one that differs between these
    // answers.
    auto status = [&](const char* code) {
        play().readStatus(bytes((std::string("A1AA") + code + "0000").c_str()));
    };

    // A second acceptance restarts the countdown; a pause status under it is ignored.
    play().countForStart();
    // Set by hand, so that the pause further down has something to clear.
    s.isCanLoopAskBT = true;
    status("05");
    EXPECT_FALSE(s.isPause);
    // Runs out the countdown; the same status now takes effect and stops the polling and the
    // reading of data together.
    rig->loop.advance(4000);
    status("05");
    EXPECT_TRUE(s.isPause);
    EXPECT_FALSE(s.isCanLoopAskBT);
    EXPECT_FALSE(s.canReadDatas);
    EXPECT_TRUE(shown("pauseGroup"));

    // A running status undoes all of it: both flags come back and the overlay goes.
    status("03");
    EXPECT_FALSE(s.isPause);
    EXPECT_TRUE(s.isCanLoopAskBT);
    EXPECT_TRUE(s.canReadDatas);
    EXPECT_FALSE(shown("pauseGroup"));

    status("0A");
    EXPECT_TRUE(shown("safetykeyGroup"));
    EXPECT_TRUE(s.isPause);
    // 01 swaps the safety overlay for the pause overlay, and the workout stays paused.
    status("01");
    EXPECT_FALSE(shown("safetykeyGroup"));
    EXPECT_TRUE(shown("pauseGroup"));
    status("0A");
    EXPECT_FALSE(shown("safetykeyGroup")) << "already paused";

    // A running status while the safety overlay is up resumes with neither overlay.
    status("03");
    status("0A");
    ASSERT_TRUE(shown("safetykeyGroup"));
    status("03");
    EXPECT_FALSE(shown("safetykeyGroup"));
    EXPECT_FALSE(shown("pauseGroup"));
    EXPECT_FALSE(s.isPause);
}

TEST_F(Play, HeartChartPoints) {
    open();
    run();
    auto* chart = rig->app.stage.find("heartChartGroup");
    ASSERT_NE(chart, nullptr);
    // The base line of the chart, 10 above the screen's lower edge. A point stands 0.81 higher per
    // beat over 40: 41 gives 0.81 and 140 gives 100 * 0.81 = 81.
    const double bottom = state().screenH - 10;
    auto lastPoint = [&]() -> engine::Node* {
        auto& g = static_cast<engine::Group&>(*chart);
        // The group has one child that is not a point, so a size of 1 means an empty chart. New
        // points are added at the end.
        return g.size() > 1 ? &g.child(g.size() - 1) : nullptr;
    };
    play().readHeartrate(bytes("A1AA280000"));  // 40
    // 40 is the base of the scale and gets no point; 41 is the first value that does.
    EXPECT_EQ(play().heartPoints(), 0u);
    play().readHeartrate(bytes("A1AA290000"));  // 41
    ASSERT_EQ(play().heartPoints(), 1u);
    EXPECT_NEAR(lastPoint()->y(), bottom - 0.81, 1e-9);
    play().readHeartrate(bytes("A1AA8C0000"));  // 140
    auto* point = lastPoint();
    EXPECT_NEAR(point->y(), bottom - 81, 1e-9);
    const double x0 = point->x();
    rig->loop.advance(99);
    EXPECT_DOUBLE_EQ(point->x(), x0);
    rig->loop.advance(1);
    EXPECT_DOUBLE_EQ(point->x(), x0 - 1);
    rig->loop.advance(100);
    // 200 ms after it was added the point has made the step at 100 ms and ten more, one each at
    // 110 to 200 ms.
    EXPECT_DOUBLE_EQ(point->x(), x0 - 11) << "one unit every 10 ms from 100 ms on";

    tap("pauseBtn");
    rig->loop.advance(500);
    const double paused = point->x();
    rig->loop.advance(1000);
    EXPECT_DOUBLE_EQ(point->x(), paused) << "points stand still while paused";
    state().isPause = false;
    rig->app.stage.find("pauseGroup")->setVisible(false);
    // Long enough for up to 1000 steps, which carries the points out of the chart.
    rig->loop.advance(10'000);
    EXPECT_EQ(play().heartPoints(), 0u) << "points that leave the chart are removed";

    play().readHeartrate(bytes("A1AA500000"));
    rig->loop.advance(500);
    // Fetched again, because the earlier point has left the group and its pointer must not be
    // used.
    point = lastPoint();
    const double atEnd = point->x();
    play().stopGame();
    rig->loop.advance(60'000);
    EXPECT_DOUBLE_EQ(point->x(), atEnd);
    EXPECT_EQ(play().heartPoints(), 1u) << "after the end points stay where they are";
    EXPECT_EQ(rig->loop.pending(), 0u) << "no point timer runs on after the end";
}

// Each point steps on its own beats (every 10 ms from 100 ms after it was added); a pause stops
// every point after its last beat before the pause, and a resume moves it on at its next beat. The
// model and what a renderer is told agree at every moment.
TEST_F(Play, HeartPointsStopAndGoOnTheirOwnBeats) {
    open();
    engine::MemoryRenderer mirror(&rig->loop);
    rig->app.stage.setObserver(&mirror);
    // Takes the observer off the stage before the mirror is destroyed, also when an assertion ends
    // the test early. It must be declared after the mirror, since locals are destroyed in reverse
    // order.
    struct Detach {
        engine::Stage& stage;
        ~Detach() { stage.setObserver(nullptr); }
    } detach{rig->app.stage};
    run();
    auto* chart = static_cast<engine::Group*>(rig->app.stage.find("heartChartGroup"));
    play().readHeartrate(bytes("A1AA500000"));
    engine::Node* a = &chart->child(chart->size() - 1);
    // Sets the second point 5 ms behind the first, so their beats never fall on the same moment.
    rig->loop.advance(5);
    play().readHeartrate(bytes("A1AA600000"));
    engine::Node* b = &chart->child(chart->size() - 1);
    const double a0 = a->x(), b0 = b->x();
    auto steps = [&](engine::Node* n, double x0) { return x0 - n->x(); };
    auto expectSteps = [&](double forA, double forB) {
        EXPECT_EQ(steps(a, a0), forA);
        EXPECT_EQ(steps(b, b0), forB);
        EXPECT_EQ(a0 - mirror.stateNow(a->id())->x, forA) << "the renderer is told the same";
        EXPECT_EQ(b0 - mirror.stateNow(b->id())->x, forB);
    };
    // The moment the first point was added; the times below count from here.
    const std::int64_t t0 = rig->loop.nowMs() - 5;
    // Moves the loop to a moment on that scale, so the calls must come in rising order.
    auto at = [&](std::int64_t ms) { rig->loop.advance(t0 + ms - rig->loop.nowMs()); };

    at(137);  // a's beats 100..130, b's 105..135
    expectSteps(4, 4);
    play().readStatus(bytes("A1AA050000"));  // the console paused
    ASSERT_TRUE(state().isPause);
    at(640);
    expectSteps(4, 4);
    play().readStatus(bytes("A1AA030000"));  // running again at 640
    ASSERT_FALSE(state().isPause);
    // 640 is a beat of a, but it passed while still paused and is not made up for. b moves next at
    // 645 and a at 650.
    expectSteps(4, 4);
    at(645);
    expectSteps(4, 5);
    at(650);
    expectSteps(5, 5);
    at(1000);
    // From the resume to 1000 each point has 36 beats, a at 650 to 1000 and b at 645 to 995, which
    // with the 4 before the pause makes 40.
    expectSteps(40, 40);
}

TEST_F(Play, HeartButtonTogglesTheChartOnlyWhileRunning) {
    open();
    tap("heartButton");
    EXPECT_FALSE(shown("heartChartGroup"));
    EXPECT_FALSE(shown("controllerGroup"));
    run();
    rig->loop.advance(1000);
    tap("heartButton");
    EXPECT_TRUE(shown("heartChartGroup"));
    EXPECT_FALSE(shown("controllerGroup")) << "the button takes its touches";
    tap("heartButton");
    EXPECT_FALSE(shown("heartChartGroup"));
}

TEST_F(Play, AfterTheEndThePauseButtonDoesNothing) {
    open();
    run();
    play().stopGame();
    rig->loop.advance(1000);
    // Clears the frames sent so far, so the loop below looks only at those after the tap.
    rig->takeSpoken();
    tap("pauseBtn");
    rig->loop.advance(3000);
    // The unanswered end frame is followed by status queries; a pause frame would be the button's.
    for (const auto& frame : rig->takeSpoken()) EXPECT_FALSE(tools::starts(frame, "E0")) << frame;
    EXPECT_FALSE(shown("pauseGroup"));
}

TEST_F(Play, RefusedStartArrivingAfterTheScreenWasLeftStillFreesTouch) {
    open();
    run();
    rig->app.ui.backToMenuScene();
    // Gives the scene change time to finish; the answer has to arrive when the workout screen is
    // already torn down.
    rig->loop.advance(2000);
    ASSERT_FALSE(play().built());
    state().isEndDeviceStatusQuery = true;
    rig->answer("E1FF000000");
    EXPECT_FALSE(state().canTouch);
    // The refusal locks touch until its alert is answered. If that release needed the workout
    // screen, the menu would stay dead.
    ASSERT_TRUE(rig->app.stage.widgets().pressButton("WIN_WAIT_ALERT", 1));
    rig->loop.advance(500);
    EXPECT_TRUE(state().canTouch);
}

// A route screen stand-in: the workout screen under the key "scene.maps".
class MapsStandIn final : public engine::Scene {
  public:
    explicit MapsStandIn(App& app) : app_(app) {}
    // The key "maps" tells the delegate which screen it is built for, and the longer delay depends
    // on it.
    void create(engine::Group& view) override { app_.play.createPlayUI("maps", view); }
    void destroy() override { app_.play.playViewDestroy(); }

  private:
    App& app_;
};

TEST_F(Play, LeavingTheRouteScreenTakesLonger) {
    struct Case {
        const char* screen;
        const char* button;
        std::int64_t delay;
    };
    // Only leaving the maps screen by backBtn or gobackBtn takes 1500 ms; restartBtn there takes
    // 500 ms as on the quick screen.
    const Case cases[] = {{"scene.quick", "backBtn", 500},
                          {"scene.maps", "backBtn", 1500},
                          {"scene.quick", "gobackBtn", 500},
                          {"scene.maps", "gobackBtn", 1500},
                          {"scene.maps", "restartBtn", 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.button);
        open();
        auto& app = rig->app;
        // Defined again for each case, since open() has replaced the app; the factory holds a
        // reference to this one.
        app.composer.define("scene.maps", [&app] { return std::make_unique<MapsStandIn>(app); });
        if (std::string(c.screen) == "scene.maps") {
            app.ui.gotoScene("scene.maps");
            rig->loop.advance(1000);
        }
        ASSERT_EQ(app.composer.currentKey(), c.screen);
        tap(c.button);
        // The workout ends at the tap, not when the screen changes.
        EXPECT_TRUE(state().isEnd);
        rig->loop.advance(c.delay - 1);
        EXPECT_EQ(app.composer.currentKey(), c.screen);
        rig->loop.advance(1);
        EXPECT_NE(app.composer.currentKey(), c.screen);
    }
}

TEST(PlayTrack, DotRunsOneLapPerFourHundredMetres) {
    const double start = 0.3 * std::numbers::pi;
    struct Case {
        double metres;
        double angle;
    };
    // The angle falls by a full turn per 400 m. 1400 m is three and a half laps and ends opposite
    // the start, 1200 m is three laps and ends on it, and 402.336 m is one lap and 2.336 m.
    const Case cases[] = {{0, start},
                          {1400, start - std::numbers::pi},
                          {1200, start},
                          {402.336, start - 2 * std::numbers::pi * 2.336 / 400},
                          {100, start - std::numbers::pi / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        const auto at = quick::dotOffset(c.metres);
        EXPECT_NEAR(at.x, std::cos(c.angle) * 154, 1e-6);
        EXPECT_NEAR(at.y, std::sin(c.angle) * 70, 1e-6);
    }
    // At 0 m the offset is about (90.5, 56.6), from 154 * cos and 70 * sin of 0.3 pi; y grows
    // downwards.
    EXPECT_GT(quick::dotOffset(0).x, 0);
    EXPECT_GT(quick::dotOffset(0).y, 0) << "right of and below the centre";
    EXPECT_LT(quick::dotOffset(100).y, quick::dotOffset(0).y) << "counter-clockwise on a screen";
}

TEST_F(Play, TrackDotFollowsTheDistance) {
    open();
    run();
    auto* picture = node("playground");
    auto* dot = node("trackDot");
    ASSERT_TRUE(picture && dot);
    // Until a distance arrives the dot sits at the picture's own position, not at the start of the
    // lap.
    EXPECT_DOUBLE_EQ(dot->x(), picture->x());
    EXPECT_DOUBLE_EQ(dot->y(), picture->y());
    struct Case {
        int isMetric;
        const char* frame;
        double metres;
    };
    // With isMetric 1 the distance is in kilometres, so 01 28 is 1.40 km or 1400 m; with 2 it is
    // in miles, so 00 19 is 0.25 miles or 402.336 m.
    const Case cases[] = {{1, "A1AA012800", 1400}, {2, "A1AA001900", 402.336}};
    // The path is given for the track at 0.35; a track drawn smaller to keep clear of the readouts
    // takes its path with it.
    const double k = picture->scaleX() / 0.35;
    EXPECT_GT(k, 0.3);
    EXPECT_LE(k, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        state().setting.isMetric = c.isMetric;
        // Goes through the hook, not straight to the delegate, so the quick screen's own handling
        // runs and moves the dot.
        rig->app.hooks.readDistance(bytes(c.frame));
        const auto at = quick::dotOffset(c.metres);
        EXPECT_NEAR(dot->x(), picture->x() + k * at.x, 1e-6);
        EXPECT_NEAR(dot->y(), picture->y() + k * at.y, 1e-6);
        EXPECT_TRUE(rig->log.contains("read quick distance"));
    }
}

// A clock pinned to one moment.
class FixedClock final : public engine::Clock {
  public:
    explicit FixedClock(std::int64_t epoch) : epoch_(epoch) {}
    std::int64_t epochSeconds() const override { return epoch_; }
    std::int32_t utcOffsetSeconds(std::int64_t) const override { return 3600; }

  private:
    std::int64_t epoch_;
};

TEST(PlayDetail, LineFormat) {
    // The app is given references to these objects, so they are declared before it and outlive it.
    engine::VirtualLoop loop;
    // 17:39:05 local time, an hour ahead of UTC.
    FixedClock clock(engine::epochFromCivil(
        {.year = 2014, .month = 12, .day = 20, .hour = 16, .minute = 39, .second = 5}));
    engine::Log log;
    engine::RecordingPlatform platform;
    FakeBridge bridge;
    App app(AppEnv{loop, clock, log, platform, bridge, "", {}});
    app.start();
    auto& s = app.state;
    struct Case {
        const char* device;
        double heart, cal, step, speed, distance, watt;
        bool pause, end;
        int isMetric;
        const char* line;
    };
    // Speed and distance are rounded to one decimal and get a leading 0 if the value is under 10
    // before rounding: 9.96 becomes "10" and then "010". Watt has three digits, filled with zeros
    // or cut to the last three, so 45 is "045" and 1234 is "234". A pause (P) wins over the end
    // (S), and the unknown device is written as T.
    const Case cases[] = {
        {"DEV_Treadmill", 72, 35, 1200, 5.5, 1.23, 0, false, false, 1,
         "12/20/2014,17:39:05,T,72,35,1200,05.5,01.2,000,,M"},
        {"DEV_Bike", 0, 0, 0, 5.0, 0, 45, false, true, 2, "12/20/2014,17:39:05,B,0,0,0,05,00,045,S,E"},
        {"DEV_Elliptical", 0, 0, 0, 12.34, 2, 1234, true, true, 1,
         "12/20/2014,17:39:05,E,0,0,0,12.3,02,234,P,M"},
        {"DEV_Unknow", 0, 0, 0, 9.96, 1.25, 999, false, false, 1,
         "12/20/2014,17:39:05,T,0,0,0,010,01.3,999,,M"},
        {"DEV_Stepper", 0, 0, 0, 0, 10.05, 0, false, false, 1, "12/20/2014,17:39:05,S,0,0,0,00,10.1,000,,M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Text that is already there shows that the line is appended and nothing is overwritten.
        s.detail = "earlier\r\n";
        s.device = c.device;
        s.heart = c.heart;
        s.cal = c.cal;
        s.step = c.step;
        s.speed = c.speed;
        s.distance = c.distance;
        s.watt = c.watt;
        s.isPause = c.pause;
        s.isEnd = c.end;
        s.setting.isMetric = c.isMetric;
        app.play.addCurrentStatusToDetailString();
        EXPECT_EQ(s.detail, std::string("earlier\r\n") + c.line + "\r\n");
    }
}

}  // namespace
