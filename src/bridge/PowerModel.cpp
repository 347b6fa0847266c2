#include "bridge/PowerModel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace bridge {

namespace {
constexpr double kWeight = 0.3;  // of a new reading against what the level had
constexpr double kMinRpm = 20;   // below it the rider is hardly turning: readings say nothing
}  // namespace

// About 40 W at the bottom and 220 W at the top of a twenty-level bike at 80 rpm, spread over the
// bike's own range.
double PowerModel::guess(int level) const {
    const double span = std::max(1, max_ - min_);
    return 0.5 + 2.25 * (level - min_) / span;
}

// A level not ridden yet takes the correction of the nearest one that was: a bike's error against
// the guess changes along its levels, so the neighbours know best.
double PowerModel::correction(int level) const {
    if (corrections_.empty()) return 1;
    const auto above = corrections_.lower_bound(level);
    if (above == corrections_.end()) return std::prev(above)->second;
    if (above->first == level || above == corrections_.begin()) return above->second;
    const auto below = std::prev(above);
    return level - below->first <= above->first - level ? below->second : above->second;
}

double PowerModel::watts(int level, double rpm) const {
    return guess(level) * correction(level) * rpm;
}

int PowerModel::levelFor(double targetWatts, double rpm) const {
    const double at = std::max(rpm, kMinRpm);
    int best = min_;
    for (int l = min_; l <= max_; ++l)
        if (std::abs(watts(l, at) - targetWatts) < std::abs(watts(best, at) - targetWatts)) best = l;
    return best;
}

void PowerModel::learn(int level, double rpm, double watts) {
    if (rpm < kMinRpm || watts <= 0 || level < min_ || level > max_) return;
    const double seen = watts / (guess(level) * rpm);
    const auto it = corrections_.find(level);
    corrections_[level] = it == corrections_.end() ? seen : it->second + kWeight * (seen - it->second);
}

}  // namespace bridge
