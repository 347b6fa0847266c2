#pragma once
// A stored workout as series over time, for its page: read from the five-second detail log (every
// row has one), with its totals and the time spent in each heart-rate zone.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Node.h"
#include "export/Samples.h"
#include "records.h"

struct WorkoutSeries {
    // Seconds from the start button, rising; every other column has one value per time, NaN where the
    // console gave no reading (a heart rate of 0: no hand on the grips).
    std::vector<double> t;
    std::vector<double> speed, distance, heart, calories, steps, watts;
    std::vector<double> incline, cadence;  // the per-second record only (incline or level)
    std::vector<double> lat, lng;          // the per-second record of a route ride; NaN elsewhere
    std::vector<double> elevation;         // metres, where lat and lng are
    bool metric = true;                    // speed and distance in km/h and km, else mph and miles
    char device = 'T';                     // the detail line's type letter: T, B, E or S
    bool paused(std::size_t i) const { return i < pausedAt.size() && pausedAt[i]; }
    std::vector<bool> pausedAt;
};

// The per-second record (km/h and km); t from the first sample's moment, pauses included.
std::optional<WorkoutSeries> seriesFromSamples(const std::vector<exporting::Sample>& samples, char device);

// The detail log's lines in order; lines that are not eleven fields with a date and time are left
// out. Absent when no line can be read.
std::optional<WorkoutSeries> seriesFromDetail(std::string_view detail);

// A route ride's positions in a width x height box, north up and east to the right, at one scale
// both ways (metres on the ground, near enough over a ride) and centred; a point closer than half
// a pixel to the last one kept is left out. Empty when fewer than two positions were kept.
std::vector<engine::Vec2> trackPoints(const WorkoutSeries& s, double width, double height);

struct WorkoutTotals {
    double seconds = 0, km = 0, kmh = 0, calories = 0, steps = 0, rpm = 0, watts = 0;
    std::optional<double> avgHeart, topHeart;  // absent when no heart rate was read
};
// The row's stored values (time, distance, calories...: what history lists) with the average and top
// heart rate from the series.
WorkoutTotals totalsOf(const History& row, const WorkoutSeries* series);

// The five heart-rate zones, 50-60 % ... 90-100 % of the maximum the heart-rate programs use
// (220 - age), as [low, high) in beats a minute.
struct HeartZone {
    double low, high;
};
std::array<HeartZone, 5> heartZones(int age);

// The workout's `seconds` shared out over the zones by the time the readings spent in each (paused
// stretches left out): below zone 1 counts as zone 1, above zone 5 as zone 5, so with a heart rate
// read throughout the zones add up to `seconds`.
std::array<double, 5> secondsInZones(const WorkoutSeries& s, int age, double seconds);
