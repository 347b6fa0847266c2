// A quick start workout against the console simulator, as a user runs it: start, the polling with
// its pushes, slider changes, pause and resume, the safety key, refusals, suspend, a lost link, stop.

#include <gtest/gtest.h>

#include <algorithm>

#include "workout_rig.h"

namespace {

using Frames = std::vector<std::string>;

// Follows the frames that reach the simulated console and the state the screen shows for them. The
// helpers here work on slices of the simulator's log: a test takes a mark, acts, advances the
// simulated clock and compares what arrived after the mark. Since polling goes round endlessly,
// running workouts are compared by their first frames and silent ones by the complete slice.
// Expected delays are probed just before and at their limit. A slice shorter than asked for is
// returned as it is, so the comparison fails with the frames printed and nothing is read past the
// end.
Frames firstFrames(const Frames& all, std::size_t n) {
    return {all.begin(), all.begin() + std::min(n, all.size())};
}

// The cast gives the count the same unsigned type as the sizes it is compared with.
std::size_t countOf(const Frames& frames, const std::string& frame) {
    return static_cast<std::size_t>(std::count(frames.begin(), frames.end(), frame));
}

// Searching from position 0 only makes this a test for the prefix A1, which the queries share;
// pushes begin with D and start, pause and stop frames with E.
bool anyQuery(const Frames& frames) {
    return std::any_of(frames.begin(), frames.end(),
                       [](const std::string& f) { return f.rfind("A1", 0) == 0; });
}

// After the countdown, the first set-points are pushed one at a time, each after a status query,
// and then the rotation of queries begins. The last two expected frames, A191 and A189, show it
// wrapping round. Which pushes and queries occur depends on the device: the bike has no speed
// push, and only the elliptical pushes resistance.
TEST(WorkoutQuick, FrameSequenceAfterStartPerDeviceType) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        Frames expected;
    };
    const Case cases[] = {
        {"treadmill",
         sim::ConsoleConfig::treadmill(),
         {"E100000000", "A191000000", "D000500000", "A191000000", "D200000000", "A191000000", "A189000000",
          "A182000000", "A183000000", "A185000000", "A186000000", "A187000000", "A188000000", "A191000000",
          "A189000000"}},
        {"bike",
         sim::ConsoleConfig::bike(),
         {"E100000000", "A191000000", "D200000000", "A191000000", "A189000000", "A182000000", "A183000000",
          "A184000000", "A185000000", "A186000000", "A187000000", "A18A000000", "A191000000", "A189000000"}},
        {"elliptical",
         sim::ConsoleConfig::elliptical(),
         {"E100000000", "A191000000", "D301000000", "A191000000", "D200000000", "A191000000", "A189000000",
          "A182000000", "A183000000", "A184000000", "A185000000", "A186000000", "A187000000", "A188000000",
          "A18A000000", "A18C000000", "A191000000", "A189000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkoutRig rig(c.console);
        rig.openQuick();
        const auto mark = rig.mark();
        rig.tap("startBtn");
        rig.advance(3990);
        EXPECT_EQ(rig.receivedFrom(mark), Frames{"E100000000"}) << "nothing is polled during the countdown";
        // Enough for the pushes and one full round of queries. Only as many frames as expected are
        // compared, because the polling goes on.
        rig.advance(2000);
        EXPECT_EQ(firstFrames(rig.receivedFrom(mark), c.expected.size()), c.expected);
        EXPECT_FALSE(rig.shown("pauseGroup"));
        EXPECT_FALSE(rig.shown("counterGroup"));
    }
}

TEST(WorkoutQuick, ReadoutsFollowTheConsole) {
    WorkoutRig rig;
    rig.openQuick();
    EXPECT_EQ(rig.text("speed"), "0.0");
    EXPECT_EQ(rig.text("time"), "00:00:00");
    rig.startWorkout();
    // 70 s less the countdown still lies in the second minute, so the hours and minutes read 00:01
    // without depending on the exact second. On this screen the time counts up.
    rig.advance(70'000);
    const auto r = rig.console().readings();
    auto plain = [&](const char* name) {
        std::string t = rig.text(name);
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    };
    // The slider was not touched, so the belt runs at the treadmill's lowest speed, the 0.8 pushed
    // at the start.
    EXPECT_EQ(plain("speed"), "0.8");
    EXPECT_EQ(plain("heart"), std::to_string(r.heartRate));
    EXPECT_EQ(plain("time").substr(0, 5), "00:01") << rig.text("time");
    EXPECT_EQ(rig.text("distanceUnit"), "km");
    EXPECT_EQ(rig.text("speedUnit"), "km/h");
    EXPECT_NE(plain("step"), "0");
}

// A changed value must go out among the next two frames, so at most one query already due may come
// before it, and then never again. Speed is sent as a whole part and hundredths: 5.3 gives 05 and
// 1E, which is 30. Incline, level and resistance are whole numbers in one byte.
TEST(WorkoutQuick, SliderChangeIsPushedWithinTwoAnswers) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        const char* slider;
        double value;
        const char* frame;
    };
    const Case cases[] = {
        {"treadmill speed", sim::ConsoleConfig::treadmill(), "SLIDER_SPEED", 5.3, "D0051E0000"},
        {"treadmill incline", sim::ConsoleConfig::treadmill(), "SLIDER_INCLINE", 4, "D204000000"},
        {"bike level", sim::ConsoleConfig::bike(), "SLIDER_INCLINE", 5, "D205000000"},
        {"elliptical resistance", sim::ConsoleConfig::elliptical(), "SLIDER_RESISTANCE", 7, "D307000000"},
        {"elliptical incline", sim::ConsoleConfig::elliptical(), "SLIDER_INCLINE", 3, "D203000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkoutRig rig(c.console);
        rig.openQuick();
        rig.startWorkout();
        rig.advance(2000);
        // A touch on the background opens the panel; only then can the slider be reached.
        EXPECT_FALSE(rig.app().stage.widgets().slide(c.slider, c.value));
        rig.app().stage.fingerTap(20, 200);
        EXPECT_TRUE(rig.shown("controllerGroup"));
        // Between an answer and the next frame, as a finger would be.
        rig.advance(5);
        const auto mark = rig.mark();
        ASSERT_TRUE(rig.app().stage.widgets().slide(c.slider, c.value));
        rig.advance(60);
        EXPECT_EQ(countOf(firstFrames(rig.receivedFrom(mark), 2), c.frame), 1u)
            << testing::PrintToString(rig.receivedFrom(mark));
        rig.advance(3000);
        EXPECT_EQ(countOf(rig.receivedFrom(mark), c.frame), 1u) << "pushed once";
        // With the 60 and 3000 ms before it, this makes 4060 ms since the slide, just past the
        // 4000 ms after which the panel hides.
        rig.advance(1000);
        EXPECT_FALSE(rig.shown("controllerGroup")) << "the panel hides 4000 ms after the last move";
    }
}

// Follows one change the whole way round: the slider sets cmdSpeed, the push moves the console's
// set-point, the next speed answer updates the readout, and agreement between the two marks the
// speed as synced.
TEST(WorkoutQuick, SpeedChangeReachesTheBeltAndTheReadout) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.app().stage.fingerTap(20, 200);
    ASSERT_TRUE(rig.app().stage.widgets().slide("SLIDER_SPEED", 6.5));
    rig.advance(3000);
    EXPECT_DOUBLE_EQ(rig.console().speedSetPoint(), 6.5);
    EXPECT_EQ(rig.text("speed"), "6.5");
    EXPECT_EQ(rig.text("cmdSpeed"), "6.5");
    EXPECT_TRUE(rig.state().isSyncedSpeed);
}

