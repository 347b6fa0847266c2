/*
 * Simulates a treadmill or a bike on an event loop. Control-point writes move it between Idle, Run
 * and Pause and set speed, incline or level; a repeating tick turns that state into distance,
 * energy and pulse and notifies the subscribed centrals. write() and pullSafetyKey() call
 * advance() before they change anything, so time already gone is counted under the old state.
 * Callbacks left on the loop hold a weak pointer to alive_ and do nothing once the machine is
 * gone. Without a send function the model still runs, silently.
 */
#include "machine/DemoMachine.h"

#include <algorithm>
#include <cmath>

namespace sim {

using namespace ftms;

MachineConfig MachineConfig::treadmill() {
    return {};
}

// The bike's speed range is not served to centrals: read() answers the speed and incline ranges
// for a treadmill only.
MachineConfig MachineConfig::bike() {
    MachineConfig c;
    c.kind = MachineKind::IndoorBike;
    c.speed = {0, 60, 0.01};
    c.incline = {0, 0, 0};
    c.resistance = {1, 16, 1};
    return c;
}

std::optional<MachineConfig> MachineConfig::forName(const std::string& name) {
    if (name == "treadmill") return treadmill();
    if (name == "bike") return bike();
    return std::nullopt;
}

namespace {

bool isTreadmill(const MachineConfig& c) {
    return c.kind == MachineKind::Treadmill;
}

Features featuresOf(const MachineConfig& c) {
    namespace f = feature;
    if (isTreadmill(c))
        return {f::TotalDistance | f::Inclination | f::ExpendedEnergy | f::HeartRate | f::ElapsedTime,
                target::Speed | target::Inclination};
    return {f::Cadence | f::TotalDistance | f::ResistanceLevel | f::ExpendedEnergy | f::HeartRate |
                f::ElapsedTime | f::PowerMeasurement,
            target::Resistance};
}

}  // namespace

// pulse_ reads config_, not the moved-from argument; this works because config_ is declared, and
// so initialised, before it. last_ starts at the present, so the first advance() counts only time
// since construction.
DemoMachine::DemoMachine(engine::Loop& loop, MachineConfig config)
    : loop_(loop), config_(std::move(config)), pulse_(config_.restingHeartRate), last_(loop.nowMs()) {
    using namespace dircon::prop;
    ServiceDef fm{
        uuid::fitnessMachine,
        {{uuid::feature, Read}, {dataUuid(config_.kind), Notify}, {uuid::trainingStatus, Read | Notify}}};
    // The ranges listed here must match the ones read() answers for the same kind of machine.
    if (isTreadmill(config_)) {
        fm.characteristics.push_back({uuid::speedRange, Read});
        fm.characteristics.push_back({uuid::inclinationRange, Read});
    } else {
        fm.characteristics.push_back({uuid::resistanceRange, Read});
    }
    fm.characteristics.push_back({uuid::controlPoint, Write | Indicate});
    fm.characteristics.push_back({uuid::machineStatus, Notify});
    services_ = {fm};
    speed_ = 0;
    level_ = config_.resistance.min;
    // std::clamp is undefined when the upper bound is below the lower, so the upper one is raised
    // to at least min. A range of 0 to 15 starts at 0, one of 2 to 10 starts at 2.
    incline_ = std::clamp(0.0, config_.incline.min, std::max(config_.incline.min, config_.incline.max));
    // The loop may still hold this callback after the machine is destroyed; alive is tested before
    // this is touched.
    loop_.after(config_.notifyEveryMs, [alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) tick();
    });
}

Advertisement DemoMachine::advertisement() const {
    return {.name = isTreadmill(config_) ? "Demo Standard Treadmill" : "Demo Smart Bike",
            .machineType = isTreadmill(config_) ? machineType::Treadmill : machineType::IndoorBike,
            .services = {uuid::fitnessMachine},
            .serial = "DEMO-0001"};
}

// The handlers capture this, so the machine must outlive whoever holds them.
GattHandlers DemoMachine::handlers() {
    return {
        .connected = [](CentralId) {},
        .disconnected =
            [this](CentralId c) {
                subscribed_.erase(c);
                // Control ends with the link of the central that held it; another central leaving
                // does not disturb it.
                if (controller_ == c) controller_.reset();
            },
        .read = [this](CentralId, std::uint16_t ch) { return read(ch); },
        .write = [this](CentralId c, std::uint16_t ch, const Bytes& v) { return write(c, ch, v); },
        .subscribe =
            [this](CentralId c, std::uint16_t ch, bool on) {
                if (on)
                    subscribed_[c].insert(ch);
                else
                    subscribed_[c].erase(ch);
            },
    };
}

