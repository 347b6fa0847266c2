// The key platform's reply to an upload: whatever it holds, an id comes out only as the app can keep
// and show it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "upload/Replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto id = upload::keyUploadActivityId(text)) {
        if (id->empty() || id->size() > upload::kMaxIdBytes) std::abort();
        for (const char c : *id)
            if (!(c == '-' || c == '_' || c == '.' || c == ':' || (c >= '0' && c <= '9') ||
                  (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                std::abort();
    }
    return 0;
}
