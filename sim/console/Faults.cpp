/*
 * Turns typed fault lines into calls on a Console or counters in StreamFaults, and spends those
 * counters on outgoing answers. applyFault() only arms the stream faults; pieces() acts on them
 * later, one answer per call, lowering the counter of each fault it applies. The byte faults come
 * before the split, so several can hit the same answer.
 */
#include "console/Faults.h"

#include <charconv>
#include <sstream>

#include "console/Console.h"
#include "engine/FrameSplitter.h"

namespace sim {

std::vector<std::pair<std::int64_t, std::string>> StreamFaults::pieces(std::string bytes) {
    if (addByte > 0) {
        --addByte;
        bytes.insert(bytes.begin(), '\x5a');
    }
    // Counting from the end keeps the target the same when a stray byte was put in front: 01 02 03
    // 04 05 has become 5a 01 02 03 04 05, and end() - 3 is still 03.
    if (loseByte > 0 && bytes.size() > 2) {
        --loseByte;
        bytes.erase(bytes.end() - 3);
    }
    if (flipByte > 0 && bytes.size() > 1) {
        --flipByte;
        bytes[bytes.size() - 4] = static_cast<char>(bytes[bytes.size() - 4] ^ 0x01);
    }
    if (split > 0 && bytes.size() > 2) {
        --split;
        return {{0, bytes.substr(0, 2)}, {splitMs, bytes.substr(2)}};
    }
    return {{0, bytes}};
}

namespace {

// The whole word must be a number from 0 to max: "12x" stops from_chars short of the end, and a
// number too large for long long sets ec. out may be written even when the result is false, so it
// counts only after a true result.
bool count(const std::string& text, long long& out, long long max) {
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size() && out >= 0 && out <= max;
}

}  // namespace

std::optional<std::string> applyFault(std::string_view line, Console& console, StreamFaults& stream,
                                      const std::function<void()>& drop) {
    std::istringstream in{std::string(line)};
    std::string what, a, b, extra;
    in >> what >> a >> b >> extra;
    long long n = 0, m = 0;
    const bool none = a.empty();
    // A count that is malformed or out of range fails its branch, and the line falls through to
    // the usage text, as "silent x" and "pulse 300" do.
    const bool oneCount = !a.empty() && b.empty() && count(a, n, 1'000'000);
    if (!extra.empty()) return "too many words";
    if (what == "key-out" && none) return console.pullSafetyKey(), std::nullopt;
    if (what == "key-in" && none) return console.insertSafetyKey(), std::nullopt;
    if (what == "pause" && none) return console.pauseFromConsole(), std::nullopt;
    if (what == "resume" && none) return console.resumeFromConsole(), std::nullopt;
    if (what == "drop" && none) {
        // An empty function means the caller has no link to end. It is reported as an error, since
        // calling an empty std::function throws.
        if (!drop) return "this console has no link to drop";
        drop();
        return std::nullopt;
    }
    if (what == "silent" && oneCount) return console.silence(static_cast<int>(n)), std::nullopt;
    // An answer takes at least a millisecond: on virtual time, answers at once would keep the loop
    // at one moment for good.
    const bool twoCounts = !b.empty() && count(a, n, 1'000'000) && count(b, m, 1'000'000);
    if (what == "delay" && (oneCount || twoCounts)) {
        if (n < 1) return "delay MS needs at least 1 ms";
        console.setAnswerDelay(n, twoCounts ? std::optional<int>(static_cast<int>(m)) : std::nullopt);
        return std::nullopt;
    }
    if (what == "repeat" && (oneCount || twoCounts)) {
        console.repeatAnswers(static_cast<int>(n), twoCounts ? m : 0);
        return std::nullopt;
    }
    if (what == "flood" && count(a, n, 100'000) && engine::frameToBytes(b).size() == 5) {
        console.flood(b, static_cast<int>(n));
        return std::nullopt;
    }
    // The grips' reading pinned (a hand held still, a strap the console does not see), or the model's.
    if (what == "pulse" && oneCount && n <= 250)
        return console.holdHeartRate(static_cast<int>(n)), std::nullopt;
    if (what == "pulse" && a == "model" && b.empty())
        return console.holdHeartRate(std::nullopt), std::nullopt;
    if (what == "add-byte" && oneCount) return stream.addByte = static_cast<int>(n), std::nullopt;
    if (what == "lose-byte" && oneCount) return stream.loseByte = static_cast<int>(n), std::nullopt;
    if (what == "flip-byte" && oneCount) return stream.flipByte = static_cast<int>(n), std::nullopt;
    if (what == "split" && count(a, n, 1'000'000) && count(b, m, 60'000)) {
        stream.split = static_cast<int>(n);
        stream.splitMs = m;
        return std::nullopt;
    }
    return "usage: key-out | key-in | pause | resume | drop | silent N | delay MS [N] | repeat N [MS] | "
           "flood N FRAME | pulse N|model | add-byte N | lose-byte N | flip-byte N | split N MS";
}

}  // namespace sim
