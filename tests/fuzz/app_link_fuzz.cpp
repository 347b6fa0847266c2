// A link the system hands the app on a phone: only the app's own redirect gives a query, never
// longer than the link, without blanks or control characters, and read as the loopback's would be.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "upload/Replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* redirect : {"trelvo://oauth/callback", "https://app.example/oauth/back"}) {
        const auto query = upload::appLinkQuery(text, redirect);
        if (!query) continue;
        if (query->size() >= text.size() || text.size() > upload::kMaxAppLinkBytes) std::abort();
        for (const char c : *query)
            if (c <= 0x20 || c >= 0x7f) std::abort();
        if (const auto cb = upload::callbackQuery(*query)) {
            if (cb->error.empty() && (cb->code.empty() || cb->state.empty())) std::abort();
        }
    }
    return 0;
}