TEST(WorkoutQuick, MovingBackToTheConsoleValuePushesNothing) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(2000);
    rig.app().stage.fingerTap(20, 200);
    const auto mark = rig.mark();
    auto& widgets = rig.app().stage.widgets();
    ASSERT_TRUE(widgets.slide("SLIDER_SPEED", 3));
    // No time passes between the two moves, so the first is still waiting when the second takes it
    // back. The set-point then equals the reported speed again and the pending push must be
    // dropped.
    ASSERT_TRUE(widgets.slide("SLIDER_SPEED", 0.8));  // what the console reports
    EXPECT_TRUE(rig.state().isSyncedSpeed);
    rig.advance(3000);
    // All frames since the mark are searched for the D0 prefix, so a push of 3 would be caught as
    // well as one of 0.8.
    for (const auto& f : rig.receivedFrom(mark)) EXPECT_NE(f.substr(0, 2), "D0") << f;
}

// A pause from the app sends E0 after 500 ms, then a single status query, then nothing. Resuming
// sends only the start frame and goes back to polling without pushing the set-points again.
TEST(WorkoutQuick, PauseAndResumeFromTheApp) {
    WorkoutRig rig;
    rig.openQuick();
    // Taken before the start is pressed, because the detail log is timed from there and its line
    // count is checked at the end.
    const auto start = rig.sim.loop.nowMs();
    rig.startWorkout();
    rig.advance(1000);
    const auto mark = rig.mark();
    rig.tap("pauseBtn");
    EXPECT_TRUE(rig.shown("pauseGroup"));
    rig.advance(499);
    EXPECT_EQ(countOf(rig.receivedFrom(mark), "E000000000"), 0u);
    rig.advance(1);
    EXPECT_EQ(countOf(rig.receivedFrom(mark), "E000000000"), 1u);
    // Queries may still have left during the 500 ms before the pause frame; remembering the count
    // here separates them from what follows the pause.
    const auto polled = rig.receivedFrom(mark).size();
    rig.advance(2100);
    // Only the status query follows the pause; its answer ("paused") keeps the workout paused.
    auto after = rig.receivedFrom(mark);
    EXPECT_EQ(Frames(after.begin() + static_cast<std::ptrdiff_t>(polled), after.end()), Frames{"A191000000"});
    rig.advance(5000);
    EXPECT_EQ(rig.receivedFrom(mark).size(), polled + 1);
    EXPECT_TRUE(rig.state().isPause);
    EXPECT_TRUE(rig.shown("startBtn"));

    const auto resume = rig.mark();
    rig.tap("startBtn");
    rig.advance(4100);
    const auto frames = rig.receivedFrom(resume);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(firstFrames(frames, 3), (Frames{"E100000000", "A191000000", "A189000000"}));
    EXPECT_FALSE(rig.state().isPause);
    EXPECT_FALSE(rig.shown("pauseGroup"));

    // One detail log across the pause: lines stay 5000 ms apart.
    rig.advance(20'000);
    const auto elapsed = rig.sim.loop.nowMs() - start;
    // Whole division gives one line for each full 5000 ms since the start: 36,700 ms would make 7.
    // A second timer begun by the resume would give too many lines, and one stopped by the pause
    // too few.
    EXPECT_EQ(rig.detailLines().size(), static_cast<std::size_t>(elapsed / 5000));
}

TEST(WorkoutQuick, PausedFromTheAppButResumedAtTheConsole) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.tap("pauseBtn");
    rig.advance(1000);
    // The pause frame left at 500 ms, so the console must be paused by now. Without that, resuming
    // at the console would prove nothing.
    ASSERT_EQ(rig.console().status(), sim::ConsoleStatus::Pause);
    rig.console().resumeFromConsole();
    const auto mark = rig.mark();
    rig.advance(1600);  // the status query of the pause finds the console running
    const auto frames = rig.receivedFrom(mark);
    ASSERT_GE(frames.size(), 3u);
    // The status answer alone lifts the pause: no start frame is sent, and the rotation goes
    // straight on after the status query.
    EXPECT_EQ(firstFrames(frames, 3), (Frames{"A191000000", "A189000000", "A182000000"}));
    EXPECT_FALSE(rig.state().isPause);
    EXPECT_FALSE(rig.shown("pauseGroup"));
}

