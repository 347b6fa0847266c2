#pragma once
// Faults on demand, for tests, demo scripts and trelvo-console: what a real console and a real radio
// link do now and then. Console faults act on its answers; stream faults on the bytes of one answer
// as a stream link (RFCOMM, TCP) carries them. Each fault arms for the next answers only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

struct StreamFaults {
    int addByte = 0;   // a stray byte before each of the next n answers
    int loseByte = 0;  // the next n answers lose their third byte
    int flipByte = 0;  // the next n answers have a bit flipped in their status byte
    int split = 0;     // the next n answers come in two pieces, splitMs apart
    std::int64_t splitMs = 150;

    bool armed() const { return addByte > 0 || loseByte > 0 || flipByte > 0 || split > 0; }
    // The pieces the five bytes of one answer go out as, each with its delay after the first.
    std::vector<std::pair<std::int64_t, std::string>> pieces(std::string bytes);
};

class Console;

// One line of the fault language, used by the headless `console` command and trelvo-console:
//   key-out | key-in | pause | resume | drop | silent N | delay MS [N] | repeat N [MS] | flood N FRAME |
//   pulse N|model | add-byte N | lose-byte N | flip-byte N | split N MS
// drop ends the link (absent: not offered). An error text, or absent when it was done.
std::optional<std::string> applyFault(std::string_view line, Console& console, StreamFaults& stream,
                                      const std::function<void()>& drop = {});

}  // namespace sim
