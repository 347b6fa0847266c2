// What a workout leaves behind: the detail log and the history row, against the console simulator.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/Windows.h"
#include "plugins/tools.h"
#include "support/TempDir.h"
#include "workout_rig.h"

namespace {

// A readout's number, the LED spaces taken out.
double shownNumber(WorkoutRig& rig, const char* name) {
    std::string t = rig.text(name);
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    // A node that is not there reads as "<no distance>" or the like, from which stod throws, so a
    // missing readout ends the test instead of passing as a number.
    return std::stod(t);
}

// Speed and incline up, then a few minutes, then back.
void runAndLeave(WorkoutRig& rig, std::int64_t ms) {
    // Ends with the workout still running, so that callers can read the readouts or state().time
    // before they tap backBtn themselves. startWorkout has already advanced 4.1 s, so the clock
    // moves ms + 4100 in all.
    rig.startWorkout();
    rig.app().stage.fingerTap(20, 200);
    rig.app().stage.widgets().slide("SLIDER_SPEED", 9);
    rig.advance(ms);
}

TEST(WorkoutRecord, HistoryRowHoldsTheLastReadings) {
    struct Case {
        const char* name;
        int isMetric;
        double kmPerUnit;
        const char* unitLetter;
    };
    // kmPerUnit turns the readout's unit into km; the letter is what the detail line ends with for
    // that unit.
    const Case cases[] = {{"metric", 1, 1, "M"}, {"imperial", 2, 1.609344, "E"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkoutRig rig(sim::ConsoleConfig::treadmill(), c.isMetric);
        rig.openQuick();
        EXPECT_EQ(rig.text("distanceUnit"), c.isMetric == 1 ? "km" : "mile");
        EXPECT_EQ(rig.text("speedUnit"), c.isMetric == 1 ? "km/h" : "mph");
        runAndLeave(rig, 180'000);
        // The readouts are taken while the workout runs, because the row is compared with what the
        // user last saw and the screen changes on leaving.
        const double distance = shownNumber(rig, "distance");
        const double time = rig.state().time;
        const double cal = shownNumber(rig, "calories");
        const double heart = shownNumber(rig, "heart");
        const double steps = shownNumber(rig, "step");
        ASSERT_GT(distance, 0.1);
        // Taken before the tap, which does not move the simulated clock itself; after the advance
        // below, the text would be a second later than the row's savetime.
        const std::string saved = engine::formatDateTime(rig.sim.clock.utcNow());
        rig.tap("backBtn");
        rig.advance(1000);

        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), 1u);
        const History& row = rows[0];
        // The row is in km whichever unit is shown: a readout of 0.5 miles has to be stored as
        // 0.804672.
        const double km = distance * c.kmPerUnit;
        EXPECT_EQ(row.programeName, "quick");
        EXPECT_EQ(row.distance, tools::numText(km));
        EXPECT_EQ(row.time, tools::numText(time));
        // 180 s of running plus the 4.1 s inside startWorkout, with 2 s allowed for when counting
        // begins.
        EXPECT_NEAR(time, 184, 2);
        EXPECT_EQ(row.calories, tools::numText(cal));
        // The stored speed is the average over the workout, not the last speed shown: 0.46 km in
        // 184 s gives 0.46 / (184 / 3600) = 9 km/h.
        EXPECT_EQ(row.speed, tools::numText(km / (time / 3600)));
        EXPECT_EQ(row.heart, tools::numText(heart));
        EXPECT_EQ(row.step, tools::numText(steps));
        EXPECT_EQ(row.rpm, "0");
        EXPECT_EQ(row.watt, "0");
        EXPECT_EQ(row.isUploaded, 0);
        EXPECT_EQ(row.currentUserId, "1");
        EXPECT_EQ(row.savetime, saved);
        EXPECT_EQ(row.detail, rig.state().detail);
        const auto lines = rig.detailLines();
        ASSERT_FALSE(lines.empty());
        const auto last = WorkoutRig::fields(lines.back());
        // An assert, since the lines below index fields 9 and 10, which a shorter line would not
        // have.
        ASSERT_EQ(last.size(), 11u);
        EXPECT_EQ(last[9], "S");
        EXPECT_EQ(last[10], c.unitLetter);
        // The detail line carries the distance in the unit shown, not in km, rounded half up to
        // tenths. Whole hundredths keep the rounding exact: 0.46 becomes 46, (46 + 5) / 10 is 5 in
        // integer division, and so 0.5, with a "0" put before it below 10.
        const long long hundredths = std::llround(distance * 100);
        EXPECT_EQ(last[7], (distance < 10 ? "0" : "") +
                               tools::numText(static_cast<double>((hundredths + 5) / 10) / 10));
    }
}

TEST(WorkoutRecord, TwelveTimerLinesAndAFinalLineAfterSixtyTwoSeconds) {
    WorkoutRig rig;
    rig.openQuick();
    // The button is tapped directly instead of through startWorkout, whose extra 4.1 s would shift
    // the count of timer lines.
    rig.tap("startBtn");
    rig.advance(62'000);
    rig.tap("backBtn");
    // Read with no advance after the tap: the final line and the history row have to be written by
    // the tap itself.
    const auto lines = rig.detailLines();
    // Timer lines at 5, 10 and so on up to 60 s make twelve, and leaving at 62 s adds the
    // thirteenth.
    ASSERT_EQ(lines.size(), 13u) << rig.state().detail;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const auto f = WorkoutRig::fields(lines[i]);
        ASSERT_EQ(f.size(), 11u);
        EXPECT_EQ(f[2], "T");
        // Just the line written on leaving is marked "S"; a timer line of a running workout leaves
        // the field empty.
        EXPECT_EQ(f[9], i + 1 == lines.size() ? "S" : "");
        EXPECT_EQ(f[10], "M");
        EXPECT_EQ(f[8], "000");
    }
    // The timer lines are 5 s apart, from 5 s after the press.
    const auto seconds = [&](std::size_t i) {
        // Field 1 is a time of day as HH:MM:SS, cut at offsets 0, 3 and 6: "10:00:05" gives 36005.
        // Differences hold as long as the run does not cross midnight.
        const std::string t = WorkoutRig::fields(lines[i])[1];
        return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2));
    };
    for (std::size_t i = 1; i < 12; ++i) EXPECT_EQ(seconds(i) - seconds(i - 1), 5) << i;
    EXPECT_EQ(seconds(12) - seconds(11), 2);
    ASSERT_EQ(rig.history().size(), 1u);
    EXPECT_EQ(rig.history()[0].detail, rig.state().detail);
    // Nothing is written after the end.
    rig.advance(20'000);
    // A timer still running would have added four lines in these 20 s.
    EXPECT_EQ(rig.detailLines().size(), 13u);
}

