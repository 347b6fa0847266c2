/*
 * Thins a series of samples to drawable points and works out value ranges and axis steps.
 * plotSeries walks the samples once, gathering those of one pixel column in an open Column, and
 * flushes it through emit when the column changes, a gap comes or the data ends. A point with NaN
 * coordinates in the result separates two stretches of line.
 */
#include "engine/Chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// Indices of samples, not their values, so that sorting them restores the time order.
struct Column {
    std::size_t first = 0, low = 0, high = 0, last = 0;
};

}  // namespace

std::vector<Vec2> plotSeries(std::span<const double> xs, std::span<const double> values, Range times,
                             Range vr, double width, double height, double pixelsPerUnit) {
    std::vector<Vec2> out;
    const std::size_t n = std::min(xs.size(), values.size());
    const double tSpan = times.high - times.low, vSpan = vr.high - vr.low;
    // Written as a negation so that a NaN span is refused as well as a zero or negative one.
    if (n == 0 || width <= 0 || height <= 0 || !(tSpan > 0)) return out;
    const double columns = std::max(1.0, std::floor(width * std::max(pixelsPerUnit, 1.0)));
    auto px = [&](double x) { return std::clamp((x - times.low) / tSpan, 0.0, 1.0) * width; };
    auto py = [&](double v) {
        // A flat series has no span to divide by and is drawn at half height.
        const double f = vSpan > 0 ? (v - vr.low) / vSpan : 0.5;
        return (1 - std::clamp(f, 0.0, 1.0)) * height;
    };
    // A sample at the very end of the range would compute to one past the last column, so it is
    // held in the last one.
    auto columnOf = [&](double x) {
        return static_cast<long>(std::min(columns - 1, std::floor(px(x) / width * columns)));
    };
    const Vec2 gap{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    auto emit = [&](std::size_t i) {
        const Vec2 p{static_cast<float>(px(xs[i])), static_cast<float>(py(values[i]))};
        if (!out.empty() && !std::isnan(out.back().x) && out.back().x == p.x && out.back().y == p.y) return;
        out.push_back(p);
    };
    std::optional<Column> open;
    long openColumn = 0;
    auto flush = [&] {
        if (!open) return;
        // In time order, so the line runs through the column as the samples did.
        std::size_t keep[] = {open->first, open->low, open->high, open->last};
        // Sorting also puts equal indices side by side, so emit drops the repeats: a column with a
        // single sample yields one point, not four.
        std::sort(std::begin(keep), std::end(keep));
        for (std::size_t i : keep) emit(i);
        open.reset();
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(values[i]) || std::isnan(xs[i])) {
            flush();
            // A run of missing readings adds one gap, and a leading run adds none.
            if (!out.empty() && !std::isnan(out.back().x)) out.push_back(gap);
            continue;
        }
        const long c = columnOf(xs[i]);
        if (open && c != openColumn) flush();
        if (!open) {
            open = Column{i, i, i, i};
            openColumn = c;
            continue;
        }
        if (values[i] < values[open->low]) open->low = i;
        if (values[i] > values[open->high]) open->high = i;
        open->last = i;
    }
    flush();
    if (!out.empty() && std::isnan(out.back().x)) out.pop_back();
    return out;
}

std::optional<Range> valueRange(std::span<const double> values) {
    std::optional<Range> r;
    for (double v : values) {
        if (std::isnan(v)) continue;
        if (!r) r = Range{v, v};
        r->low = std::min(r->low, v);
        r->high = std::max(r->high, v);
    }
    return r;
}

// For 0 to 7 with 5 ticks, rough is 1.75 and power 1, so the step is 2 and the ticks are 0, 2, 4,
// 6. A step is never below rough, which keeps the count within maxTicks.
std::vector<double> axisTicks(Range range, std::size_t maxTicks) {
    std::vector<double> ticks;
    const double span = range.high - range.low;
    if (!(span > 0) || maxTicks < 2) return ticks;
    const double rough = span / static_cast<double>(maxTicks - 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Used when rough exceeds 5 times the power: 7.5 gives a step of 10.
    double step = power * 10;
    for (double m : {1.0, 2.0, 5.0}) {
        if (power * m >= rough) {
            step = power * m;
            break;
        }
    }
    const double first = std::ceil(range.low / step - 1e-9);
    // Multiplying a whole k avoids adding up rounding errors, and the small tolerance keeps a tick
    // that falls on the range's end. The zero case turns a negative zero into a plain one.
    for (double k = first; k * step <= range.high + step * 1e-9; k += 1)
        ticks.push_back(k == 0 ? 0.0 : k * step);
    return ticks;
}

}  // namespace engine
