#pragma once
// A stored workout as the exports see it: the history row's totals and its records, from the
// per-second samples or, for rows stored before them, from the five-second detail log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/Samples.h"
#include "records.h"

namespace exporting {

enum class Kind { TreadmillRun, TreadmillWalk, Bike, Elliptical, Stepper };

struct Workout {
    std::int64_t id = 0;
    std::string programeName;
    Kind kind = Kind::TreadmillRun;
    std::int32_t utcOffset = 0;  // seconds east of UTC where it was done
    // The row's totals, which the files' summaries carry unchanged.
    std::uint32_t timerS = 0;
    double distanceM = 0;
    int calories = 0;
    std::vector<Sample> records;  // ascending time; at least one

    std::int64_t startUtc() const { return records.front().utc; }
    std::int64_t endUtc() const { return records.back().utc; }
};

// A treadmill workout counts as a walk below this average speed.
constexpr double kWalkBelowKmh = 6.5;

// Absent with the reason in *error when the row has neither samples nor a readable detail log.
std::optional<Workout> workoutFromHistory(const History& row, std::optional<std::string_view> samples,
                                          std::string* error = nullptr);

}  // namespace exporting
