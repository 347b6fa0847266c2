// A data.db.unstored of any content: read within its bounds without a crash, and every workout handed
// out is written back as a line that reads as the same workout.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugins/unstored.h"

namespace {

bool same(const History& a, const History& b) {
    return a.programeName == b.programeName && a.distance == b.distance && a.time == b.time &&
           a.calories == b.calories && a.speed == b.speed && a.step == b.step && a.rpm == b.rpm &&
           a.watt == b.watt && a.heart == b.heart && a.detail == b.detail &&
           a.currentUserId == b.currentUserId &&
           a.isUploaded == b.isUploaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Small bounds, so that inputs of a few kilobytes reach every one of them.
    const unstored::Limits limits[] = {{}, {.fileBytes = 2048, .lineBytes = 512, .lines = 4}};
    for (const auto& bound : limits) {
        std::size_t handed = 0;
        const auto read = unstored::readText(bytes, bound, [&](unstored::Kept&& kept) {
            ++handed;
            if (kept.line.size() > bound.lineBytes) std::abort();
            const auto back = unstored::parseLine(unstored::lineFor(kept.row, kept.savetime));
            if (!back || !same(back->row, kept.row) || back->savetime != kept.savetime) std::abort();
        });
        if (handed + read.unreadable > bound.lines) std::abort();
        if (size > bound.fileBytes && !read.cut) std::abort();
    }
    return 0;
}
