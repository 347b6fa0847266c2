#pragma once
// A fixed workout for the export tests.

#include "export/Workout.h"

namespace testsupport {

inline constexpr std::int64_t kStart = 1797999300;  // 2026-12-23 04:15:00 UTC

// Twelve seconds on a treadmill: heart rate from second 4, a pause at seconds 6 and 7.
inline exporting::Workout shortWorkout() {
    exporting::Workout w;
    w.id = 7;
    w.programeName = "quick";
    w.kind = exporting::Kind::TreadmillRun;
    w.utcOffset = 3600;
    w.timerS = 10;
    w.distanceM = 31;
    w.calories = 2;
    for (int i = 0; i <= 11; ++i) {
        exporting::Sample s;
        s.utc = kStart + i;
        const bool paused = i == 6 || i == 7;
        s.paused = paused;
        s.elapsed = static_cast<std::uint32_t>(i <= 6 ? i : i - 2);
        s.distanceM = s.elapsed * 3.1;
        s.speedKmh = paused ? 0 : 11.16;
        s.incline = 1.5;
        if (i >= 4) s.heart = 120 + i;
        s.steps = s.elapsed * 3;
        if (i >= 2) s.calories = i / 5 + 1;
        w.records.push_back(s);
    }
    return w;
}

}  // namespace testsupport
