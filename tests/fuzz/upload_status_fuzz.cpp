// The OAuth platform's answer to an upload and to each poll of it: one state, ids the app can keep,
// the platform's words without control characters, and the upload or activity a duplicate names.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "upload/Replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto s = upload::uploadStatus(text)) {
        using State = upload::UploadStatus::State;
        if (s->uploadId.empty() || s->uploadId.size() > upload::kMaxIdBytes) std::abort();
        if ((s->state == State::Ready) != !s->activityId.empty()) std::abort();
        if ((s->state == State::Refused) != !s->error.empty()) std::abort();
        if (s->error.size() > upload::kMaxErrorBytes) std::abort();
        for (const char c : s->error)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    }
    // The refusal's words name what the platform has: a whole number, or nothing.
    if (const auto d = upload::duplicateOf(text)) {
        if (d->id.empty() || d->id.size() > 19) std::abort();
        for (const char c : d->id)
            if (c < '0' || c > '9') std::abort();
    }
    return 0;
}
