#pragma once
// The history: the current user's stored workouts over a date range, with delete and, for a profile
// linked to a cloud account, the upload of ticked rows one after another.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/Clock.h"
#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeHistoryScene(ScreenServices& app);

namespace history {

// value x 10^places + 0.5, floored, divided by 10^places.
double round(double value, int places);
// Seconds as hours:minutes:seconds, each the last two digits of its number.
std::string hms(double seconds);
// "%Y-%m-%d" of a moment in the clock's local time.
std::string localDate(const engine::Clock& clock, std::int64_t epochSeconds);
// The savetime texts a search between two moments spans: the earlier moment's local date through the
// day after the later one's, whichever order they come in.
std::pair<std::string, std::string> searchBounds(const engine::Clock& clock, std::int64_t a, std::int64_t b);
// The moment a local calendar day begins.
std::int64_t localMidnight(const engine::Clock& clock, int year, int month, int day);

}  // namespace history