TEST(WorkoutRecord, SavedWhilePausedEndsWithAPausedLine) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.advance(20'000);
    rig.tap("pauseBtn");
    // Longer than the 5 s between timer lines, so at least one of them falls inside the pause.
    rig.advance(6000);
    rig.tap("gobackBtn");
    const auto lines = rig.detailLines();
    ASSERT_GE(lines.size(), 2u);
    // The last line comes from leaving and the one before it from the timer, both during the
    // pause; the first dates from the running part and has no mark.
    EXPECT_EQ(WorkoutRig::fields(lines.back())[9], "P");
    EXPECT_EQ(WorkoutRig::fields(lines[lines.size() - 2])[9], "P") << "the timer writes paused lines too";
    EXPECT_EQ(WorkoutRig::fields(lines.front())[9], "");
    ASSERT_EQ(rig.history().size(), 1u);
}

TEST(WorkoutRecord, OnlyWorkoutsOfMoreThanTenSecondsAreStored) {
    // The two sides of the limit: exactly 10 s leaves no row, 11 s leaves one.
    for (double seconds : {10.0, 11.0}) {
        SCOPED_TRACE(seconds);
        WorkoutRig rig;
        rig.openQuick();
        rig.startWorkout();
        // Steps of 10 ms stop right after the counter reaches the wanted second, where a longer
        // step could run past it. The 2000 steps cap the wait at 20 s, and the assert below
        // catches a counter that never got there.
        for (int i = 0; i < 2000 && rig.state().time < seconds; ++i) rig.advance(10);
        ASSERT_EQ(rig.state().time, seconds);
        rig.tap("backBtn");
        rig.advance(1000);
        EXPECT_EQ(rig.history().size(), seconds > 10 ? 1u : 0u);
    }
}

