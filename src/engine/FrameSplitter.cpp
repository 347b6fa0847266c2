#include "engine/FrameSplitter.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace engine {

void FrameSplitter::feed(std::string_view bytes) {
    loop_.cancel(timer_);
    partial_.append(bytes);
    std::size_t used = 0;
    if (accept_) {
        const std::size_t skip = alignment(std::string_view(partial_));
        used += skip;
        skipped_ += skip;
    }
    while (partial_.size() - used >= 5) {
        const std::string_view window = std::string_view(partial_).substr(used, 5);
        if (accept_ && !accept_(window)) {
            ++used;
            ++skipped_;
            continue;
        }
        const std::string frame = bytesToFrame(window);
        used += 5;
        onFrame_(frame);
    }
    partial_.erase(0, used);
    if (!partial_.empty()) timer_ = loop_.after(kSilenceMs, [this] { partial_.clear(); });
}

// Stray bytes in front of an answer that came in the same read: of the offsets that cut everything
// held into whole frames, the first. Without such a cut, none is skipped here and the frames are
// taken one window at a time.
std::size_t FrameSplitter::alignment(std::string_view held) const {
    for (std::size_t offset = 0; offset < 5 && offset + 5 <= held.size(); ++offset) {
        if ((held.size() - offset) % 5 != 0) continue;
        bool whole = true;
        for (std::size_t at = offset; whole && at < held.size(); at += 5) whole = accept_(held.substr(at, 5));
        if (whole) return offset;
    }
    return 0;
}

void FrameSplitter::reset() {
    loop_.cancel(timer_);
    partial_.clear();
}

std::string frameToBytes(std::string_view hexFrame) {
    if (hexFrame.size() != 10) return {};
    std::string out;
    for (std::size_t i = 0; i < 10; i += 2) {
        int v = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const auto c = static_cast<unsigned char>(hexFrame[j]);
            if (!std::isxdigit(c)) return {};
            v = v * 16 + (std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
        }
        out.push_back(static_cast<char>(v));
    }
    return out;
}

bool looksLikeAnswer(std::string_view bytes) {
    // Every code the app sends, so every code a console answers with.
    static constexpr unsigned char kCodes[] = {0x02, 0x04, 0x05, 0x61, 0x62, 0x65, 0x66, 0x67, 0xA1, 0xC2,
                                               0xD0, 0xD2, 0xD3, 0xE0, 0xE1, 0xE2, 0xE4, 0xE6, 0xE9, 0xEC};
    if (bytes.size() != 5) return false;
    const auto code = static_cast<unsigned char>(bytes[0]);
    const auto status = static_cast<unsigned char>(bytes[1]);
    return (status == 0xAA || status == 0xFF) &&
           std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

std::string bytesToFrame(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace engine
