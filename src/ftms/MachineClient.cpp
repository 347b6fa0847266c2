/*
 * Drives a fitness machine over a Central. open() takes the link through a chain of callbacks:
 * pick the machine kind, read its features and ranges one by one, subscribe, then set ready_,
 * which lets pump() write. From there send() queues ops, pump() keeps one in out_, and a response,
 * a failed write or the timeout ends it in finish(), which starts the next. Callbacks given to the
 * Central compare the link number they captured with link_, so those of a closed link do nothing.
 */
#include "ftms/MachineClient.h"

#include <cmath>

#include "engine/NumberText.h"

namespace ftms {
namespace {

// What no machine can mean; a value outside is dropped, not shown or stored.
struct Bound {
    Field field;
    double lo, hi;
};
// Both ends count as inside. A field without a row here passes checked() untested.
constexpr Bound kBounds[] = {
    {Field::InstSpeed, 0, 100},      {Field::AvgSpeed, 0, 100},      {Field::TotalDistance, 0, 1e6},
    {Field::Incline, -40, 40},       {Field::HeartRate, 0, 250},     {Field::InstCadence, 0, 250},
    {Field::InstPower, -500, 4000},  {Field::TotalEnergy, 0, 20000}, {Field::ElapsedTime, 0, 65535},
    {Field::Resistance, -100, 1000}, {Field::StepRate, 0, 400},
};

const char* resultText(Result r) {
    switch (r) {
        case Result::Success:
            return "success";
        case Result::NotSupported:
            return "not supported";
        case Result::InvalidParameter:
            return "invalid parameter";
        case Result::Failed:
            return "failed";
        case Result::NotPermitted:
            return "control not permitted";
    }
    return "unknown result";
}

std::string opName(std::uint8_t op) {
    return hexText({op});
}

}  // namespace

std::string opText(const Request& r) {
    const Bytes b = encodeRequest(r);
    if (b.size() <= 1) return hexText(b);
    return hexText({b[0]}) + " " + hexText(Bytes(b.begin() + 1, b.end()));
}

MachineClient::MachineClient(engine::Loop& loop, Central& central, Events events)
    : loop_(loop), central_(central), ev_(std::move(events)) {}

MachineClient::~MachineClient() {
    if (timeout_) loop_.cancel(timeout_);
}

void MachineClient::open() {
    close();
    open_ = true;
    const auto link = ++link_;
    central_.setEvents({
        .ready =
            [this, link] {
                if (link != link_) return;
                // Stays 0 when none of the three is offered; a machine with several is taken as
                // the first match.
                std::uint16_t data = 0;
                if (central_.has(uuid::treadmillData)) {
                    info_.kind = MachineKind::Treadmill;
                    data = uuid::treadmillData;
                } else if (central_.has(uuid::indoorBikeData)) {
                    info_.kind = MachineKind::IndoorBike;
                    data = uuid::indoorBikeData;
                } else if (central_.has(uuid::crossTrainerData)) {
                    info_.kind = MachineKind::CrossTrainer;
                    data = uuid::crossTrainerData;
                }
                if (!data) {
                    if (ev_.notice) ev_.notice("no treadmill, bike or cross trainer data on this machine");
                    fail();
                    return;
                }
                readNext({uuid::feature, uuid::speedRange, uuid::inclinationRange, uuid::resistanceRange,
                          uuid::powerRange});
            },
        .notified =
            [this, link](std::uint16_t ch, const Bytes& v) {
                if (link == link_) notified(ch, v);
            },
        .failed =
            [this, link] {
                if (link == link_) fail();
            },
    });
    central_.connect();
}

void MachineClient::close() {
    // Counted up before disconnect(), so anything the Central reports from inside that call is
    // already stale.
    ++link_;
    if (open_) central_.disconnect();
    open_ = ready_ = control_ = askedAgain_ = tenths_ = partOpen_ = false;
    info_ = {};
    part_ = {};
    if (timeout_) loop_.cancel(timeout_);
    timeout_ = 0;
    // The queue and the op in flight are both moved out before a done callback runs. A callback
    // may call send() again, and its op then lands in the emptied queue_ instead of the list being
    // walked.
    auto dropped = std::move(queue_);
    queue_.clear();
    auto out = std::move(out_);
    out_.reset();
    if (out && out->done) out->done(Result::Failed);
    for (auto& p : dropped)
        if (p.done) p.done(Result::Failed);
}

void MachineClient::fail() {
    if (!open_) return;
    close();
    if (ev_.failed) ev_.failed();
}

// One read at a time: the callback takes the rest of the list and calls this again.
// Characteristics the machine lacks are skipped, a read without a value leaves info_ as it was,
// and the empty list leads on to the subscriptions.
void MachineClient::readNext(std::vector<std::uint16_t> left) {
    while (!left.empty() && !central_.has(left.front())) left.erase(left.begin());
    if (left.empty()) {
        const std::uint16_t data = dataUuid(info_.kind);
        subscribeNext({data, uuid::machineStatus, uuid::controlPoint});
        return;
    }
    const std::uint16_t ch = left.front();
    left.erase(left.begin());
    central_.read(ch, [this, link = link_, ch, left](std::optional<Bytes> v) {
        if (link != link_) return;
        if (v) {
            if (ch == uuid::feature) {
                if (auto f = decodeFeatures(*v)) info_.features = *f;
            } else {
                const RangeKind kind = ch == uuid::speedRange         ? RangeKind::Speed
                                       : ch == uuid::inclinationRange ? RangeKind::Inclination
                                       : ch == uuid::resistanceRange  ? RangeKind::Resistance
                                                                      : RangeKind::Power;
                const auto r = decodeRange(kind, *v);
                // A range with min above max stays unset, since clamping to it later needs ordered
                // bounds.
                if (r && r->min <= r->max) {
                    (kind == RangeKind::Speed         ? info_.speed
                     : kind == RangeKind::Inclination ? info_.inclination
                     : kind == RangeKind::Resistance  ? info_.resistance
                                                      : info_.power) = *r;
                } else {
                    logOnce("range" + uuidText(ch),
                            "machine: unreadable range " + uuidText(ch) + " " + hexText(*v));
                }
            }
        }
        readNext(left);
    });
}

void MachineClient::subscribeNext(std::vector<std::uint16_t> left) {
    while (!left.empty() && !central_.has(left.front())) left.erase(left.begin());
    // Reached even when a subscription failed, which is only logged. ready_ goes up before the
    // event, so an op sent from that handler can be written at once.
    if (left.empty()) {
        ready_ = true;
        if (ev_.log) ev_.log("machine: ready, features " + hexText(encodeFeatures(info_.features)));
        if (ev_.ready) ev_.ready(info_);
        return;
    }
    const std::uint16_t ch = left.front();
    left.erase(left.begin());
    central_.subscribe(ch, [this, link = link_, ch, left](bool ok) {
        if (link != link_) return;
        if (!ok) logOnce("sub" + uuidText(ch), "machine: cannot subscribe to " + uuidText(ch));
        subscribeNext(left);
    });
}

void MachineClient::notified(std::uint16_t ch, const Bytes& value) {
    if (ch == uuid::controlPoint) {
        onResponse(value);
    } else if (ch == uuid::machineStatus) {
        onStatus(value);
    } else if (ch == dataUuid(info_.kind)) {
        onData(value);
    }
}

void MachineClient::onData(const Bytes& value) {
    const std::int64_t now = loop_.nowMs();
    // A window opens with the first notification that comes a second or more after the last one
    // opened. Parts count as well as whole records, so with a limit of 20 the 21st notification is
    // dropped.
    if (now - secondStart_ >= 1000) {
        secondStart_ = now;
        inSecond_ = 0;
    }
    if (++inSecond_ > kMostPerSecond) {
        logOnce("flood", "machine: more data than a machine sends; the rest of each such second dropped");
        return;
    }
    auto part = decodeData(info_.kind, value);
    if (!part) {
        logOnce("data", "machine: data that does not match its flags: " + hexText(value));
        return;
    }
    if (!partOpen_) part_ = {};
    mergeData(part_, *part);
    // Only the last part of a record carries the speed.
    if (!part->has(Field::InstSpeed)) {
        partOpen_ = true;
        return;
    }
    partOpen_ = false;
    MachineData whole = part_;
    part_ = {};
    if (checked(whole) && ev_.data) ev_.data(whole);
}

// Edits the record in place and returns true in each case: a field out of bounds is removed and
// the rest still goes out.
bool MachineClient::checked(MachineData& d) {
    if (info_.kind == MachineKind::IndoorBike && d.has(Field::Resistance) && info_.resistance && !tenths_) {
        const double v = *d.get(Field::Resistance), top = info_.resistance->max;
        // With a top level of 32, a reading of 45 is above the range but 4.5 is inside it, so the
        // values are taken as tenths. From then until close() each resistance is divided by ten,
        // lower ones included: 20 becomes 2.
        if (top > 0 && v > top && v / 10 <= top + 1e-9) {
            tenths_ = true;
            if (ev_.log) ev_.log("machine: resistance in tenths");
        }
    }
    if (tenths_ && d.has(Field::Resistance)) d.set(Field::Resistance, *d.get(Field::Resistance) / 10);
    for (const Bound& b : kBounds) {
        const auto v = d.get(b.field);
        // NaN would pass both comparisons, hence the finite test. Resistance is judged after its
        // division by ten.
        if (v && (!std::isfinite(*v) || *v < b.lo || *v > b.hi)) {
            logOnce("bound" + engine::intText(static_cast<int>(b.field)),
                    "machine: value out of range dropped: field " +
                        engine::intText(static_cast<int>(b.field)) + " = " + engine::numText(*v));
            d.values[static_cast<std::size_t>(b.field)].reset();
        }
    }
    return true;
}

void MachineClient::onStatus(const Bytes& value) {
    const auto s = decodeStatus(value);
    if (!s) {
        logOnce("status", "machine: unreadable status " + hexText(value));
        return;
    }
    if (s->code == StatusCode::ControlLost) {
        control_ = false;
        if (ev_.notice) ev_.notice("control permission lost");
        requestControlAgain();
    }
    if (ev_.status) ev_.status(*s);
}

void MachineClient::requestControlAgain() {
    // Cleared once control is granted or found not supported, and in close(), so a machine that
    // keeps refusing is not asked in a loop.
    if (askedAgain_) return;
    askedAgain_ = true;
    // Ahead of whatever waits, so the ops behind it find control held.
    queue_.push_front({{Op::RequestControl, {}}, {}});
    pump();
}

void MachineClient::send(const Request& r, ResultFn done) {
    queue_.push_back({r, std::move(done)});
    pump();
}

void MachineClient::pump() {
    // finish() calls again when the op in flight ends, which is what moves the queue on.
    if (out_ || queue_.empty() || !ready_) return;
    out_ = std::move(queue_.front());
    queue_.pop_front();
    const Bytes b = encodeRequest(out_->request);
    sent_.push_back(opText(out_->request));
    if (ev_.log) ev_.log("machine: write " + hexText(b));
    // Armed before the write, so a write that fails at once finds a timer to cancel in finish().
    // Once fired, the timer sets timeout_ to 0, as nothing is left to cancel.
    timeout_ = loop_.after(kResponseMs, [this] {
        timeout_ = 0;
        logOnce("timeout", "machine: an op got no response");
        finish(Result::Failed);
    });
    // Success here does not end the op; it stays out until its response or the timeout.
    central_.write(uuid::controlPoint, b, [this, link = link_](bool ok) {
        if (link == link_ && !ok && out_) finish(Result::Failed);
    });
}

void MachineClient::onResponse(const Bytes& value) {
    const auto r = decodeResponse(value);
    // Responses are matched by op code alone, with only one op out at a time. One that arrives
    // after the timeout, with nothing out, is logged and dropped.
    if (!r || !out_ || r->op != static_cast<std::uint8_t>(out_->request.op)) {
        logOnce("response", "machine: a response to nothing sent: " + hexText(value));
        return;
    }
    finish(r->result);
}

void MachineClient::finish(Result result) {
    if (!out_) return;
    if (timeout_) loop_.cancel(timeout_);
    timeout_ = 0;
    Pending p = std::move(*out_);
    // Emptied before the callbacks, so a send() made from one of them can write straight away.
    out_.reset();
    const bool asking = p.request.op == Op::RequestControl;
    if (asking && (result == Result::Success || result == Result::NotSupported)) {
        // A machine without control to hand out takes every op as it comes.
        control_ = true;
        askedAgain_ = false;
    } else if (result != Result::Success) {
        if (ev_.notice)
            ev_.notice("the machine refused op " + opName(static_cast<std::uint8_t>(p.request.op)) + ": " +
                       resultText(result));
        if (result == Result::NotPermitted) {
            control_ = false;
            // The refused op is over and not put back; only control is asked for. A refused
            // RequestControl must not lead to another, or the two would chase each other.
            if (!asking) requestControlAgain();
        }
    }
    if (p.done) p.done(result);
    // The callback may have closed us.
    if (open_) pump();
}

void MachineClient::logOnce(const std::string& key, const std::string& line) {
    // Keyed by the kind of trouble, not the text: the first bad data record is logged, later ones
    // are not, even if they differ. The keys outlast close().
    if (!logged_.insert(key).second) return;
    if (ev_.log) ev_.log(line);
}

}  // namespace ftms