TEST(WorkoutRecord, TimedWalkRunsToItsEndAndIsStoredWithItsDuration) {
    WorkoutRig rig;
    rig.openQuick(600);
    const auto mark = rig.mark();
    rig.tap("startBtn");
    // One millisecond short of the second frame, which shows that frames are spaced 100 ms apart
    // and not sent together.
    rig.advance(99);
    EXPECT_EQ(rig.receivedFrom(mark), std::vector<std::string>{"6100000001"});
    rig.advance(1);
    EXPECT_EQ(rig.receivedFrom(mark), (std::vector<std::string>{"6100000001", "6202580001"}));
    rig.advance(100);
    EXPECT_EQ(rig.receivedFrom(mark), (std::vector<std::string>{"6100000001", "6202580001", "E100000000"}));
    EXPECT_EQ(rig.console().plannedSeconds(), 600);

    rig.advance(300'000);
    // The readout shows what the console counts down; the walk's time is what has been walked.
    std::string shown = rig.text("time");
    shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
    const int remaining = std::stoi(shown.substr(0, 2)) * 3600 + std::stoi(shown.substr(3, 2)) * 60 +
                          std::stoi(shown.substr(6, 2));
    EXPECT_NEAR(remaining, 300, 2);
    // Exact, unlike the check above: the console's countdown and the app's own time must add up to
    // the plan at any moment.
    EXPECT_EQ(remaining + rig.state().time, 600);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.quick");
    // Together with the time before, this makes just over 610 s, enough for 600 s of walking and
    // the countdown at the start.
    rig.advance(310'000);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.workoutPage") << "the walk's summary";
    const auto rows = rig.history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].time, "600");
    EXPECT_EQ(rig.text("timeValue"), "00:10:00");
    rig.tap("backBtn");
    rig.advance(1500);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.menu") << "where the walk's screen went";
    const auto frames = rig.receivedFrom(mark);
    // Counted from the press up to the menu, so neither the end of the walk nor leaving the
    // summary may send the frame a second time.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "E200000000"), 1);
}

TEST(WorkoutRecord, TimedWalkLeftEarlyStoresTheTimeWalked) {
    WorkoutRig rig;
    rig.openQuick(600);
    rig.startWorkout();
    rig.advance(60'000);
    // Read before leaving; the row must hold this time, about 64 s, and not the 600 s planned.
    const double walked = rig.state().time;
    EXPECT_NEAR(walked, 64, 2);
    rig.tap("backBtn");
    rig.advance(1000);
    const auto rows = rig.history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].time, tools::numText(walked));
}

TEST(WorkoutRecord, UploadIsHandedOverOnlyForALinkedProfile) {
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        WorkoutRig rig;
        if (linked) {
            // The profile is changed before the workout starts, so it is already linked when the
            // workout ends.
            auto user = *rig.app().db.getCurrentUser();
            user.ovyUserId = "4711";
            rig.app().db.saveUser(user);
        }
        int uploads = 0;
        // Takes the place of the real upload and looks at the database from inside the call, which
        // proves that the row and its detail are stored before the hand-over.
        rig.app().hooks.uploadAfterWorkout = [&](std::int64_t id) {
            ++uploads;
            EXPECT_EQ(id, rig.app().db.newestHistoryId());
            EXPECT_EQ(rig.app().db.getHistory(id)->detail, rig.state().detail);
        };
        rig.openQuick();
        rig.startWorkout();
        rig.advance(20'000);
        rig.tap("backBtn");
        rig.advance(1000);
        EXPECT_EQ(rig.history().size(), 1u);
        EXPECT_EQ(uploads, linked ? 1 : 0);
    }
}

