#include "engine/FrameSplitter.h"

#include <cctype>

namespace engine {

void FrameSplitter::feed(std::string_view bytes) {
    loop_.cancel(timer_);
    partial_.append(bytes);
    std::size_t used = 0;
    while (partial_.size() - used >= 5) {
        const std::string frame = bytesToFrame(std::string_view(partial_).substr(used, 5));
        used += 5;
        onFrame_(frame);
    }
    partial_.erase(0, used);
    if (!partial_.empty()) timer_ = loop_.after(kSilenceMs, [this] { partial_.clear(); });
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
