// The per-second record a workout leaves beside its history row, and the files made from it,
// against the console simulator.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/NumberText.h"
#include "export/Export.h"
#include "export/Samples.h"
#include "formats/FitReader.h"
#include "plugins/tools.h"
#include "workout_rig.h"

namespace {

// What one run left, read back three ways. A part that could not be read stays empty, so tests
// check for that before using it.
struct StoredRun {
    History row;
    std::vector<exporting::Sample> samples;
    sim::FitFile fit;
};

// A quick start: speed up, run, pause for 20 s, run on, leave.
StoredRun quickStart(sim::ConsoleConfig console, int isMetric, std::optional<int> heldHeart) {
    WorkoutRig rig(std::move(console), isMetric);
    // Set before the start, so the held value applies to the whole workout; without one the
    // simulator's own heart rate is used.
    if (heldHeart) rig.sim.bridge.console().holdHeartRate(*heldHeart);
    rig.openQuick();
    rig.startWorkout();
    rig.app().stage.fingerTap(20, 200);
    rig.app().stage.widgets().slide("SLIDER_SPEED", 9);
    rig.advance(90'000);
    rig.tap("pauseBtn");
    rig.advance(20'000);
    rig.tap("startBtn");
    rig.advance(60'000);
    rig.tap("backBtn");
    rig.advance(1000);
    StoredRun out;
    const auto rows = rig.history();
    // EXPECT and early returns are used here because gtest's ASSERT macros return nothing and do
    // not compile in a function with a result.
    EXPECT_EQ(rows.size(), 1u);
    if (rows.empty()) return out;
    out.row = rows[0];
    const auto blob = rig.app().db.getSamples(out.row.id);
    EXPECT_TRUE(blob) << "the per-second record is stored with the row";
    // A record that does not unpack becomes an empty list, which the callers' asserts then report.
    if (blob) out.samples = exporting::unpackSamples(*blob).value_or(std::vector<exporting::Sample>{});
    std::string error;
    const auto file = exporting::exportHistory(rig.app().db, out.row.id, exporting::Format::Fit, &error);
    EXPECT_TRUE(file) << error;
    if (file) {
        // The exported bytes are parsed again, so the checks are made on the file's content and
        // not on what the exporter was given.
        auto fit = sim::readFit(file->bytes, &error);
        EXPECT_TRUE(fit) << error;
        if (fit) out.fit = std::move(*fit);
    }
    return out;
}

TEST(WorkoutSamples, EverySecondIsKeptAndTheFileCarriesTheRowsTotals) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        int isMetric;
        std::uint64_t sport;
    };
    const Case cases[] = {{"treadmill metric", sim::ConsoleConfig::treadmill(), 1, 1},
                          {"treadmill imperial", sim::ConsoleConfig::treadmill(), 2, 1},
                          {"bike", sim::ConsoleConfig::forDevice("bike").value(), 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StoredRun run = quickStart(c.console, c.isMetric, std::nullopt);
        ASSERT_FALSE(run.samples.empty());
        const auto& last = run.samples.back();
        // The row's distance is text in km, also for the imperial case: "1.5" gives 1500 m.
        const double rowMetres = *engine::parseNumber(run.row.distance) * 1000;
        EXPECT_NEAR(last.distanceM, rowMetres, 0.01) << "the last sample is the stored end";
        EXPECT_EQ(tools::numText(last.elapsed), run.row.time);
        // One a second, the 20 s pause included, from the first second the console counted.
        for (std::size_t i = 1; i < run.samples.size() - 1; ++i)
            ASSERT_EQ(run.samples[i].utc - run.samples[i - 1].utc, 1);
        const auto paused =
            std::count_if(run.samples.begin(), run.samples.end(), [](const auto& s) { return s.paused; });
        EXPECT_NEAR(static_cast<double>(paused), 18, 3) << "the pause is marked";
        // elapsed stands still during the pause while samples go on, so there must be clearly more
        // samples than seconds walked.
        EXPECT_GE(run.samples.size(), last.elapsed + 15u) << "wall-clock seconds, pause included";

        const auto& session = *run.fit.all(18).at(0);
        // FIT keeps the session's distance in hundredths of a metre and its time in thousandths of
        // a second: 1500 m is 150000, and 154 s is 154000.
        EXPECT_EQ(session.fields.at(9), static_cast<std::uint64_t>(std::llround(rowMetres * 100)));
        EXPECT_EQ(session.fields.at(8), *engine::parseInt(run.row.time) * 1000);
        EXPECT_EQ(session.fields.at(5), c.sport);
        // Each sample becomes one record message, the paused ones included.
        EXPECT_EQ(run.fit.all(20).size(), run.samples.size());
        // The pause stopped the timer and the resume started it: start, stop, start, stop.
        std::vector<std::uint64_t> events;
        for (const auto* e : run.fit.all(21)) events.push_back(e->fields.at(1));
        EXPECT_EQ(events, (std::vector<std::uint64_t>{0, 4, 0, 4}));
    }
}

TEST(WorkoutSamples, AHeartRateTheConsoleDidNotReportIsLeftOut) {
    // A held rate of 0 stands for a console that reports none.
    const StoredRun none = quickStart(sim::ConsoleConfig::treadmill(), 1, 0);
    ASSERT_FALSE(none.samples.empty());
    for (const auto& s : none.samples) ASSERT_FALSE(s.heart);
    for (const auto* r : none.fit.all(20)) ASSERT_FALSE(r->has(3)) << "neither 0 nor 255 is written";
    // With no rate in any record, the session has no average either; a 0 there would read as a
    // measurement.
    EXPECT_FALSE(none.fit.all(18).at(0)->has(16));

    const StoredRun some = quickStart(sim::ConsoleConfig::treadmill(), 1, 130);
    // Checked first, since back() on an empty list is undefined.
    ASSERT_FALSE(some.fit.all(20).empty());
    EXPECT_EQ(some.fit.all(20).back()->fields.at(3), 130u);
    // The rate is held at 130 throughout, so the session's average must be 130 too.
    EXPECT_EQ(some.fit.all(18).at(0)->fields.at(16), 130u);
}

}  // namespace
