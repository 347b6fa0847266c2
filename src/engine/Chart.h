#pragma once
// A series of samples made into a polyline's points: scaled into a box and thinned to the pixels it
// covers. Each pixel column keeps its first, lowest, highest and last sample, in time order, so the
// drawn line has every peak of 36,000 samples in a few hundred points.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "engine/Node.h"

namespace engine {

struct Range {
    double low = 0, high = 1;
};

// xs rising; a NaN value is a gap (a reading the console did not give) and breaks the line.
// Values outside `values` are clamped to the box's edges. pixelsPerUnit > 1 thins to finer columns
// (a 2x screen).
std::vector<Vec2> plotSeries(std::span<const double> xs, std::span<const double> values, Range times,
                             Range values_, double width, double height, double pixelsPerUnit = 1);

// The lowest and highest non-NaN value, or absent when there is none.
std::optional<Range> valueRange(std::span<const double> values);

// Round steps for an axis across range: at most maxTicks values, each 1, 2 or 5 times a power of ten.
std::vector<double> axisTicks(Range range, std::size_t maxTicks);

}  // namespace engine
