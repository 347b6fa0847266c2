#pragma once
// The user programs' stored form and the finger drawing's arithmetic: a profile is twenty segment
// values, stored as numbers joined by commas; a touch over the editor picks a segment and a value.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace custom {

constexpr int kSegments = 20;
using Profile = std::array<double, kSegments>;  // segment 1 first

// Exactly twenty finite numbers separated by single commas; anything else is absent.
std::optional<Profile> parseProfile(std::string_view text);
// Each segment in the number form, joined by commas: "0,10.4,8,...".
std::string createValuesStrToDB(const Profile& profile);

// The segment 1..20 under a touch at x: the columns start at 0.17 x screen width + 32.4, 18 wide.
std::optional<int> segmentAt(double x, double screenW);

// A channel's touch band: from its bar's base line up by the bar's length.
struct Band {
    double bottom = 0, height = 0;
};
// How far up the band y lies, 0 to 1; absent unless strictly inside it.
std::optional<double> fractionIn(const Band& band, double y);

// The value drawn at fraction f: speed in tenths above min, incline and resistance in whole steps.
double speedValue(double f, double min, double max);
double stepValue(double f, double min, double max);

// The segment 1..20 in which elapsed seconds fall.
int segmentOf(double elapsed, double totalSeconds);

}  // namespace custom