// A pause that begins at the console reaches the app only through the status query. Once it is
// seen, the app stops asking, so a later resume at the console goes unnoticed until start is
// tapped.
TEST(WorkoutQuick, PausedAtTheConsole) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(1000);
    rig.console().pauseFromConsole();
    rig.advance(400);  // one rotation brings the status
    EXPECT_TRUE(rig.state().isPause);
    EXPECT_TRUE(rig.shown("pauseGroup"));
    EXPECT_FALSE(rig.state().canReadDatas);
    // The same mark serves both halves of the test: first to show that nothing arrives, then to
    // find the queries after the resume.
    const auto mark = rig.mark();
    rig.advance(5000);
    EXPECT_TRUE(rig.receivedFrom(mark).empty()) << "polling stops";

    rig.console().resumeFromConsole();
    rig.tap("startBtn");
    rig.advance(4200);
    EXPECT_TRUE(anyQuery(rig.receivedFrom(mark)));
    EXPECT_FALSE(rig.state().isPause);
    EXPECT_TRUE(rig.state().canReadDatas);
}

// The lost key is learned from the status answer and shown on its own overlay. Unlike an ordinary
// pause, which falls silent, this state keeps asking for the status so that the overlay can close
// by itself. The workout does not go on by itself: it stays paused until start is tapped.
TEST(WorkoutQuick, SafetyKeyStopsTheTreadmillAndTheWorkoutRecovers) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(1000);
    rig.console().pullSafetyKey();
    rig.advance(400);
    EXPECT_TRUE(rig.shown("safetykeyGroup"));
    EXPECT_EQ(rig.text("safetykeyText"), "Safety Key Lost");
    EXPECT_EQ(rig.text("safetykeyHint"), "Put the safety key back on the console to go on.")
        << "the overlay says what to do";
    EXPECT_TRUE(rig.state().isPause);
    auto mark = rig.mark();
    rig.advance(4500);
    const auto asked = rig.receivedFrom(mark);
    // Needed next to the check below, because a condition on all elements also holds for an empty
    // list.
    EXPECT_FALSE(asked.empty()) << "the overlay asks whether the key is back";
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](const std::string& f) { return f == "A191000000"; }))
        << "nothing but the status is asked in a safety stop";

    // The key back, the overlay goes by itself: the workout waits on the pause overlay.
    rig.console().insertSafetyKey();
    rig.advance(2500);
    EXPECT_FALSE(rig.shown("safetykeyGroup"));
    EXPECT_TRUE(rig.shown("pauseGroup"));

    mark = rig.mark();
    rig.tap("startBtn");
    rig.advance(4200);
    EXPECT_EQ(rig.receivedFrom(mark).front(), "E100000000");
    EXPECT_TRUE(anyQuery(rig.receivedFrom(mark)));
    EXPECT_FALSE(rig.shown("pauseGroup"));
    EXPECT_FALSE(rig.shown("safetykeyGroup"));
    EXPECT_FALSE(rig.state().isPause);
}

