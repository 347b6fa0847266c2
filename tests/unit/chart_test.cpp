// Samples made into a chart's points: scaled into the box, thinned to its pixels, every peak kept.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/Chart.h"
#include "engine/Loop.h"
#include "engine/Render.h"
#include "engine/Stage.h"

using engine::Range;

namespace {

// Stands for a reading that was not given.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One sample a second from 0, so n samples end at second n - 1; that is why the time ranges below
// stop at 35999, 3, 2 or 1.
std::vector<double> seconds(std::size_t n) {
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<double>(i);
    return t;
}

}  // namespace

TEST(Chart, TenHoursOfSamplesKeepEveryPeakInAFewPointsPerPixel) {
    const std::size_t n = 36000;
    const auto t = seconds(n);
    std::vector<double> hr(n);
    // The wave stays between 100 and 140 and each pixel column covers 90 samples, so a thinning
    // that averaged or skipped samples would lose the lone 191 and 61 set below.
    for (std::size_t i = 0; i < n; ++i) hr[i] = 120 + 20 * std::sin(static_cast<double>(i) / 50);
    hr[12345] = 191;  // one beat's spike
    hr[30000] = 61;   // and one dip
    const auto points = engine::plotSeries(t, hr, {0, 35999}, {60, 200}, 400, 100);
    EXPECT_LE(points.size(), 4u * 400) << "at most four points a pixel column";
    EXPECT_GE(points.size(), 400u);
    // y grows downward: the highest reading has the smallest y. The spike lands at (1 - 131/140) x
    // 100 = 6.43 and the dip at 99.29.
    float top = 1e9, bottom = -1e9;
    for (const auto& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
        ASSERT_GE(p.x, 0);
        ASSERT_LE(p.x, 400);
    }
    EXPECT_NEAR(top, (1 - (191.0 - 60) / 140) * 100, 1e-3) << "the spike is the line's highest point";
    EXPECT_NEAR(bottom, (1 - (61.0 - 60) / 140) * 100, 1e-3) << "the dip its lowest";
    for (std::size_t i = 1; i < points.size(); ++i) ASSERT_LE(points[i - 1].x, points[i].x) << "in time order";
}

TEST(Chart, AReadingNotGivenBreaksTheLineAndOutOfRangeValuesAreClamped) {
    const struct {
        const char* what;
        std::vector<double> values;
        std::size_t gaps;
    } cases[] = {
        {"no gaps", {1, 2, 3, 4}, 0},
        {"one gap", {1, kNaN, 3, 4}, 1},
        {"a run of gaps counts once", {1, kNaN, kNaN, 4}, 1},
        {"gaps at the ends draw nothing there", {kNaN, 2, 3, kNaN}, 0},
        {"nothing but gaps", {kNaN, kNaN, kNaN, kNaN}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto points = engine::plotSeries(seconds(4), c.values, {0, 3}, {0, 4}, 300, 100);
        std::size_t gaps = 0;
        // A break in the line is a point whose x is NaN. It is put only between two drawn
        // stretches, once however many readings are missing.
        for (const auto& p : points) gaps += std::isnan(p.x);
        EXPECT_EQ(gaps, c.gaps);
    }
    const std::vector<double> wild = {-50, 500};
    const auto clamped = engine::plotSeries(seconds(2), wild, {0, 1}, {0, 100}, 100, 50);
    ASSERT_EQ(clamped.size(), 2u);
    EXPECT_EQ(clamped[0].y, 50) << "below the range: the box's bottom";
    EXPECT_EQ(clamped[1].y, 0) << "above it: the top";
    EXPECT_TRUE(engine::plotSeries(seconds(2), wild, {0, 0}, {0, 1}, 100, 50).empty()) << "no time span";
}

TEST(Chart, AxisTicksAreRoundAndWithinTheRange) {
    // The count is an upper limit, and the step grows until the ticks fit. For 61 to 187 with at
    // most 5, a step of 20 would give six ticks (80 to 180), so the step is 50 and leaves 100 and
    // 150. A range without width has no ticks.
    const struct {
        Range range;
        std::size_t most;
        std::vector<double> ticks;
    } cases[] = {
        {{0, 10}, 6, {0, 2, 4, 6, 8, 10}},
        {{0, 3600}, 5, {0, 1000, 2000, 3000}},
        {{61, 187}, 5, {100, 150}},
        {{0.2, 1.3}, 4, {0.5, 1}},
        {{-3, 3}, 4, {-2, 0, 2}},
        {{5, 5}, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range.low);
        const auto got = engine::axisTicks(c.range, c.most);
        ASSERT_EQ(got.size(), c.ticks.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ticks[i], 1e-9);
    }
}

TEST(Chart, APolylineNodeReachesTheMirrorAsOneLine) {
    engine::VirtualLoop loop;
    engine::Stage stage(loop, 512, 320);
    engine::MemoryRenderer mirror(&loop);
    stage.setObserver(&mirror);
    auto& line = stage.root().addPolyline(300, 80);
    line.setName("heartLine");
    // Three samples over 300 pixels need no thinning, so all three points stay.
    line.setPoints(engine::plotSeries(seconds(3), std::vector<double>{1, 3, 2}, {0, 2}, {0, 4}, 300, 80));
    EXPECT_NE(mirror.dump().find("Polyline heartLine 0,0 300x80 points=3"), std::string::npos) << mirror.dump();
    line.setArea(true);
    EXPECT_NE(mirror.dump().find("points=3 area"), std::string::npos) << mirror.dump();
    // The box is the node's own size, not the extent of its points, whose y runs only from 20 to
    // 60 here.
    double l, t, r, b;
    ASSERT_TRUE(line.localBox(l, t, r, b));
    EXPECT_EQ(r - l, 300);
    EXPECT_EQ(b - t, 80);
}