std::optional<Bytes> DemoMachine::read(std::uint16_t ch) const {
    if (ch == uuid::feature) return encodeFeatures(featuresOf(config_));
    if (ch == uuid::speedRange && isTreadmill(config_)) return encodeRange(RangeKind::Speed, config_.speed);
    if (ch == uuid::inclinationRange && isTreadmill(config_))
        return encodeRange(RangeKind::Inclination, config_.incline);
    if (ch == uuid::resistanceRange && !isTreadmill(config_))
        return encodeRange(RangeKind::Resistance, config_.resistance);
    // Pause is reported as Idle here; only Run counts as manual mode.
    if (ch == uuid::trainingStatus)
        return encodeTrainingStatus(
            {static_cast<std::uint8_t>(state_ == State::Run ? TrainingState::ManualMode
                                                            : TrainingState::Idle),
             {}});
    return std::nullopt;
}

// Returns the answer to the write itself. What became of the request, such as NotPermitted or
// InvalidParameter, travels later in the indication, so a refused command still returns kOk here.
std::uint8_t DemoMachine::write(CentralId c, std::uint16_t ch, const Bytes& value) {
    if (ch != uuid::controlPoint) return att::kWriteNotPermitted;
    // The result can only be delivered as an indication, so a central that has not subscribed to
    // the control point is turned away before anything is recorded or applied.
    if (!subscribed_[c].count(uuid::controlPoint)) return att::kCccdImproper;
    writes_.push_back(hexText(value));
    const Parsed p = parseRequest(value);
    if (!p.op) return att::kInvalidLength;
    // While running, 10 s at 6 km/h followed by a write of 12 km/h must add 16.7 m for those 10 s;
    // applied first, the new speed would make it 33.3 m.
    advance();
    // The parser's refusal stands when it recognised the op but produced no request.
    Result result = p.refusal;
    if (p.request) {
        const Op op = p.request->op;
        // Handled here and not in apply(), which does not know the central. A later request from
        // another central takes control over.
        if (op == Op::RequestControl) {
            result = config_.controlNeeded ? Result::Success : Result::NotSupported;
            if (config_.controlNeeded) controller_ = c;
        } else if (config_.controlNeeded && controller_ != c) {
            result = Result::NotPermitted;
        } else {
            result = apply(*p.request);
        }
    }
    const Bytes indication = encodeResponse({*p.op, result, {}});
    // The indication follows the write's own response.
    loop_.after(0, [alive = std::weak_ptr<bool>(alive_), this, c, indication, p, result] {
        if (!alive.lock() || !send_) return;
        send_(c, uuid::controlPoint, indication);
        // Subscribers hear of a change only after the indication, and only if the request
        // succeeded.
        if (result == Result::Success && p.request)
            if (const auto s = statusFor(*p.request)) status(*s);
    });
    return att::kOk;
}

// Carries out a request whose right to control was already checked by write(). A missing or
// out-of-range number changes nothing and gives InvalidParameter.
Result DemoMachine::apply(const Request& r) {
    const auto v = number(r);
    // The 1e-9 margin lets through a value that rounding has put a hair past a limit: with a
    // maximum of 20, 20.0000000001 passes and 20.01 does not.
    const auto within = [](double x, const Range& range) {
        return x >= range.min - 1e-9 && x <= range.max + 1e-9;
    };
    switch (r.op) {
        case Op::Reset:
            // Where control is needed, the same central has to request it again after a reset.
            controller_.reset();
            state_ = State::Idle;
            return Result::Success;
        case Op::StartOrResume:
            // Only a start from Idle clears the totals; from Pause they carry on, and a second
            // start while running leaves them alone.
            if (state_ == State::Idle) {
                elapsedMs_ = 0;
                distanceM_ = kcal_ = 0;
                speed_ = isTreadmill(config_) ? config_.speed.min : 0;
            }
            state_ = State::Run;
            return Result::Success;
        case Op::StopOrPause: {
            // std::get throws if the parameter holds another type, so the parser must supply a
            // StopKind with this op.
            const bool stop = std::get<StopKind>(r.param) == StopKind::Stop;
            state_ = stop ? State::Idle : State::Pause;
            if (isTreadmill(config_)) speed_ = 0;
            return Result::Success;
        }
        case Op::TargetSpeed:
            if (!isTreadmill(config_)) return Result::NotSupported;
            if (!v || !within(*v, config_.speed)) return Result::InvalidParameter;
            speed_ = *v;
            return Result::Success;
        case Op::TargetInclination:
            if (!isTreadmill(config_)) return Result::NotSupported;
            if (!v || !within(*v, config_.incline)) return Result::InvalidParameter;
            incline_ = *v;
            return Result::Success;
        case Op::TargetResistance:
            if (isTreadmill(config_)) return Result::NotSupported;
            if (!v || !within(*v, config_.resistance)) return Result::InvalidParameter;
            level_ = *v;
            return Result::Success;
        default:
            return Result::NotSupported;
    }
}

