#pragma once
// Cuts a byte stream from a console into five-byte frames. A partial frame is dropped after 100 ms
// of silence, so one lost byte cannot shift every later frame.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Loop.h"

namespace engine {

class FrameSplitter {
public:
    static constexpr std::int64_t kSilenceMs = 100;
    using FrameFn = std::function<void(const std::string& hexFrame)>;

    FrameSplitter(Loop& loop, FrameFn onFrame) : loop_(loop), onFrame_(std::move(onFrame)) {}
    ~FrameSplitter() { loop_.cancel(timer_); }
    FrameSplitter(const FrameSplitter&) = delete;
    FrameSplitter& operator=(const FrameSplitter&) = delete;

    void feed(std::string_view bytes);
    void reset();
    std::size_t buffered() const { return partial_.size(); }

private:
    Loop& loop_;
    FrameFn onFrame_;
    std::string partial_;
    TimerId timer_ = 0;
};

// Five raw bytes of a frame given as ten hex digits; empty when the text is not such a frame.
std::string frameToBytes(std::string_view hexFrame);
// Ten upper-case hex digits of five raw bytes.
std::string bytesToFrame(std::string_view bytes);

}  // namespace engine
