// The OAuth platform's token replies, and the tokens as the secret store gives them back: tokens come
// out only as headers and forms can carry them, and what is kept reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "upload/Replies.h"

namespace {

void checkToken(const std::string& t, bool mayBeEmpty) {
    if (t.size() > upload::kMaxTokenBytes || (t.empty() && !mayBeEmpty)) std::abort();
    for (const char c : t)
        if (c <= 0x20 || c >= 0x7f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::int64_t now = 1'800'000'000;
    if (const auto t = upload::tokenReply(text, now)) {
        checkToken(t->access, false);
        checkToken(t->refresh, true);
        if (t->expiresAt < 0) std::abort();
        if (!t->refresh.empty()) {
            const auto back = upload::tokensFromText(upload::tokensText(*t));
            if (!back || back->access != t->access || back->refresh != t->refresh ||
                back->expiresAt != t->expiresAt)
                std::abort();
        }
    }
    if (const auto kept = upload::tokensFromText(text)) {
        checkToken(kept->access, false);
        checkToken(kept->refresh, false);
    }
    return 0;
}
