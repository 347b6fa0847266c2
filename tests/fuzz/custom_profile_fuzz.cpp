// The stored text of a user program's profile: whatever the file holds, reading it never crashes, and
// whatever reads as a profile is written back as text that reads as the same profile.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scene/customProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto profile = custom::parseProfile(text);
    if (!profile) return 0;
    const auto again = custom::parseProfile(custom::createValuesStrToDB(*profile));
    if (!again) std::abort();
    // Fourteen significant digits may round a value, but never beyond its fourteenth digit.
    for (std::size_t i = 0; i < profile->size(); ++i) {
        const double a = (*profile)[i], b = (*again)[i];
        const double tolerance = 1e-13 * (a < 0 ? -a : a);
        if (a - b > tolerance || b - a > tolerance) std::abort();
    }
    return 0;
}
