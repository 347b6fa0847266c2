// What comes back from the browser after a sign-in: the loopback listener's request line and the
// query it carries. A code and a state come out only together, and only as forms can send them on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "upload/Replies.h"

namespace {

void checkValue(const std::string& v) {
    if (v.size() > upload::kMaxTokenBytes) std::abort();
    for (const char c : v)
        if (c <= 0x20 || c >= 0x7f) std::abort();
}

void checkQuery(std::string_view query) {
    const auto cb = upload::callbackQuery(query);
    if (!cb) return;
    checkValue(cb->code);
    checkValue(cb->state);
    checkValue(cb->error);
    if (cb->error.empty() && (cb->code.empty() || cb->state.empty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto query = upload::callbackRequestQuery(text)) {
        if (query->size() >= text.size()) std::abort();
        checkQuery(*query);
    }
    checkQuery(text);
    return 0;
}
