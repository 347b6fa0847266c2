// A stored workout read back as series: the detail log's lines, its totals, its heart-rate zones.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "plugins/workoutSeries.h"

namespace {

// One row of the log as the console writes it. The fixed fields matter to the tests: T is the
// device, 045 is read back as 45 watts and the final M means metric. A state of "P" marks a paused
// row.
std::string line(const char* time, int heart, const char* speed, const char* state = "") {
    return std::string("03/10/2026,") + time + ",T," + std::to_string(heart) + ",35,1200," + speed +
           ",01.2,045," + state + ",M\r\n";
}

}  // namespace

TEST(WorkoutSeries, TheDetailLogBecomesSeriesOnTheWorkoutsClock) {
    // Three good lines five seconds apart, with an unreadable one among them, and then one almost
    // twelve hours on.
    const std::string detail = line("12:00:05", 0, "05.5") + "garbage line\r\n" + line("12:00:10", 96, "06") +
                               line("12:00:15", 101, "06.5", "P") + line("23:59:58", 99, "7");
    const auto s = seriesFromDetail(detail);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->t.size(), 4u) << "the unreadable line is left out";
    EXPECT_EQ(s->t[0], 5) << "the first line comes five seconds after the start";
    EXPECT_EQ(s->t[1], 10);
    // From 12:00:05 to 23:59:58 is 11 h 59 min 53 s, added to the 5 s at which the first line
    // stands.
    EXPECT_EQ(s->t[3], 5 + 11 * 3600 + 59 * 60 + 53);
    EXPECT_TRUE(std::isnan(s->heart[0])) << "0 is a heart rate the console did not read";
    EXPECT_EQ(s->heart[1], 96);
    EXPECT_EQ(s->speed[0], 5.5);
    EXPECT_EQ(s->watts[2], 45);
    EXPECT_TRUE(s->paused(2));
    EXPECT_FALSE(s->paused(1));
    EXPECT_TRUE(s->metric);
    EXPECT_FALSE(seriesFromDetail("")) << "no lines, no series";
    // A line with too few fields is as good as none.
    EXPECT_FALSE(seriesFromDetail("1,2,3\r\n"));
    // Across midnight the calendar carries on.
    const auto late = seriesFromDetail(
        "03/10/2026,23:59:55,B,80,1,0,10,1,100,,E\r\n03/11/2026,00:00:05,B,81,1,0,10,1,100,,E\r\n");
    ASSERT_TRUE(late);
    // The times of day alone would run backwards here. With the dates, 23:59:55 to 00:00:05 is ten
    // seconds.
    EXPECT_EQ(late->t[1] - late->t[0], 10);
    EXPECT_EQ(late->device, 'B');
    EXPECT_FALSE(late->metric);
}

TEST(WorkoutSeries, TotalsAreTheRowsAndTheHeartRatesComeFromTheLog) {
    // The stored row holds its numbers as text and has no heart rates set, so those can come only
    // from the series.
    History row;
    row.time = "600";
    row.distance = "1.5";
    row.speed = "9";
    row.calories = "80";
    const auto s = seriesFromDetail(line("12:00:05", 0, "05") + line("12:00:10", 150, "06") +
                                    line("12:00:15", 130, "06"));
    const auto t = totalsOf(row, &*s);
    EXPECT_EQ(t.seconds, 600);
    EXPECT_EQ(t.km, 1.5);
    EXPECT_EQ(t.calories, 80);
    EXPECT_EQ(t.topHeart, 150);
    // (150 + 130) / 2 = 140. Counting the missing reading as 0 would give about 93.
    EXPECT_EQ(t.avgHeart, 140) << "the readings only, not the missing one";
    const auto none = totalsOf(row, nullptr);
    // Without a log the top heart rate is absent, not 0.
    EXPECT_FALSE(none.topHeart);
}

