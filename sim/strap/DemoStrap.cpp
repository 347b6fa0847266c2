/*
 * Plays a heart-rate strap with one timer that renews itself, and turns script lines into calls on
 * it. Each tick builds a measurement from the current rate and passes it to send, which counts it
 * and hands it to onPacket. Packets from applyStrapFault take the same way but skip the tick, so a
 * silence does not hold them back.
 */
#include "strap/DemoStrap.h"

#include <sstream>

#include "ftms/Characteristics.h"

namespace sim {

DemoStrap::DemoStrap(engine::Loop& loop) : loop_(loop) {}

DemoStrap::~DemoStrap() {
    loop_.cancel(timer_);
}

void DemoStrap::useStrap(const std::optional<StrapChoice>& strap) {
    if (strap && strap->id == kId) {
        connect();
    } else {
        disconnect();
    }
}

void DemoStrap::connect() {
    // A second timer would double the packets, and the first one's id would be lost to cancel.
    if (connected_) return;
    connected_ = true;
    timer_ = loop_.after(kEveryMs, [this] { tick(); });
}

void DemoStrap::disconnect() {
    connected_ = false;
    loop_.cancel(timer_);
    timer_ = 0;
}

void DemoStrap::silence(std::int64_t ms) {
    silentUntil_ = loop_.nowMs() + ms;
}

void DemoStrap::send(const ftms::Bytes& value) {
    if (!connected_) return;
    ++sent_;
    if (onPacket) onPacket(value);
}

void DemoStrap::tick() {
    // Renewed first, because a silent tick returns early and would otherwise be the last.
    timer_ = loop_.after(kEveryMs, [this] { tick(); });
    if (loop_.nowMs() < silentUntil_) return;
    ftms::HeartRateMeasurement m{bpm_, ftms::SensorContact::Detected, {}, {}};
    // The seconds between beats, about 0.833 at 72 bpm; a rate of 0 has no interval to divide out.
    if (bpm_ > 0) m.rrSeconds.push_back(60.0 / bpm_);
    send(ftms::encodeHeartRate(m));
}

std::optional<std::string> applyStrapFault(std::string_view line, DemoStrap& strap) {
    std::istringstream in{std::string(line)};
    std::string what, a, extra;
    in >> what >> a >> extra;
    if (!extra.empty()) return "too many words";
    long long n = -1;
    if (!a.empty()) {
        // The whole word must be a number: 12x stops short of the end and is refused, as is a
        // value too large for long long.
        std::istringstream num(a);
        if (!(num >> n) || !num.eof() || n < 0) return "not a count: " + a;
    }
    const bool none = a.empty(), one = !a.empty();
    if (!strap.connected() && what != "bpm") return "the demo strap is not chosen";
    if (what == "bpm" && one && n <= 300) return strap.setBpm(static_cast<int>(n)), std::nullopt;
    if (what == "silent" && one) return strap.silence(n), std::nullopt;
    if (what == "short" && none) return strap.send({0x01, 0x50}), std::nullopt;  // u16 announced, one byte
    if (what == "flags" && none) return strap.send({0x80, 0x50}), std::nullopt;  // a reserved bit
    if (what == "no-contact" && none) return strap.send({0x04, 0x50}), std::nullopt;
    if (what == "flood" && one && n <= 100000) {
        for (long long i = 0; i < n; ++i) strap.send(ftms::encodeHeartRate({strap.bpm(), {}, {}, {}}));
        return std::nullopt;
    }
    if (what == "drop" && none) {
        // Disconnected before onLost runs, so that callback can connect again.
        strap.disconnect();
        if (strap.onLost) strap.onLost();
        return std::nullopt;
    }
    return "expected bpm N, silent MS, short, flags, no-contact, flood N or drop";
}

}  // namespace sim
