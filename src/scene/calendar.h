#pragma once
// The workout calendar: what the cloud service plans for the linked account over the seven days around
// today, each planned workout one tap from its start: a walk as a timed quick start, a named program
// as its preset program, both with the planned duration.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeCalendarScene(ScreenServices& app);

namespace calendar {

// The preset program a workout name stands for; exact, case-sensitive whole names. "Walk" is none.
std::optional<int> searchIdByProgrameName(std::string_view name);
// "trea_" + n on a treadmill, "pro_" + n on every other console.
std::string programKey(int number, std::string_view device);
// "month/day/year," of the seven local days from two days before now to four days after.
std::vector<std::string> dayPrefixes(const engine::Clock& clock, std::int64_t now);

struct PlannedWorkout {
    std::optional<int> program;  // absent for a walk
    std::string date;            // the line's first field, as sent
    std::string minutes;         // the line's third field, as sent
    int runTime = 0;             // planned seconds
};

// A real plan holds a workout or two a day; a reply beyond these is cut to them.
inline constexpr std::size_t kMaxRowsPerDay = 20;
inline constexpr std::size_t kMaxRows = 100;
// A "month/day/year" date in a language's order: pattern holds {D}, {M} and {Y} ({DD} and {MM}
// with a leading zero). A date of another shape is given back as sent.
std::string localDate(std::string_view date, std::string_view pattern);

// The window's workouts in a calendar reply, in reply order: lines that begin with one of the prefixes
// (letter case ignored) and name a walk or a known program with a duration the console can count, at
// most kMaxRowsPerDay of each day and kMaxRows in all; leftOut (when given) counts the rest.
std::vector<PlannedWorkout> plannedWorkouts(std::string_view reply, const std::vector<std::string>& prefixes,
                                            std::size_t* leftOut = nullptr);

}  // namespace calendar
