/*
 * Steers a pulse into a band by moving one set-point in timed steps: due() collects running time,
 * and steer() compares the pulse with the band and with its previous reading.
 */
#include "console/HeartZone.h"

#include <algorithm>
#include <cmath>

namespace sim {

HeartZone::HeartZone(int upper, int lower) {
    if (upper < lower) std::swap(upper, lower);
    // 120/120 lacks 10 and becomes 125/115; 121/118 lacks 7, an odd number, so upper takes the
    // extra one: 125/115.
    const int missing = kMinWidth - (upper - lower);
    if (missing > 0) {
        lower -= missing / 2;
        upper += missing - missing / 2;
    }
    upper_ = upper;
    lower_ = lower;
}

bool HeartZone::due(std::int64_t ms) {
    sinceStep_ += ms;
    if (sinceStep_ < kStepMs) return false;
    sinceStep_ = 0;
    return true;
}

double HeartZone::steer(double pulse, double value, double min, double max, double fine, double coarse) {
    const double rise = lastPulse_ < 0 ? 0 : pulse - lastPulse_;
    lastPulse_ = pulse;
    double next = value;
    if (pulse < lower_ && rise < 1) next += lower_ - pulse > 15 ? coarse : fine;
    if (pulse > upper_ && rise > -1) next -= pulse - upper_ > 15 ? coarse : fine;
    // Whole tenths, so a speed stays one the console can show.
    next = std::round(next * 10) / 10;
    // std::clamp needs max not below min; if it is, min wins.
    return std::clamp(next, min, std::max(min, max));
}

}  // namespace sim
