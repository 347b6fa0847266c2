// FIT files a platform stand-in is handed: whatever the bytes, reading gives messages or a reason,
// and never reads outside them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/FitReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto file = sim::readFit(bytes, &why);
    if (!file && why.empty()) std::abort();
    return 0;
}
