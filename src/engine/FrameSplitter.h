#pragma once
// Cuts a byte stream into five-byte frames. A stream can gain or lose a byte, so the splitter finds
// its place again two ways: by content, when told what a frame looks like (a window that is no frame
// is slid by a byte until it reads as one), and by silence (a partial frame is dropped when nothing
// follows it for kSilenceMs, longer than a busy machine's scheduling gap).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Loop.h"

namespace engine {

class FrameSplitter {
  public:
    static constexpr std::int64_t kSilenceMs = 500;
    using FrameFn = std::function<void(const std::string& hexFrame)>;
    // Whether five raw bytes can be a frame; none: every window is taken.
    using AcceptFn = std::function<bool(std::string_view bytes)>;

    FrameSplitter(Loop& loop, FrameFn onFrame, AcceptFn accept = {})
        : loop_(loop), onFrame_(std::move(onFrame)), accept_(std::move(accept)) {}
    ~FrameSplitter() { loop_.cancel(timer_); }
    FrameSplitter(const FrameSplitter&) = delete;
    FrameSplitter& operator=(const FrameSplitter&) = delete;

    void feed(std::string_view bytes);
    void reset();
    std::size_t buffered() const { return partial_.size(); }
    // Bytes skipped to find a frame again, since the start.
    std::size_t skipped() const { return skipped_; }

  private:
    std::size_t alignment(std::string_view held) const;

    Loop& loop_;
    FrameFn onFrame_;
    AcceptFn accept_;
    std::size_t skipped_ = 0;
    std::string partial_;
    TimerId timer_ = 0;
};

// Five raw bytes of a frame given as ten hex digits; empty when the text is not such a frame.
std::string frameToBytes(std::string_view hexFrame);
// Ten upper-case hex digits of five raw bytes.
std::string bytesToFrame(std::string_view bytes);
// What a console's answer looks like: a code the app sends, then "AA" or "FF" where the status belongs.
bool looksLikeAnswer(std::string_view bytes);

}  // namespace engine
