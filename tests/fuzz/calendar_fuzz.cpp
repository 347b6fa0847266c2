// The workout calendar's reading of a service reply: any bytes must give rows of the window only,
// each with a known name and a duration the console can count (0: none planned).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scene/calendar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> prefixes = {"3/8/2026,",  "3/9/2026,",  "3/10/2026,", "3/11/2026,",
                                                      "3/12/2026,", "3/13/2026,", "3/14/2026,"};
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (const auto& w : calendar::plannedWorkouts(reply, prefixes)) {
        if (w.runTime < 0 || w.runTime > 65535) std::abort();
        if (w.program && (*w.program < 0 || *w.program > 16)) std::abort();
        if (w.date.empty() || w.minutes.empty()) std::abort();
        if (calendar::localDate(w.date, "{DD}.{MM}.{Y}").empty()) std::abort();
    }
    return 0;
}
