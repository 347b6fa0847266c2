// A stored workout's page, opened from its history row: the totals are the stored ones and the
// charts draw the stored readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/Chart.h"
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

// A quick start's row straight into the database, with a per-second record of `samples` if any.
History storeRow(WorkoutRig& rig, const std::string& seconds, const std::vector<exporting::Sample>& samples) {
    History h;
    h.programeName = "quick";
    h.time = seconds;
    h.distance = "1";
    h.speed = "12";
    h.calories = "20";
    h.currentUserId = "1";
    const auto id = rig.app().db.insertHistory(h);
    EXPECT_TRUE(id);
    h.id = id.value_or(0);
    if (!samples.empty()) {
        EXPECT_TRUE(rig.app().db.insertSamples(h.id, exporting::packSamples(samples)));
    }
    return h;
}

// The lowest and highest value a chart's line draws, read back through its axis' numbers.
engine::Range plottedRange(WorkoutRig& rig, const std::string& chart) {
    const auto* line = dynamic_cast<const engine::Polyline*>(rig.app().stage.find(chart + "Line"));
    EXPECT_NE(line, nullptr) << chart;
    if (!line) return {};
    float top = 1e9f, bottom = -1e9f;
    for (const auto& p : line->points()) {
        if (std::isnan(p.y)) continue;
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const double h = line->state().height;
    EXPECT_GT(top, 0.5) << chart << ": the line keeps off the chart's top edge";
    EXPECT_LT(bottom, h - 0.5) << chart << ": and off its bottom edge";
    const double low = std::stod(rig.text(chart + "Low")), high = std::stod(rig.text(chart + "High"));
    return {high - bottom / h * (high - low), high - top / h * (high - low)};
}

}  // namespace

// The heart line and a route ride's heights draw the stored readings, their highest and lowest at
// the record's, with room above and below.
TEST(WorkoutPage, AChartsLineSpansTheStoredReadingsWithinItsBox) {
    const struct {
        const char* what;
        const char* chart;
        int metric;
        double (*reading)(int second);  // over 300 seconds
        double scale;                   // the record's unit to the chart's
    } cases[] = {
        {"a pulse under zone one", "heartChart", 1, [](int i) { return 70.0 + i % 20; }, 1},
        {"a pulse over zone five", "heartChart", 1, [](int i) { return 175.0 + i % 25; }, 1},
        {"a steady pulse", "heartChart", 1, [](int) { return 120.0; }, 1},
        {"a route's heights", "elevationChart", 1, [](int i) { return 210 + 45 * std::sin(i / 40.0); }, 1},
        {"below the sea, in feet", "elevationChart", 0, [](int i) { return -20 - i / 10.0; }, 3.2808399},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorkoutRig rig(sim::ConsoleConfig::bike(), c.metric);
        const bool heart = std::string(c.chart) == "heartChart";
        std::vector<exporting::Sample> samples;
        double lowest = 1e9, highest = -1e9;
        for (int i = 0; i < 300; ++i) {
            exporting::Sample x;
            x.utc = 1798000000 + i;
            x.elapsed = static_cast<std::uint32_t>(i);
            x.distanceM = i * 3.0;
            x.speedKmh = 12;
            const double v = c.reading(i);
            if (heart) {
                x.heart = static_cast<int>(v);
            } else {
                x.lat = 51.2 + i * 1e-4;
                x.lng = 7.1;
                x.elevationM = v;
            }
            lowest = std::min(lowest, v * c.scale);
            highest = std::max(highest, v * c.scale);
            samples.push_back(x);
        }
        const History row = storeRow(rig, std::to_string(samples.size()), samples);
        openPage(rig, row);
        ASSERT_EQ(rig.app().composer.currentKey(), "scene.workoutPage");
        const auto* line = dynamic_cast<const engine::Polyline*>(rig.find(std::string(c.chart) + "Line"));
        ASSERT_NE(line, nullptr);
        const double pixel = (std::stod(rig.text(std::string(c.chart) + "High")) -
                              std::stod(rig.text(std::string(c.chart) + "Low"))) /
                             line->state().height;
        const auto drawn = plottedRange(rig, c.chart);
        EXPECT_NEAR(drawn.low, lowest, pixel) << "the record's lowest";
        EXPECT_NEAR(drawn.high, highest, pixel) << "the record's highest";
        EXPECT_EQ(rig.find("elevationChartLine") != nullptr, !heart)
            << "heights only where the ride had them";
    }
}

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
    openPage(rig, storeRow(rig, "120", {}));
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