TEST(WorkoutSeries, TimeInZonesAddsUpToTheWorkoutsTime) {
    // Age 40: a maximum of 180, zones from 90, 108, 126, 144, 162.
    const auto zones = heartZones(40);
    // The five zones lie end to end in steps of 18, a tenth of the maximum.
    EXPECT_EQ(zones[0].low, 90);
    EXPECT_EQ(zones[4].high, 180);
    // Each reading stands for the time since the one before, and the first for the time since the
    // start. These spans are then scaled to the workout's seconds. In the second case the spans
    // are 5 and 10, so 60 / 15 = 4 turns them into 20 and 40. In the third the paused 30 seconds
    // drop out, leaving 5 and 5, which double to 10 and 10.
    const struct {
        const char* what;
        std::string detail;
        double seconds;
        std::array<double, 5> want;
    } cases[] = {
        {"one reading a zone, each five seconds",
         line("12:00:05", 80, "1") + line("12:00:10", 110, "1") + line("12:00:15", 130, "1") +
             line("12:00:20", 150, "1") + line("12:00:25", 200, "1"),
         25,
         {5, 5, 5, 5, 5}},  // below zone 1 counts as zone 1, above zone 5 as zone 5
        {"the workout's time shared out",
         line("12:00:05", 100, "1") + line("12:00:15", 150, "1"),
         60,
         {20, 0, 0, 40}},
        {"a paused stretch is not workout time",
         line("12:00:05", 100, "1") + line("12:00:35", 150, "1", "P") + line("12:00:40", 150, "1"),
         20,
         {10, 0, 0, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = seriesFromDetail(c.detail);
        ASSERT_TRUE(s);
        const auto got = secondsInZones(*s, 40, c.seconds);
        for (std::size_t z = 0; z < 5; ++z) EXPECT_NEAR(got[z], c.want[z], 1e-9) << "zone " << z + 1;
        // Whatever the spacing of the readings, the shares must add up to the time that was passed
        // in.
        EXPECT_NEAR(std::accumulate(got.begin(), got.end(), 0.0), c.seconds, 1e-9);
    }
    // Without heart rates nothing is shared out.
    const auto blind = secondsInZones(*seriesFromDetail(line("12:00:05", 0, "1")), 40, 30);
    EXPECT_EQ(std::accumulate(blind.begin(), blind.end(), 0.0), 0);
}

TEST(WorkoutSeries, ThePerSecondRecordBecomesSeriesWithItsGapsAndPauses) {
    // Four seconds in a row. Fields that are not set below must come back as missing, not as 0.
    std::vector<exporting::Sample> samples(4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].utc = 1798000000 + static_cast<std::int64_t>(i);
        samples[i].speedKmh = 8 + static_cast<double>(i);
        samples[i].distanceM = 2.5 * static_cast<double>(i);
    }
    samples[1].heart = 120;
    samples[2].heart = 0;  // no hand on the grips
    samples[2].paused = true;
    samples[3].level = 7;
    samples[3].power = 150;
    // The samples go through the stored form first, so this also checks that missing values,
    // pauses and fractions survive packing.
    const auto s = seriesFromSamples(*exporting::unpackSamples(exporting::packSamples(samples)), 'B');
    ASSERT_TRUE(s);
    EXPECT_EQ(s->t, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(s->speed[3], 11);
    // The third sample is at 2 × 2.5 = 5 metres.
    EXPECT_EQ(s->distance[2], 0.005) << "kilometres";
    EXPECT_TRUE(std::isnan(s->heart[0]));
    EXPECT_EQ(s->heart[1], 120);
    EXPECT_TRUE(std::isnan(s->heart[2])) << "a heart rate of 0 is none";
    EXPECT_TRUE(s->paused(2));
    EXPECT_EQ(s->incline[3], 7) << "a bike's level in the incline column";
    EXPECT_TRUE(std::isnan(s->incline[0]));
    EXPECT_EQ(s->watts[3], 150);
    EXPECT_EQ(s->device, 'B');
    EXPECT_FALSE(seriesFromSamples({}, 'T'));
}

// A route ride's positions fill the track's box at one scale both ways, north up, east right.
TEST(WorkoutSeries, TheTrackKeepsTheRidesShapeInItsBox) {
    // Makes a ride of one sample a second from pairs of latitude and longitude. At least one pair
    // is needed, since an empty record gives no series to dereference.
    auto ride = [](std::vector<std::pair<double, double>> at) {
        std::vector<exporting::Sample> samples(at.size());
        for (std::size_t i = 0; i < at.size(); ++i) {
            samples[i].utc = 1798000000 + static_cast<std::int64_t>(i);
            if (std::isnan(at[i].first)) continue;  // a second without a position
            samples[i].lat = at[i].first;
            samples[i].lng = at[i].second;
        }
        return *seriesFromSamples(samples, 'T');
    };
    const double nan = std::nan("");
    // The expected points follow from the box. A track with no width is centred at x = 50, one
    // with no height at y = 25, and y grows downwards, so the northern end is at 0. About 60 N the
    // ride is 0.5 wide to 1 high; the height allows a scale of 50, so the width is 25, from 37.5
    // to 62.5.
    const struct {
        const char* what;
        std::vector<std::pair<double, double>> at;
        engine::Vec2 first, last;  // in a 100 x 50 box
    } cases[] = {
        {"northwards: the whole height, centred", {{10, 5}, {10.5, 5}, {11, 5}}, {50, 50}, {50, 0}},
        {"eastwards: the whole width", {{0, 20}, {0, 21}}, {0, 25}, {100, 25}},
        // At 60 degrees a degree east is half a degree north on the ground: a square of degrees is
        // twice as tall as wide.
        {"a degree each way about 60 N", {{59.5, 0}, {60.5, 1}}, {37.5, 50}, {62.5, 0}},
        {"across the antimeridian in one piece", {{0, 179.5}, {0, -179.5}}, {0, 25}, {100, 25}},
        {"a second without a position is passed over", {{0, 0}, {nan, nan}, {0, 1}}, {0, 25}, {100, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto points = trackPoints(ride(c.at), 100, 50);
        // Only a minimum is asked for, because points that fall too close together may be dropped.
        // The ride's two ends must still be the first and last points.
        ASSERT_GE(points.size(), 2u);
        EXPECT_NEAR(points.front().x, c.first.x, 0.01);
        EXPECT_NEAR(points.front().y, c.first.y, 0.01);
        EXPECT_NEAR(points.back().x, c.last.x, 0.01);
        EXPECT_NEAR(points.back().y, c.last.y, 0.01);
        for (const auto& p : points) {
            EXPECT_TRUE(p.x >= -0.01 && p.x <= 100.01 && p.y >= -0.01 && p.y <= 50.01) << p.x << "," << p.y;
        }
    }
    // Nothing to draw: no positions, one, or all the same.
    EXPECT_TRUE(trackPoints(ride({{nan, nan}, {nan, nan}}), 100, 50).empty());
    EXPECT_TRUE(trackPoints(ride({{1, 1}}), 100, 50).empty());
    EXPECT_TRUE(trackPoints(ride({{1, 1}, {1, 1}, {1, 1}}), 100, 50).empty());
    // An hour at one point a second on a short road: no two kept points within half a pixel.
    std::vector<std::pair<double, double>> slow;
    // The ride runs due north and fills the 50 pixels of height, so its points lie about 0.014
    // pixels apart before thinning.
    for (int i = 0; i < 3600; ++i) slow.push_back({50 + i * 1e-6, 8});
    const auto thinned = trackPoints(ride(slow), 100, 50);
    // 50 pixels hold at most 100 gaps of half a pixel, which makes 101 points.
    EXPECT_LE(thinned.size(), 101u);
    // The last pair is checked as well, so keeping the ride's end is no excuse for a shorter gap.
    for (std::size_t i = 1; i < thinned.size(); ++i)
        EXPECT_GE(std::hypot(thinned[i].x - thinned[i - 1].x, thinned[i].y - thinned[i - 1].y), 0.5);
}
