// The configuration file trelvo.json: whatever it holds, reading gives settings or a reason, and the
// settings read back unchanged from what they write.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    const auto c = AppConfig::fromJson(std::string_view(reinterpret_cast<const char*>(data), size), &why);
    if (!c) {
        if (why.empty()) std::abort();
        return 0;
    }
    const auto again = AppConfig::fromJson(c->toJson());
    if (!again || again->site != c->site || again->mapKey != c->mapKey || again->mapsBase != c->mapsBase)
        std::abort();
    return 0;
}
