/*
 * Converts a twenty-segment profile to and from its stored text and maps touches and elapsed time
 * to segments and values. All functions are pure: state such as the current segment stays with the
 * caller. Segment numbers run from 1, while Profile indexes run from 0, so callers subtract one.
 */
#include "scene/customProfile.h"

#include <algorithm>
#include <cmath>

#include "engine/NumberText.h"
#include "plugins/tools.h"

namespace custom {

std::optional<Profile> parseProfile(std::string_view text) {
    Profile out{};
    std::size_t at = 0;
    for (int i = 0; i < kSegments; ++i) {
        const std::size_t comma = text.find(',', at);
        const bool last = i == kSegments - 1;
        // The last piece runs to the end; any other ends at its comma.
        if (last != (comma == std::string_view::npos)) return std::nullopt;
        const std::string_view piece = text.substr(at, last ? std::string_view::npos : comma - at);
        const auto v = engine::parseNumber(piece);
        if (!v) return std::nullopt;
        out[static_cast<std::size_t>(i)] = *v;
        at = comma + 1;
    }
    return out;
}

std::string createValuesStrToDB(const Profile& profile) {
    std::string out;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        if (i > 0) out += ',';
        out += tools::numText(profile[i]);
    }
    return out;
}

// On a screen 480 wide the columns start at 114, so x = 150 gives dx = 36 and segment 3. The open
// limits keep the result within 1 to 20.
std::optional<int> segmentAt(double x, double screenW) {
    const double dx = x - (0.17 * screenW + 32.4);
    if (!(dx > 0 && dx < 360)) return std::nullopt;
    return static_cast<int>(std::floor(dx / 18)) + 1;
}

std::optional<double> fractionIn(const Band& band, double y) {
    if (!(y < band.bottom && y > band.bottom - band.height)) return std::nullopt;
    return (band.bottom - y) / band.height;
}

// With f = 0.5, min 1 and max 16 the rise is 7.5 and the value 8.5.
double speedValue(double f, double min, double max) {
    return std::floor(f * (max - min) * 10 + 0.5) / 10 + min;
}

double stepValue(double f, double min, double max) {
    return std::floor(f * (max - min) + 0.5) + min;
}

int segmentOf(double elapsed, double totalSeconds) {
    const double length = totalSeconds / kSegments;
    // For 1200 seconds a segment lasts 60, so 125 falls in segment 3. At 1200 the quotient gives
    // 21, which the clamp brings back to 20.
    const double k = length > 0 ? std::floor(elapsed / length) + 1 : 1;
    return static_cast<int>(std::clamp(k, 1.0, static_cast<double>(kSegments)));
}

}  // namespace custom