// The same key status is sent by these simulators, but the overlay belongs to the treadmill alone.
// 600 ms leave time for a full rotation, so the status has been read when the check is made.
TEST(WorkoutQuick, BikeAndEllipticalIgnoreTheSafetyKeyStatus) {
    for (auto console : {sim::ConsoleConfig::bike(), sim::ConsoleConfig::elliptical()}) {
        WorkoutRig rig(console);
        rig.openQuick();
        rig.startWorkout();
        rig.console().pullSafetyKey();
        rig.advance(600);
        EXPECT_FALSE(rig.shown("safetykeyGroup"));
    }
}

// The console refuses a start while its motor runs down. Pausing sends E0 at 500 ms and the motor
// needs 2000 ms more, so a tap at 2000 ms falls before the end at 2500 ms. The refusal must bring
// the pause overlay back and leave the workout ready to be started again.
TEST(WorkoutQuick, RefusedStartWhileTheMotorStops) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.tap("pauseBtn");
    rig.advance(2000);  // the motor stops for 2000 ms from the E0 at 500 ms
    // Makes sure the tap really reaches the button, so the alert below comes from the console's
    // refusal and not from a touch that was ignored.
    ASSERT_TRUE(rig.state().canTouch);
    rig.tap("startBtn");
    rig.advance(100);
    auto* window = rig.app().stage.widgets().get<engine::Window>("WIN_WAIT_ALERT");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "Bluetooth");
    EXPECT_EQ(window->text(), "Please wait for the motor stopping.");
    EXPECT_EQ(window->buttons(), std::vector<std::string>{"Okay"});
    EXPECT_TRUE(rig.shown("pauseGroup"));
    EXPECT_FALSE(rig.shown("counterGroup"));
    EXPECT_FALSE(rig.state().canTouch);

    ASSERT_TRUE(rig.app().stage.widgets().pressButton("WIN_WAIT_ALERT", 1));
    // Touch comes back 500 ms after the button is pressed, checked from both sides.
    rig.advance(499);
    EXPECT_FALSE(rig.state().canTouch);
    rig.advance(1);
    EXPECT_TRUE(rig.state().canTouch);

    const auto mark = rig.mark();
    // By now 2000 + 100 + 500 = 2600 ms have passed since the pause, which is beyond the 2500 ms
    // the motor needed, so this start is accepted.
    rig.tap("startBtn");
    rig.advance(4200);
    EXPECT_TRUE(anyQuery(rig.receivedFrom(mark)));
    EXPECT_FALSE(rig.shown("pauseGroup"));
}

