/*
 * Translates control point requests, responses and machine status values to and from bytes. An op
 * or status code is first looked up as a Layout, which putParam and getParam then follow in
 * opposite directions, so one table entry serves both encoding and decoding. Most status codes
 * borrow the layout of the op that causes them, which lets statusFor pass a request's parameter
 * straight on. Decoding is strict about size, while encoding fills in defaults for a parameter of
 * the wrong type. Nothing is remembered between calls.
 */
#include "ftms/ControlPoint.h"

#include <cmath>

namespace ftms {

namespace {

// The shape of the bytes after the op or status code. None means that no byte may follow.
enum class Kind { None, Number, Stop, Zones, Sim, SpinDown };
using Num = Int;

// How a parameter is laid out. The integer type and resolution matter only for Number, and the
// count only for Zones, whose times are 16-bit whatever num says.
struct Layout {
    Kind kind = Kind::None;
    Num num = Num::U8;
    double res = 1;
    int count = 0;  // zones
};

// An empty Layout is a known op without a parameter; nullopt is an op byte outside the table.
// parseRequest turns that difference into its NotSupported refusal.
std::optional<Layout> requestLayout(std::uint8_t op) {
    switch (static_cast<Op>(op)) {
        case Op::RequestControl:
        case Op::Reset:
        case Op::StartOrResume:
            return Layout{};
        case Op::TargetSpeed:
            return Layout{Kind::Number, Num::U16, .01};
        case Op::TargetInclination:
            return Layout{Kind::Number, Num::S16, .1};
        case Op::TargetResistance:
            // One byte in steps of 0.1 reaches 25.5 at most. Both encodeRequest and parseRequest
            // have a way around this for the two-byte form.
            return Layout{Kind::Number, Num::U8, .1};
        case Op::TargetPower:
            return Layout{Kind::Number, Num::S16, 1};
        case Op::TargetHeartRate:
            return Layout{Kind::Number, Num::U8, 1};
        case Op::StopOrPause:
            return Layout{Kind::Stop};
        case Op::TargetEnergy:
        case Op::TargetSteps:
        case Op::TargetStrides:
        case Op::TargetTrainingTime:
            return Layout{Kind::Number, Num::U16, 1};
        case Op::TargetDistance:
            return Layout{Kind::Number, Num::U24, 1};
        case Op::TargetTime2Zones:
            return Layout{Kind::Zones, Num::U16, 1, 2};
        case Op::TargetTime3Zones:
            return Layout{Kind::Zones, Num::U16, 1, 3};
        case Op::TargetTime5Zones:
            return Layout{Kind::Zones, Num::U16, 1, 5};
        case Op::IndoorBikeSimulation:
            return Layout{Kind::Sim};
        case Op::WheelCircumference:
            return Layout{Kind::Number, Num::U16, .1};
        case Op::SpinDown:
            return Layout{Kind::SpinDown};
        case Op::TargetCadence:
            return Layout{Kind::Number, Num::U16, .5};
    }
    return std::nullopt;
}

// Status codes are numbered differently from ops, so the literals passed to requestLayout are op
// bytes: a changed speed is status 0x05 but uses op 0x02.
std::optional<Layout> statusLayout(std::uint8_t code) {
    switch (static_cast<StatusCode>(code)) {
        case StatusCode::Reset:
        case StatusCode::StoppedBySafetyKey:
        case StatusCode::StartedByUser:
        case StatusCode::ControlLost:
            return Layout{};
        case StatusCode::StoppedByUser:
            return Layout{Kind::Stop};
        case StatusCode::TargetResistanceChanged:
            // The status carries resistance in two signed bytes where the request has one
            // unsigned, so it cannot borrow the op's layout.
            return Layout{Kind::Number, Num::S16, .1};
        case StatusCode::SpinDownStatus:
            // This entry marks the code as known. encodeStatus and decodeStatus handle the
            // spin-down byte themselves before any parameter is laid out.
            return Layout{Kind::SpinDown};
        case StatusCode::TargetSpeedChanged:
            return requestLayout(0x02);
        case StatusCode::TargetInclineChanged:
            return requestLayout(0x03);
        case StatusCode::TargetPowerChanged:
            return requestLayout(0x05);
        case StatusCode::TargetHeartRateChanged:
            return requestLayout(0x06);
        case StatusCode::TargetEnergyChanged:
            return requestLayout(0x09);
        case StatusCode::TargetStepsChanged:
            return requestLayout(0x0A);
        case StatusCode::TargetStridesChanged:
            return requestLayout(0x0B);
        case StatusCode::TargetDistanceChanged:
            return requestLayout(0x0C);
        case StatusCode::TargetTrainingTimeChanged:
            return requestLayout(0x0D);
        case StatusCode::TargetTime2ZonesChanged:
            return requestLayout(0x0E);
        case StatusCode::TargetTime3ZonesChanged:
            return requestLayout(0x0F);
        case StatusCode::TargetTime5ZonesChanged:
            return requestLayout(0x10);
        case StatusCode::SimulationChanged:
            return requestLayout(0x11);
        case StatusCode::WheelCircumferenceChanged:
            return requestLayout(0x12);
        case StatusCode::TargetCadenceChanged:
            return requestLayout(0x14);
    }
    return std::nullopt;
}

// Writes the full layout whatever the variant holds. A missing or mismatched parameter becomes 0,
// Stop, zero times, an all-zero simulation or Start, so the fields on the wire still match the
// layout.
void putParam(Writer& w, const Layout& l, const Param& p) {
    switch (l.kind) {
        case Kind::None:
            break;
        case Kind::Number:
            // Dividing by the resolution gives wire units: 25.5 km/h at 0.01 is 2550.
            put(w, l.num, (std::holds_alternative<double>(p) ? std::get<double>(p) : 0) / l.res);
            break;
        case Kind::Stop:
            w.u8(static_cast<double>(std::holds_alternative<StopKind>(p) ? std::get<StopKind>(p)
                                                                         : StopKind::Stop));
            break;
        case Kind::Zones: {
            const auto* zones = std::get_if<std::vector<double>>(&p);
            // The layout's count decides how many times go out. For three zones, a list of 60 and
            // 120 is sent as 60, 120, 0, and a fourth entry would be ignored.
            for (int i = 0; i < l.count; ++i)
                w.u16(zones && i < static_cast<int>(zones->size()) ? (*zones)[static_cast<std::size_t>(i)]
                                                                   : 0);
            break;
        }
        case Kind::Sim: {
            const Simulation s =
                std::holds_alternative<Simulation>(p) ? std::get<Simulation>(p) : Simulation{};
            // Six bytes in a fixed order that getParam mirrors. A rolling coefficient of 0.004
            // becomes 40, and a wind coefficient of 0.51 becomes 51.
            w.s16(s.windMps, .001), w.s16(s.gradePct, .01), w.u8(s.crr, .0001), w.u8(s.cwKgPerM, .01);
            break;
        }
        case Kind::SpinDown:
            w.u8(static_cast<double>(std::holds_alternative<SpinDownCommand>(p) ? std::get<SpinDownCommand>(p)
                                                                                : SpinDownCommand::Start));
            break;
    }
}

// The parameter from the bytes after the op, or absent when they do not fit the layout.
std::optional<Param> getParam(const Bytes& value, const Layout& l, bool twoByteResistance) {
    // Reading starts at offset 1 because byte 0 is the op or status code, which the caller has
    // already used to choose the layout.
    Reader r(value, 1);
    Param p;
    switch (l.kind) {
        case Kind::None:
            break;
        case Kind::Number: {
            const Num n = twoByteResistance ? Num::S16 : l.num;
            p = get(r, n) * l.res;
            break;
        }
        case Kind::Stop: {
            const auto k = r.u8();
            // Only the two defined stop kinds pass, so the cast below gives a named value.
            if (k != 1 && k != 2) return std::nullopt;
            p = static_cast<StopKind>(k);
            break;
        }
        case Kind::Zones: {
            std::vector<double> zones;
            for (int i = 0; i < l.count; ++i) zones.push_back(r.u16());
            p = zones;
            break;
        }
        case Kind::Sim: {
            Simulation s;
            s.windMps = r.s16() * .001;
            s.gradePct = r.s16() * .01;
            s.crr = r.u8() * .0001;
            s.cwKgPerM = r.u8() * .01;
            p = s;
            break;
        }
        case Kind::SpinDown: {
            const auto c = r.u8();
            // The length is settled here, but the command's value is not: parseRequest narrows it
            // to the commands it accepts.
            if (!r.exact()) return std::nullopt;
            p = static_cast<SpinDownCommand>(c);
            break;
        }
    }
    // One check serves the kinds that have not returned yet. It refuses a speed of one or three
    // bytes as well as a stray byte after an op without a parameter.
    if (!r.exact()) return std::nullopt;
    return p;
}

}  // namespace

// Looks only at the type held in the variant, not at the op, so a stop kind, zone list or
// simulation gives nullopt.
std::optional<double> number(const Request& r) {
    if (const auto* v = std::get_if<double>(&r.param)) return *v;
    return std::nullopt;
}

Bytes encodeRequest(const Request& r) {
    Writer w;
    w.u8(static_cast<double>(r.op));
    auto l = requestLayout(static_cast<std::uint8_t>(r.op));
    // An op without a layout is sent as its bare byte, with the parameter left out.
    if (!l) return w.take();
    // A level the byte cannot hold goes in the two-byte form that some trainers take.
    const auto v = number(r);
    // The test uses the rounded wire value: level 30 is 300 and needs two bytes, as does -1 at
    // -10, while 25.5 is 255 and stays in one.
    if (r.op == Op::TargetResistance && v && (std::round(*v / l->res) < 0 || std::round(*v / l->res) > 255))
        l->num = Num::S16;
    putParam(w, *l, r.param);
    return w.take();
}

// A caller must look at request, not only at refusal: an empty write leaves refusal at Success
// with neither a request nor an op.
Parsed parseRequest(const Bytes& value) {
    Parsed out;
    if (value.empty()) return out;
    // Stored before any check so that a refused write can still be answered with its op.
    out.op = value[0];
    const auto l = requestLayout(value[0]);
    if (!l) {
        out.refusal = Result::NotSupported;
        return out;
    }
    // Some trainers are sent the resistance as s16 × 0.1: told apart by the length.
    const bool wide = static_cast<Op>(value[0]) == Op::TargetResistance && value.size() == 3;
    // Three bytes are the op and a two-byte level, so a raw 300 reads as level 30. Any other
    // length goes by the one-byte layout.
    auto p = getParam(value, *l, wide);
    if (p && static_cast<Op>(value[0]) == Op::SpinDown) {
        // The get cannot throw, since the spin-down layout makes getParam store this type whenever
        // it succeeds. Clearing p sends other command values down the same refusal as a bad
        // length.
        const auto c = std::get<SpinDownCommand>(*p);
        if (c != SpinDownCommand::Start && c != SpinDownCommand::Ignore) p.reset();
    }
    if (!p) {
        out.refusal = Result::InvalidParameter;
        return out;
    }
    out.request = Request{static_cast<Op>(value[0]), *p};
    return out;
}

// The parameter is appended as raw bytes, so its meaning and size are up to the caller.
Bytes encodeResponse(const Response& r) {
    Writer w;
    w.u8(kResponseCode);
    w.u8(r.op);
    w.u8(static_cast<double>(r.result));
    w.bytes(r.param);
    return w.take();
}

std::optional<Response> decodeResponse(const Bytes& value) {
    // Three bytes are the least a response can have, with an empty parameter. The result byte is
    // cast without a range check, so a caller may see a value outside the named results.
    if (value.size() < 3 || value[0] != kResponseCode) return std::nullopt;
    return Response{value[1], static_cast<Result>(value[2]), Bytes(value.begin() + 3, value.end())};
}

Bytes encodeStatus(const Status& s) {
    Writer w;
    w.u8(static_cast<double>(s.code));
    if (s.code == StatusCode::SpinDownStatus) {
        // Spin-down status takes its byte from spinDown and ignores param; without one, 1 is sent
        // for requested.
        w.u8(s.spinDown.value_or(1));
    } else if (const auto l = statusLayout(static_cast<std::uint8_t>(s.code))) {
        putParam(w, *l, s.param);
    }
    return w.take();
}

// Accepts only codes in the status table and lengths that fit their layout, with a shorter
// resistance as the one exception.
std::optional<Status> decodeStatus(const Bytes& value) {
    if (value.empty()) return std::nullopt;
    const auto l = statusLayout(value[0]);
    if (!l) return std::nullopt;
    Status s;
    s.code = static_cast<StatusCode>(value[0]);
    if (s.code == StatusCode::SpinDownStatus) {
        // The byte is kept as it came, whatever its value, and param stays empty.
        if (value.size() != 2) return std::nullopt;
        s.spinDown = value[1];
        return s;
    }
    // The resistance has also been seen as u8 × 0.1.
    const bool narrow = s.code == StatusCode::TargetResistanceChanged && value.size() == 2;
    Layout use = *l;
    // Two bytes are the code and a one-byte level. The change is made to a local copy of the
    // layout, so other codes are unaffected.
    if (narrow) use.num = Num::U8;
    auto p = getParam(value, use, false);
    if (!p) return std::nullopt;
    s.param = *p;
    return s;
}

// Copies the parameter unchanged, in the request's own units, and leaves any change of width to
// encodeStatus. A level of 30, too big for one byte in a request, fits the status as it is.
std::optional<Status> statusFor(const Request& r) {
    auto with = [&](StatusCode c) { return Status{c, r.param, std::nullopt}; };
    switch (r.op) {
        case Op::RequestControl:
        case Op::SpinDown:
            return std::nullopt;
        case Op::Reset:
            // Reset and start have no parameter in the status table, so it is left empty instead
            // of copied.
            return Status{StatusCode::Reset, {}, std::nullopt};
        case Op::StartOrResume:
            return Status{StatusCode::StartedByUser, {}, std::nullopt};
        case Op::StopOrPause:
            // The stop kind goes along, so subscribers can tell a pause from a stop.
            return with(StatusCode::StoppedByUser);
        case Op::TargetSpeed:
            return with(StatusCode::TargetSpeedChanged);
        case Op::TargetInclination:
            return with(StatusCode::TargetInclineChanged);
        case Op::TargetResistance:
            return with(StatusCode::TargetResistanceChanged);
        case Op::TargetPower:
            return with(StatusCode::TargetPowerChanged);
        case Op::TargetHeartRate:
            return with(StatusCode::TargetHeartRateChanged);
        case Op::TargetEnergy:
            return with(StatusCode::TargetEnergyChanged);
        case Op::TargetSteps:
            return with(StatusCode::TargetStepsChanged);
        case Op::TargetStrides:
            return with(StatusCode::TargetStridesChanged);
        case Op::TargetDistance:
            return with(StatusCode::TargetDistanceChanged);
        case Op::TargetTrainingTime:
            return with(StatusCode::TargetTrainingTimeChanged);
        case Op::TargetTime2Zones:
            return with(StatusCode::TargetTime2ZonesChanged);
        case Op::TargetTime3Zones:
            return with(StatusCode::TargetTime3ZonesChanged);
        case Op::TargetTime5Zones:
            return with(StatusCode::TargetTime5ZonesChanged);
        case Op::IndoorBikeSimulation:
            return with(StatusCode::SimulationChanged);
        case Op::WheelCircumference:
            return with(StatusCode::WheelCircumferenceChanged);
        case Op::TargetCadence:
            return with(StatusCode::TargetCadenceChanged);
    }
    return std::nullopt;
}

}  // namespace ftms
