// A console byte stream into the frame splitter, in pieces with pauses between them, with and without
// finding frames by content. Every frame it gives must be ten upper-case hex digits that turn back
// into the same five bytes, and look like an answer when the splitter was told what one looks like.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/FrameSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool byContent = data[0] & 1;
    engine::VirtualLoop loop;
    std::size_t frames = 0;
    std::size_t streamBytes = 0;
    engine::FrameSplitter splitter(
        loop,
        [&](const std::string& frame) {
            const std::string bytes = engine::frameToBytes(frame);
            if (frame.size() != 10 || engine::bytesToFrame(bytes) != frame) std::abort();
            if (byContent && !engine::looksLikeAnswer(bytes)) std::abort();
            ++frames;
        },
        byContent ? engine::FrameSplitter::AcceptFn(engine::looksLikeAnswer) : engine::FrameSplitter::AcceptFn());
    // Each piece: one byte of length (low 4 bits) and pause (high 4 bits, in 20 ms steps), then the bytes.
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t head = data[at++];
        const std::size_t n = std::min<std::size_t>(head & 15, size - at);
        splitter.feed(std::string_view(reinterpret_cast<const char*>(data + at), n));
        streamBytes += n;
        at += n;
        if (splitter.buffered() >= 5) std::abort();  // a whole frame is never held back
        loop.advance((head >> 4) * 20);
    }
    if (frames * 5 + splitter.skipped() > streamBytes) std::abort();  // no byte is used twice
    loop.advance(10'000);
    if (splitter.buffered() != 0) std::abort();  // silence drops what is left
    return 0;
}
