/*
 * Checks heart-rate packets and decides whether the strap's reading is in use. A packet passes the
 * rate limit and readMeasurement, then restarts the hold timer, marks the strap live and is shown.
 * If no good packet comes before the timer fires, fallBack ends the live state. Choosing a strap,
 * or none, resets this state.
 */
#include "plugins/heartSource.h"

#include "engine/NumberText.h"
#include "ftms/Characteristics.h"

namespace strap {

const char* rejectText(Reject r) {
    switch (r) {
        case Reject::Short:
            return "too short for its flags";
        case Reject::Flags:
            return "flags that do not fit";
        case Reject::NoContact:
            return "no skin contact";
        case Reject::Range:
            return "a rate no heart beats at";
        case Reject::Flood:
            return "more than a strap sends";
    }
    return "";
}

Reading readMeasurement(const ftms::Bytes& value) {
    if (value.empty()) return {std::nullopt, Reject::Short};
    const std::uint8_t flags = value[0];
    if (flags & 0xE0) return {std::nullopt, Reject::Flags};  // reserved bits: not a packet we know
    // One flag byte, a rate of one or two bytes (bit 0), and two more bytes if bit 3 is set: flags
    // 9 need 1 + 2 + 2 = 5.
    const std::size_t need = 1 + (flags & 1 ? 2 : 1) + (flags & 8 ? 2 : 0);
    if (value.size() < need) return {std::nullopt, Reject::Short};
    const auto m = ftms::decodeHeartRate(value);
    if (!m) return {std::nullopt, Reject::Flags};  // what follows is not what the flags announce
    if (m->contact == ftms::SensorContact::NotDetected || m->bpm == 0)
        return {std::nullopt, Reject::NoContact};
    if (m->bpm < HeartSource::kLowest || m->bpm > HeartSource::kHighest) return {std::nullopt, Reject::Range};
    // The reason means nothing here; callers must test bpm first.
    return {m->bpm, Reject::Short};
}

}  // namespace strap

HeartSource::HeartSource(Deps deps) : d_(std::move(deps)) {}

HeartSource::~HeartSource() {
    // The timer's callback holds this, so it must not outlive the object.
    d_.loop.cancel(holdTimer_);
}

void HeartSource::choose(std::optional<StrapChoice> strap) {
    // The old strap's timer and counts go before the port and listeners hear of the new choice.
    // last_ may stay, as strapBpm hides it until a packet makes the strap live.
    d_.loop.cancel(holdTimer_);
    holdTimer_ = 0;
    live_ = false;
    ignored_ = {};
    windowStart_ = -1;
    inWindow_ = 0;
    chosen_ = std::move(strap);
    d_.log.write(chosen_ ? "strap: chose " + chosen_->name + " (" + chosen_->id + ")" : "strap: none");
    if (d_.port) d_.port->useStrap(chosen_);
    if (d_.changed) d_.changed();
}

void HeartSource::ignore(strap::Reject why) {
    int& n = ignored_[static_cast<std::size_t>(why)];
    if (n++ == 0)
        d_.log.write(std::string("strap: packets ignored: ") + strap::rejectText(why) + " (logged once)");
}

void HeartSource::packet(const ftms::Bytes& value) {
    if (!chosen_) return;
    const std::int64_t now = d_.loop.nowMs();
    if (windowStart_ < 0 || now - windowStart_ >= 1000) {
        windowStart_ = now;
        inWindow_ = 0;
    }
    // Ignored packets count as well; the ninth within a window is dropped before it is decoded.
    if (++inWindow_ > kMaxPerSecond) return ignore(strap::Reject::Flood);
    const auto r = strap::readMeasurement(value);
    // Leaves the hold timer alone, so a strap sending only bad packets still falls silent.
    if (!r.bpm) return ignore(r.why);
    last_ = *r.bpm;
    d_.loop.cancel(holdTimer_);
    holdTimer_ = d_.loop.after(kHoldMs, [this] {
        holdTimer_ = 0;
        fallBack();
    });
    if (!live_) {
        live_ = true;
        d_.log.write("strap: heart rate from " + chosen_->name);
        if (d_.changed) d_.changed();
    }
    if (d_.show) d_.show(last_);
}

void HeartSource::linkLost() {
    // Only logged: the running hold timer brings the fallback.
    if (chosen_) d_.log.write("strap: link lost");
}

void HeartSource::fallBack() {
    if (!live_) return;
    // Cleared before changed runs, so listeners asking fromStrap already get false.
    live_ = false;
    d_.log.write("strap: silent for " + engine::intText(kHoldMs / 1000) +
                 " s, the console's heart rate again");
    if (d_.changed) d_.changed();
}
