// A history row's detail log and samples blob as a data.db may hold them (a file from elsewhere, a
// damaged one): turning them into a workout gives one with records or a reason, and both files are
// made from any workout it gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "export/Fit.h"
#include "export/Tcx.h"
#include "export/Workout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // The first line is the savetime, then the blob's length in the next byte, then the blob, then the log.
    History row;
    row.distance = "1.5";
    row.time = "600";
    row.calories = "40";
    const auto newline = all.find('\n');
    if (newline == std::string_view::npos) return 0;
    row.savetime = std::string(all.substr(0, newline));
    std::string_view rest = all.substr(newline + 1);
    std::optional<std::string_view> blob;
    if (!rest.empty()) {
        const std::size_t n = static_cast<unsigned char>(rest[0]) * 8;
        rest.remove_prefix(1);
        if (n > 0 && n <= rest.size()) {
            blob = rest.substr(0, n);
            rest.remove_prefix(n);
        }
    }
    row.detail = std::string(rest);
    std::string why;
    const auto workout = exporting::workoutFromHistory(row, blob, &why);
    if (!workout) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (workout->records.empty()) std::abort();
    if (fit::encodeActivity(*workout).size() < 14 || tcx::encodeActivity(*workout).empty()) std::abort();
    return 0;
}