void DemoMachine::status(const Status& s) {
    if (!send_) return;
    const Bytes b = encodeStatus(s);
    for (const auto& [c, chars] : subscribed_)
        if (chars.count(uuid::machineStatus)) send_(c, uuid::machineStatus, b);
}

// Ends in Pause, not Idle, so the totals survive and the next start resumes them. Pulled while not
// running, the key does nothing and sends no status.
void DemoMachine::pullSafetyKey() {
    advance();
    if (state_ != State::Run) return;
    state_ = State::Pause;
    speed_ = 0;
    status({StatusCode::StoppedBySafetyKey, {}, {}});
}

// A bike has no belt, so its speed follows the cadence: 70 rpm gives 24.5 km/h. speed_ is used by
// the treadmill only.
double DemoMachine::beltKmh() const {
    if (state_ != State::Run) return 0;
    return isTreadmill(config_) ? speed_ : config_.cadenceRpm * 0.35;
}

// Power grows with cadence and level: 70 rpm at level 5 gives 70 / 60 * 50, about 58 W.
double DemoMachine::watts() const {
    if (state_ != State::Run || isTreadmill(config_)) return 0;
    return config_.cadenceRpm / 60.0 * (8.0 * level_ + 10.0);
}

// Brings totals and pulse from last_ up to now. A second call within the same millisecond changes
// nothing, so callers may use it freely.
void DemoMachine::advance() {
    const std::int64_t now = loop_.nowMs();
    const std::int64_t ms = now - last_;
    last_ = now;
    if (ms <= 0) return;
    const double minutes = static_cast<double>(ms) / 60000.0;
    double target = config_.restingHeartRate;
    if (state_ == State::Run) {
        elapsedMs_ += ms;
        // km/h times 1000 is metres per hour, and minutes / 60 is hours: one second at 12 km/h
        // adds 3.33 m.
        distanceM_ += beltKmh() * 1000 * minutes / 60;
        // At 10 km/h on the flat, effort is 3.5 + 33.4 = 36.9. That burns 36.9 * 70 / 200, about
        // 12.9 kcal a minute, and with a resting rate of 72 pulls the pulse towards 167, capped at
        // 190.
        const double effort =
            isTreadmill(config_) ? 3.5 + 0.2 * speed_ * 16.7 * (1 + incline_ / 20) : 7 + watts() / 6;
        kcal_ += effort * 70 / 200 * minutes;
        target = std::min(190.0, config_.restingHeartRate + (effort / 3.5 - 1) * 10);
    }
    // The gap to the target shrinks by a factor of e every 20 s: from 72 towards 167 the pulse is
    // near 132 after 20 s. With a steady target the result does not depend on how the time is cut
    // into steps, so extra calls to advance() do no harm.
    pulse_ = target + (pulse_ - target) * std::exp(-static_cast<double>(ms) / 20000.0);
}

// Does not advance the model: the values are those of the last advance(). Distance, energy and
// seconds are rounded down, so a unit shows only when complete; 59999 ms reads as 59 s.
MachineData DemoMachine::readings() const {
    MachineData d;
    d.set(Field::InstSpeed, beltKmh());
    d.set(Field::TotalDistance, std::floor(distanceM_));
    d.set(Field::TotalEnergy, std::floor(kcal_));
    d.set(Field::EnergyPerHour, 0);
    d.set(Field::EnergyPerMinute, 0);
    d.set(Field::HeartRate, config_.handsOnGrips ? std::round(pulse_) : 0);
    d.set(Field::ElapsedTime, static_cast<double>(elapsedMs_ / 1000));
    if (isTreadmill(config_)) {
        d.set(Field::Incline, incline_);
        d.set(Field::RampAngle, 0);
    } else {
        d.set(Field::InstCadence, state_ == State::Run ? config_.cadenceRpm : 0);
        // Level 5 is reported as 50 when the config asks for tenths.
        d.set(Field::Resistance, config_.resistanceInTenths ? level_ * 10 : level_);
        d.set(Field::InstPower, std::round(watts()));
    }
    return d;
}

// Books the next tick first, so the early return below cannot end the chain.
void DemoMachine::tick() {
    loop_.after(config_.notifyEveryMs, [alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) tick();
    });
    advance();
    // The model has already advanced, so silence costs no time. With streamsBeforeStart off only
    // Idle is silent; a paused machine keeps notifying.
    if (!send_ || (!config_.streamsBeforeStart && state_ == State::Idle)) return;
    const std::uint16_t ch = dataUuid(config_.kind);
    // One set of readings may be encoded in several parts; each goes out as its own notification,
    // in order.
    const auto parts = encodeData(config_.kind, readings());
    for (const auto& [c, chars] : subscribed_)
        if (chars.count(ch))
            for (const auto& part : parts) send_(c, ch, part);
}

}  // namespace sim