// Suspending ends the polling without pausing the workout or the console. After the resume the app
// waits 1000 ms and starts the rotation again at A189, with no start frame and no pause overlay.
TEST(WorkoutQuick, SuspendAndResumeMidWorkout) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(2000);
    rig.app().applicationEvent("suspend");
    rig.advance(100);  // the answer on its way arrives; nothing follows it
    const auto mark = rig.mark();
    rig.advance(10'000);
    EXPECT_TRUE(rig.receivedFrom(mark).empty());
    rig.app().applicationEvent("resume");
    rig.advance(999);
    EXPECT_TRUE(rig.receivedFrom(mark).empty());
    rig.advance(200);
    const auto frames = rig.receivedFrom(mark);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(firstFrames(frames, 2), (Frames{"A189000000", "A182000000"}));
    EXPECT_FALSE(rig.shown("pauseGroup"));
}

TEST(WorkoutQuick, SuspendWhileASpeedAnswerIsOnItsWayIsNoSafetyKeyStop) {
    // 10 km/h answers "A1AA0A..": read as a status it would be the lost safety key.
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.app().stage.fingerTap(20, 200);  // opens the slider panel
    // The value matters: 10 is 0A in hex, the byte that would mean a lost key in a status answer.
    ASSERT_TRUE(rig.app().stage.widgets().slide("SLIDER_SPEED", 10));
    rig.advance(3000);
    ASSERT_DOUBLE_EQ(rig.console().speedSetPoint(), 10);
    // Steps by single milliseconds until the speed query is the last frame received, so the
    // suspend falls between the question and its answer. The limit of 2000 steps keeps a missing
    // query from looping forever, and the check after the loop reports it.
    for (int i = 0; i < 2000 && rig.sim.received().back() != "A182000000"; ++i) rig.advance(1);
    ASSERT_EQ(rig.sim.received().back(), "A182000000");
    rig.app().applicationEvent("suspend");
    rig.advance(1000);
    EXPECT_FALSE(rig.shown("safetykeyGroup"));
    EXPECT_FALSE(rig.state().isPause);
    const auto mark = rig.mark();
    rig.app().applicationEvent("resume");
    rig.advance(1200);
    EXPECT_FALSE(rig.shown("safetykeyGroup"));
    EXPECT_EQ(firstFrames(rig.receivedFrom(mark), 2), (Frames{"A189000000", "A182000000"}));
}

// The workout must be stored from what the app already knows, since the console can no longer be
// asked. The link drops after 20 s, and leaving by the back button writes one row and shows the
// summary before the menu.
TEST(WorkoutQuick, LostLinkStillStoresTheWorkoutOnLeaving) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(20'000);
    rig.sim.bridge.drop();
    rig.advance(100);
    ASSERT_TRUE(rig.app().stage.widgets().exists("WIN_DIS_ALERT"));
    rig.advance(5000);
    ASSERT_TRUE(rig.app().stage.widgets().pressButton("WIN_DIS_ALERT", 1));
    rig.tap("backBtn");
    rig.advance(2000);
    const auto rows = rig.history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].programeName, "quick");
    // A loose lower bound: the 20 s of running must be in the stored time, but its exact second
    // does not matter here.
    EXPECT_GT(std::stod(rows[0].time), 10);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.workoutPage") << "its summary";
    rig.tap("backBtn");
    rig.advance(1500);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.menu");
}

// Both ways out, from the running screen and from the pause overlay, must send E0 and E2 once each
// and no further query. The scene changes only after 500 ms. These runs of a few seconds return
// straight to the menu, without the summary seen after the longer run with the lost link.
TEST(WorkoutQuick, LeavingSendsTheStopFramesOnly) {
    for (const char* button : {"backBtn", "gobackBtn"}) {
        SCOPED_TRACE(button);
        WorkoutRig rig;
        rig.openQuick();
        rig.startWorkout();
        rig.advance(3000);
        // This button is on the pause overlay, so the workout is paused first. The 3000 ms let the
        // pause send its own E0 and status query before the mark is taken; otherwise they would be
        // counted among the stop frames.
        if (std::string(button) == "gobackBtn") {
            rig.tap("pauseBtn");
            rig.advance(3000);
        }
        const auto mark = rig.mark();
        rig.tap(button);
        rig.advance(499);
        EXPECT_EQ(rig.app().composer.currentKey(), "scene.quick");
        rig.advance(5000);
        EXPECT_EQ(rig.receivedFrom(mark), (Frames{"E000000000", "E200000000"}));
        EXPECT_EQ(rig.app().composer.currentKey(), "scene.menu");
        EXPECT_TRUE(rig.app().ui.sceneTree.empty());
        EXPECT_EQ(rig.console().status(), sim::ConsoleStatus::Idle);
    }
}

