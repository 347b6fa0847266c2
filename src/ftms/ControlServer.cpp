/*
 * Lets one central at a time control the machine and tells the others what changed. A write passes
 * the subscription, op, ownership and parameter checks in turn, then goes to the apply hook; its
 * result is sent to the writer before any status goes to the machine status subscribers. The
 * shared state is the owner and the characteristics each central subscribed to. Reset,
 * disconnection and revocation all give up ownership through drop.
 */
#include "ftms/ControlServer.h"

#include "ftms/Characteristics.h"

namespace ftms {

// Unsubscribing a central without an entry creates none. An entry emptied this way stays until
// disconnected removes it.
void ControlServer::subscribe(CentralId c, std::uint16_t characteristic, bool on) {
    if (on) {
        subscriptions_[c].insert(characteristic);
    } else if (auto it = subscriptions_.find(c); it != subscriptions_.end()) {
        it->second.erase(characteristic);
    }
}

bool ControlServer::subscribed(CentralId c, std::uint16_t characteristic) const {
    const auto it = subscriptions_.find(c);
    return it != subscriptions_.end() && it->second.count(characteristic);
}

// Returns a separate set, so announce can go on looping even if a send changes the subscriptions.
std::set<CentralId> ControlServer::subscribers(std::uint16_t characteristic) const {
    std::set<CentralId> out;
    for (const auto& [c, set] : subscriptions_)
        if (set.count(characteristic)) out.insert(c);
    return out;
}

// The four basic ops need no feature bit; the others depend on their bit in targets_. An op byte
// outside the enum gives false.
bool ControlServer::offered(Op op) const {
    auto bit = [&](std::uint32_t b) { return (targets_ & b) != 0; };
    switch (op) {
        case Op::RequestControl:
        case Op::Reset:
        case Op::StartOrResume:
        case Op::StopOrPause:
            return true;
        case Op::TargetSpeed:
            return bit(target::Speed);
        case Op::TargetInclination:
            return bit(target::Inclination);
        case Op::TargetResistance:
            return bit(target::Resistance);
        case Op::TargetPower:
            return bit(target::Power);
        case Op::TargetHeartRate:
            return bit(target::HeartRate);
        case Op::TargetEnergy:
            return bit(target::ExpendedEnergy);
        case Op::TargetSteps:
            return bit(target::Steps);
        case Op::TargetStrides:
            return bit(target::Strides);
        case Op::TargetDistance:
            return bit(target::Distance);
        case Op::TargetTrainingTime:
            return bit(target::TrainingTime);
        case Op::TargetTime2Zones:
            return bit(target::TwoHrZones);
        case Op::TargetTime3Zones:
            return bit(target::ThreeHrZones);
        case Op::TargetTime5Zones:
            return bit(target::FiveHrZones);
        case Op::IndoorBikeSimulation:
            return bit(target::Simulation);
        case Op::WheelCircumference:
            return bit(target::WheelCircumference);
        case Op::SpinDown:
            return bit(target::SpinDown);
        case Op::TargetCadence:
            return bit(target::Cadence);
    }
    return false;
}

// Returns an ATT error only when no response can be sent: the writer is not subscribed to receive
// it, or there is no op to name. Every other outcome returns kOk and carries its result in the
// response.
std::uint8_t ControlServer::write(CentralId from, const Bytes& value) {
    if (!subscribed(from, uuid::controlPoint)) return att::kCccdImproper;
    if (value.empty()) return att::kInvalidLength;
    const std::uint8_t opByte = value[0];
    auto reply = [&](Result r, const Bytes& param = {}) {
        hooks_.send(from, uuid::controlPoint, encodeResponse({opByte, r, param}));
        return att::kOk;
    };

    const Parsed parsed = parseRequest(value);
    if (parsed.refusal == Result::NotSupported || !offered(static_cast<Op>(opByte)))
        return reply(Result::NotSupported);
    const bool isRequest = static_cast<Op>(opByte) == Op::RequestControl;
    // A request for control fails only if another central holds it. Other ops need the writer to
    // be the owner, and an empty owner_ differs from any central, so they are refused until
    // control is granted.
    if (isRequest ? owner_ && *owner_ != from : owner_ != from) return reply(Result::NotPermitted);
    // Coming after the ownership check, this tells a central without control NotPermitted even
    // when its parameter is bad too.
    if (!parsed.request) return reply(Result::InvalidParameter);

    const Request& req = *parsed.request;
    // The owner may ask again and gets Success without a second call to the hook.
    if (isRequest && owner_ == from) return reply(Result::Success);
    Outcome out = hooks_.apply ? hooks_.apply(from, req) : Outcome{Result::Failed, {}, {}};
    if (out.result != Result::Success) return reply(out.result);
    // Ownership changes only after the hook agreed, so a refused request leaves owner_ as it was.
    if (isRequest) owner_ = from;
    reply(Result::Success, out.responseParam);

    // The reply has gone out by now. After a reset the former owner must request control again.
    if (req.op == Op::Reset) drop(LostReason::Reset);
    // When the hook reports what it applied, that is announced in place of what was asked.
    if (const auto status = statusFor(out.applied.value_or(req))) announce(*status);
    return att::kOk;
}

void ControlServer::drop(LostReason why) {
    // The owner is copied and cleared before the hook runs, so code called from it already finds
    // control free.
    const auto was = owner_;
    owner_.reset();
    if (was && hooks_.controlLost) hooks_.controlLost(*was, why);
}

void ControlServer::disconnected(CentralId c) {
    // Subscriptions go first, so a send triggered by the lost-control hook no longer counts this
    // central.
    subscriptions_.erase(c);
    if (owner_ == c) drop(LostReason::Disconnected);
}

void ControlServer::revoke() {
    if (!owner_) return;
    drop(LostReason::Revoked);
    // This reaches all machine status subscribers, not just the former owner, after the hook has
    // run.
    announce({StatusCode::ControlLost, {}, std::nullopt});
}

void ControlServer::announce(const Status& s) {
    const Bytes value = encodeStatus(s);
    for (CentralId c : subscribers(uuid::machineStatus)) hooks_.send(c, uuid::machineStatus, value);
}

}  // namespace ftms
