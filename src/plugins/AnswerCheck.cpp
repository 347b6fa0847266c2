#include "plugins/AnswerCheck.h"

#include <cmath>
#include <optional>

#include "device/DeviceTraits.h"
#include "plugins/frames.h"

namespace {

// Counters that only grow while a workout runs, and how fast they can: generous for any person on
// any machine, far below what another query's answer read as this one gives.
struct Counter {
    std::string_view code;
    double perSecond;
    double slack;
};
constexpr Counter kCounters[] = {
    {"85", 100.0 / 3600, 0.02},  // km or miles, below 100 an hour
    {"87", 1, 3},                // calories
    {"88", 10, 10},              // steps
};

bool isStatus(int v) {
    return v == 0x01 || v == 0x03 || v == 0x05 || v == 0x09 || v == 0x0A;
}

// The reading the answer carries under code's rule, absent when its bytes break the rule.
std::optional<double> reading(std::string_view code, const ByteList& b) {
    const int b3 = *frames::byteValue(b, 3), b4 = *frames::byteValue(b, 4), b5 = *frames::byteValue(b, 5);
    const int word = b3 * 256 + b4;
    if (code == "82" || code == "85") {
        if (b4 > 99) return std::nullopt;  // hundredths
        return b3 + b4 / 100.0;
    }
    if (code == "83") {
        if (b4 > 1) return std::nullopt;  // the sign byte
        return b4 == 1 ? -b3 : b3;
    }
    if (code == "86" || code == "8C") {
        if (b4 != 0) return std::nullopt;  // one byte
        return b3;
    }
    if (code == "89") {
        if (b5 > 59) return std::nullopt;
        return (b3 + b4 / 60) * 3600.0 + b4 % 60 * 60 + b5;
    }
    if (code == "91") {
        if (!isStatus(b3) || b4 != 0 || b5 != 0) return std::nullopt;
        return b3;
    }
    return word;  // 84, 87, 88, 8A
}

}  // namespace

void AnswerCheck::reset(std::int64_t nowMs) {
    last_.clear();
    refused_.clear();
    for (const Counter& c : kCounters) last_[std::string(c.code)] = {0, nowMs};
}

bool AnswerCheck::fits(std::string_view code, const ByteList& bytes, const AppState& s, std::int64_t nowMs) {
    if (!frames::hasBytes(bytes, 5)) return true;  // too short to be read at all
    const bool ok = plausible(code, bytes, s, nowMs);
    auto refused = refused_.find(code);
    if (!ok && (refused == refused_.end() || refused->second < kRefusalsBeforeTaken)) {
        ++refused_[std::string(code)];
        return false;
    }
    if (refused != refused_.end()) refused->second = 0;
    if (const auto v = reading(code, bytes)) last_[std::string(code)] = {*v, nowMs};
    return true;
}

bool AnswerCheck::plausible(std::string_view code, const ByteList& bytes, const AppState& s,
                            std::int64_t nowMs) const {
    const auto v = reading(code, bytes);
    if (!v) return false;
    // Only a kind with a speed set-point reads its top speed in the handshake.
    if (code == "82" && device::traitsOf(s.device).setPoints.speed && *v > s.maxSpeed + 1) return false;
    if (code == "83" && (*v < std::min(s.minIncline, 0.0) - 1 || *v > s.maxIncline + 1)) return false;
    if (code == "86" && *v > 250) return false;
    if (code == "8C" && *v > s.maxResistance + 1) return false;
    const auto last = last_.find(code);
    if (last == last_.end()) return true;
    const double seconds = static_cast<double>(nowMs - last->second.atMs) / 1000;
    // A console counts time up, or down when a duration was planned: at the clock's pace either way.
    if (code == "89") return std::fabs(*v - last->second.value) <= seconds + 3;
    for (const Counter& c : kCounters) {
        if (c.code != code) continue;
        return *v >= last->second.value - c.slack &&
               *v <= last->second.value + seconds * c.perSecond + c.slack;
    }
    return true;
}
