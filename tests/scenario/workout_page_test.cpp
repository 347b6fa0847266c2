// A stored workout's page, opened from its history row: the totals are the stored ones and the
// charts draw the stored readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "export/Samples.h"
#include "scene/history.h"
#include "workout_rig.h"

namespace {

// A quick start on the demo console with the pulse moving, left after `ms`.
History storeQuickStart(WorkoutRig& rig, std::int64_t ms) {
    rig.openQuick();
    rig.startWorkout();
    rig.app().stage.widgets().slide("SLIDER_SPEED", 8);
    for (std::int64_t at = 0; at < ms; at += 20'000) {
        rig.console().holdHeartRate(100 + static_cast<int>(at / 20'000 % 5) * 15);
        rig.advance(20'000);
    }
    rig.tap("backBtn");
    rig.advance(2000);
    const auto rows = rig.history();
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? History{} : rows[0];
}

void openPage(WorkoutRig& rig, const History& row) {
    rig.app().ui.gotoScene("scene.history");
    rig.advance(1500);
    rig.tap("searchImage");
    rig.advance(100);
    rig.tap("chart_" + std::to_string(row.id));
    rig.advance(1500);
}

}  // namespace

TEST(WorkoutPage, OpensFromTheRowsChartIconWithTheStoredValues) {
    const struct {
        const char* what;
        sim::ConsoleConfig console;
        const char* motion;  // the totals line that says how fast
    } cases[] = {{"treadmill", sim::ConsoleConfig::treadmill(), "paceValue"},
                 {"bike", sim::ConsoleConfig::bike(), "speedValue"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkoutRig rig(c.console);
        const History row = storeQuickStart(rig, 300'000);
        openPage(rig, row);
        ASSERT_EQ(rig.app().composer.currentKey(), "scene.workoutPage") << "the chart icon opens the page";
        EXPECT_EQ(rig.text("timeValue"), "00:0" + std::to_string(std::stoi(row.time) / 60) + ":" +
                                             (std::stoi(row.time) % 60 < 10 ? "0" : "") +
                                             std::to_string(std::stoi(row.time) % 60))
            << "the stored time";
        EXPECT_NE(rig.text(c.motion).find(c.motion == std::string("paceValue") ? "min/km" : "km/h"),
                  std::string::npos)
            << rig.text(c.motion);

        // The heart line's highest point is the top heart rate shown, which is the stored record's top.
        const auto blob = rig.app().db.getSamples(row.id);
        ASSERT_TRUE(blob) << "a per-second record beside the row";
        const auto samples = exporting::unpackSamples(*blob);
        ASSERT_TRUE(samples);
        int top = 0;
        for (const auto& x : *samples) top = std::max(top, x.heart.value_or(0));
        ASSERT_GT(top, 0);
        EXPECT_EQ(rig.text("topHeartValue"), std::to_string(top) + " bpm");
        const auto* line = dynamic_cast<const engine::Polyline*>(rig.app().stage.find("heartChartLine"));
        ASSERT_NE(line, nullptr) << "a heart chart";
        float highest = 1e9;
        for (const auto& p : line->points())
            if (!std::isnan(p.y)) highest = std::min(highest, p.y);
        const double low = std::stod(rig.text("heartChartLow")), high = std::stod(rig.text("heartChartHigh"));
        const double plotted = high - highest / line->state().height * (high - low);
        EXPECT_NEAR(plotted, top, (high - low) / line->state().height) << "within a pixel of the top reading";

        // The zones' times add up to the workout's time.
        int zoned = 0;
        for (int z = 1; z <= 5; ++z) {
            const std::string t = rig.text("zoneTime" + std::to_string(z));
            ASSERT_EQ(t.size(), 5u) << t;
            zoned += std::stoi(t.substr(0, 2)) * 60 + std::stoi(t.substr(3, 2));
        }
        EXPECT_NEAR(zoned, std::stoi(row.time), 5) << "each zone is rounded down to its second";

        rig.tap("backBtn");
        rig.advance(1500);
        EXPECT_EQ(rig.app().composer.currentKey(), "scene.history") << "back to the list";
    }
}

TEST(WorkoutPage, ARowWithoutALogSaysSo) {
    WorkoutRig rig;
    History h;
    h.programeName = "quick";
    h.time = "120";
    h.distance = "0.5";
    h.speed = "15";
    h.calories = "9";
    h.currentUserId = "1";
    const auto id = rig.app().db.insertHistory(h);
    ASSERT_TRUE(id);
    h.id = *id;
    openPage(rig, h);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.workoutPage");
    EXPECT_EQ(rig.text("noReadings"), "No readings were kept for this workout.");
    EXPECT_EQ(rig.text("timeValue"), "00:02:00");
    EXPECT_EQ(rig.app().stage.find("heartChartLine"), nullptr);
}

// Leaving a stored workout opens its summary in the workout screen's place, and leaving the summary
// goes where that screen's button went; a workout too short to be stored is left at once.
TEST(WorkoutPage, AWorkoutIsLeftThroughItsSummaryWhenItWasStored) {
    const struct {
        const char* button;
        std::int64_t ms;  // how long it ran
        bool summary;
        const char* after;  // where leaving the summary (or the screen) goes
    } cases[] = {
        {"backBtn", 30'000, true, "scene.history"},
        {"gobackBtn", 30'000, true, "scene.menu"},
        {"restartBtn", 30'000, true, "scene.quick"},
        {"backBtn", 5'000, false, "scene.history"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.summary ? "" : ", not stored"));
        WorkoutRig rig;
        // From a screen deeper than the menu, so that back and go back part ways.
        rig.app().ui.gotoScene("scene.history");
        rig.advance(1500);
        rig.openQuick();
        rig.startWorkout();
        rig.advance(c.ms);
        if (std::string(c.button) != "backBtn") {
            rig.tap("pauseBtn");
            rig.advance(2500);
        }
        const auto stack = rig.app().ui.sceneTree;
        rig.tap(c.button);
        rig.advance(1500);
        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), c.summary ? 1u : 0u);
        if (c.summary) {
            ASSERT_EQ(rig.app().composer.currentKey(), "scene.workoutPage");
            EXPECT_EQ(rig.app().ui.sceneTree, stack) << "in the workout screen's place";
            EXPECT_EQ(rig.text("title"), "QUICK START");
            EXPECT_EQ(rig.text("timeValue"), history::hms(std::stod(rows[0].time))) << "the stored values";
            EXPECT_TRUE(rig.app().stage.widgets().exists("PAGE_EXPORT_FIT"));
            rig.tap("backBtn");
            rig.advance(1500);
        }
        EXPECT_EQ(rig.app().composer.currentKey(), c.after);
        EXPECT_FALSE(rig.app().stage.widgets().exists("PAGE_EXPORT_FIT")) << "the page's buttons go with it";
        if (std::string(c.after) == "scene.quick") {
            EXPECT_FALSE(rig.state().isStart) << "a new workout, ready to start";
            EXPECT_EQ(rig.app().ui.sceneTree, stack);
        }
        EXPECT_EQ(rig.history().size(), rows.size()) << "stored once";
    }
}