TEST(WorkoutRecord, WorkoutTheDatabaseRefusesIsKeptAndStoredAtTheNextStart) {
    TempDir dir;
    double time = 0;
    {
        // Lives in its own block, so that the first app is gone before the second one opens the
        // same folder.
        WorkoutRig rig(sim::ConsoleConfig::treadmill(), 1, dir.str());
        sqlite3* raw = nullptr;  // what damage to the history table does to every insert
        ASSERT_EQ(sqlite3_open((dir.path / "data.db").c_str(), &raw), SQLITE_OK);
        // The replacement table has none of the columns a workout needs, so the app's insert fails
        // although the file itself opens.
        ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE history; CREATE TABLE history (id INTEGER PRIMARY KEY, x)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        rig.openQuick();
        runAndLeave(rig, 60'000);
        time = rig.state().time;
        rig.tap("backBtn");
        rig.advance(1000);
        const auto shown = rig.app().stage.widgets().shownAlert();
        ASSERT_TRUE(shown);
        const auto* alert = rig.app().stage.widgets().get<engine::Alert>(*shown);
        EXPECT_NE(alert->message().find("data.db.unstored"), std::string::npos) << alert->message();
    }
    WorkoutRig next(sim::ConsoleConfig::treadmill(), 1, dir.str());
    // No workout is run in this second session, so the row can come only from what the first one
    // kept.
    const auto rows = next.history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].time, tools::numText(time));
    EXPECT_EQ(rows[0].programeName, "quick");
}

}  // namespace

namespace {

std::string shownAlertText(WorkoutRig& rig) {
    auto& widgets = rig.app().stage.widgets();
    const auto shown = widgets.shownAlert();
    if (!shown) return "<no alert>";
    const std::string text = widgets.get<engine::Alert>(*shown)->message();
    // Pressed after the message is copied, so that the next call finds a later alert instead of
    // this one.
    widgets.pressButton(*shown, 1);
    return text;
}

}  // namespace

// data.db is a link to a folder that is not there (a card not mounted): the user is told at the
// start, each workout is shown in the history and kept beside, and the user is told so; the next start
// that reaches the file stores it.
TEST(WorkoutRecord, WorkoutThatCannotReachDataDbIsKeptSaysSoAndIsStoredLater) {
    TempDir dir;
    // A link may point at a path that does not exist; SQLite can create a missing file but not the
    // missing folder.
    std::filesystem::create_symlink(dir.path / "card" / "data.db", dir.path / "data.db");
    double time = 0;
    {
        WorkoutRig rig(sim::ConsoleConfig::treadmill(), 1, dir.str());
        EXPECT_NE(shownAlertText(rig).find("could not be opened"), std::string::npos);
        rig.openQuick();
        runAndLeave(rig, 60'000);
        time = rig.state().time;
        rig.tap("backBtn");
        rig.advance(1000);
        const std::string told = shownAlertText(rig);
        EXPECT_NE(told.find("kept in \"" + (dir.path / "data.db.unstored").string()), std::string::npos)
            << told;
        EXPECT_EQ(rig.history().size(), 1u) << "the workout is in the history of this session";
    }
    // The folder alone is enough, as the database file is then created through the link.
    std::filesystem::create_directory(dir.path / "card");
    WorkoutRig next(sim::ConsoleConfig::treadmill(), 1, dir.str());
    EXPECT_EQ(next.app().stage.widgets().shownAlert(), std::nullopt) << "nothing to tell";
    const auto rows = next.history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].time, tools::numText(time));
    // The kept copy has to go once its workout is stored, or a later start could store it again.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "data.db.unstored"));
}