// The pause button works even when nothing runs: its two frames are sent, but the workout must not
// count as started and the start button has to stay.
TEST(WorkoutQuick, PauseButtonBeforeTheStartKeepsTheStartPanel) {
    WorkoutRig rig;
    rig.openQuick();
    const auto mark = rig.mark();
    rig.tap("pauseBtn");
    rig.advance(3000);
    EXPECT_EQ(rig.receivedFrom(mark), (Frames{"E000000000", "A191000000"}));
    EXPECT_TRUE(rig.shown("startBtn"));
    EXPECT_FALSE(rig.state().isStart);
}

TEST(WorkoutQuick, SecondStartTapFallsInTheLock) {
    WorkoutRig rig;
    rig.openQuick();
    const auto mark = rig.mark();
    rig.tap("startBtn");
    rig.advance(10);
    // Lifts the touch lock by hand, so the second tap is stopped only by the start panel being
    // gone. One start frame shows that this second guard holds by itself.
    rig.app().ui.enableTouch();  // even if something lifted the gate, the panel is gone
    rig.tap("startBtn");
    rig.advance(100);
    EXPECT_EQ(countOf(rig.receivedFrom(mark), "E100000000"), 1u);
}

// Uses the plain simulator rig, which connects no console. The alert keeps the touch lock until
// its button is pressed, however long that takes, and the lock is lifted 500 ms later. A start
// after that runs the countdown but must neither send a frame nor begin polling.
TEST(WorkoutQuick, WithoutAConsoleTheAlertLocksTheScreen) {
    SimRig sim;
    sim.start();
    sim.app.ui.gotoScene("scene.quick");
    sim.loop.advance(1000);
    auto* alert = sim.app.stage.widgets().get<engine::Window>("NOBT_ALERT");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Sorry");
    EXPECT_EQ(alert->text(), "Please connect to Bluetooth Device.");
    EXPECT_EQ(alert->buttons(), std::vector<std::string>{"OK"});
    sim.loop.advance(5000);
    EXPECT_FALSE(sim.app.state.canTouch);
    ASSERT_TRUE(sim.app.stage.widgets().pressButton("NOBT_ALERT", 1));
    sim.loop.advance(499);
    EXPECT_FALSE(sim.app.state.canTouch);
    sim.loop.advance(1);
    EXPECT_TRUE(sim.app.state.canTouch);
    // The start still runs the countdown, but nothing answers.
    auto* start = sim.app.stage.find("startBtn");
    // Taps at the button's own position on the stage, so the touch takes the same way through the
    // lock as a finger's would.
    sim.app.stage.fingerTap(start->x(), start->y());
    EXPECT_EQ(sim.app.stage.find("counterText")->state().text, "3");
    sim.loop.advance(10'000);
    EXPECT_TRUE(sim.received().empty());
    EXPECT_FALSE(sim.app.state.isCanLoopAskBT);
}

// A restart replaces the view with a new one and leaves the scene stack with the menu alone, so
// going back afterwards does not lead to the old workout. The countdown text is back at 3, and the
// old detail log must have stopped.
TEST(WorkoutQuick, RestartRebuildsTheScreenAndKeepsTheStack) {
    WorkoutRig rig;
    rig.openQuick();
    auto* oldView = rig.app().composer.view("scene.quick");
    rig.startWorkout();
    rig.tap("pauseBtn");
    rig.advance(3900);  // the old workout's detail log steps at 5 and 10 s after its start
    rig.tap("restartBtn");
    // The three waits add up to 1800 ms for the leaving, the scene change and the building of the
    // new view.
    rig.advance(500 + 800 + 500);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.quick");
    EXPECT_NE(rig.app().composer.view("scene.quick"), oldView);
    rig.advance(1000);
    EXPECT_EQ(rig.app().ui.sceneTree, std::vector<std::string>{"scene.menu"});
    EXPECT_TRUE(rig.shown("startBtn"));
    EXPECT_EQ(rig.text("counterText"), "3");
    // The old workout's detail log does not carry on into the new one.
    rig.advance(20'000);
    EXPECT_TRUE(rig.state().detail.empty()) << rig.state().detail;
    const auto pressed = rig.sim.loop.nowMs();
    rig.startWorkout();
    rig.advance(20'900);
    // Counted from the new press alone: one line for each full 5000 ms. A leftover timer from the
    // first workout would add lines and break the equality.
    EXPECT_EQ(rig.detailLines().size(), static_cast<std::size_t>((rig.sim.loop.nowMs() - pressed) / 5000));
}

}  // namespace
