/*
 * Converts between plain structs and the byte values of the characteristics, with no state kept
 * between calls. The struct encoders append fields to a Writer in wire order; their decoders read
 * the same order from a Reader and mostly leave the length check to one final ifExact call.
 * Optional fields are announced by flag bits, so each encoder and its decoder must agree on both
 * the bits and the field order. crankCadenceRpm works on two already decoded power measurements
 * rather than on bytes.
 */
#include "ftms/Characteristics.h"

#include <cmath>

namespace ftms {

namespace {
// Call this after the last read: it judges the Reader's position at that moment, so a field read
// later would not be covered.
template <typename T>
std::optional<T> ifExact(const Reader& r, T value) {
    if (!r.exact()) return std::nullopt;
    return value;
}
}  // namespace

Bytes encodeFeatures(const Features& f) {
    Writer w;
    w.u32(f.machine);
    w.u32(f.targets);
    return w.take();
}

std::optional<Features> decodeFeatures(const Bytes& value) {
    Reader r(value);
    Features f;
    f.machine = r.u32();
    f.targets = r.u32();
    return ifExact(r, f);
}

Bytes encodeTrainingStatus(const TrainingStatus& s) {
    Writer w;
    // Bit 0 says that text follows and bit 1 that it is extended. Extended without text is
    // dropped, so the flags are 0, 1 or 3.
    w.u8((s.text.empty() ? 0 : 1) | (s.extended && !s.text.empty() ? 2 : 0));
    w.u8(s.status);
    w.bytes(Bytes(s.text.begin(), s.text.end()));
    return w.take();
}

std::optional<TrainingStatus> decodeTrainingStatus(const Bytes& value) {
    Reader r(value);
    const auto flags = r.u8();
    TrainingStatus s;
    s.status = static_cast<std::uint8_t>(r.u8());
    // Both fixed bytes must be there before the rest is taken as text. When bit 0 is clear, bit 1
    // is ignored and any further bytes make ifExact refuse the value.
    if (!r.ok()) return std::nullopt;
    if (flags & 1) {
        const Bytes text = r.rest();
        s.text.assign(text.begin(), text.end());
        s.extended = flags & 2;
    }
    return ifExact(r, s);
}

// Power leaves the switch and shares the final return, which also gives the function a result on
// every path.
std::uint16_t rangeUuid(RangeKind kind) {
    switch (kind) {
        case RangeKind::Speed:
            return uuid::speedRange;
        case RangeKind::Inclination:
            return uuid::inclinationRange;
        case RangeKind::Resistance:
            return uuid::resistanceRange;
        case RangeKind::HeartRate:
            return uuid::heartRateRange;
        case RangeKind::Power:
            break;
    }
    return uuid::powerRange;
}

// Each kind has its own widths and resolution, and the step is unsigned even where min and max are
// signed. A speed minimum of 1.5 km/h becomes 150 units of 0.01.
Bytes encodeRange(RangeKind kind, const Range& r) {
    Writer w;
    switch (kind) {
        case RangeKind::Speed:
            w.u16(r.min, .01), w.u16(r.max, .01), w.u16(r.step, .01);
            break;
        case RangeKind::Inclination:
        case RangeKind::Resistance:
            w.s16(r.min, .1), w.s16(r.max, .1), w.u16(r.step, .1);
            break;
        case RangeKind::HeartRate:
            w.u8(r.min), w.u8(r.max), w.u8(r.step);
            break;
        case RangeKind::Power:
            w.s16(r.min), w.s16(r.max), w.u16(r.step);
            break;
    }
    return w.take();
}

std::optional<Range> decodeRange(RangeKind kind, const Bytes& value) {
    Reader r(value);
    Range out;
    switch (kind) {
        case RangeKind::Speed:
            // Braces evaluate their elements from left to right, so the three reads land in min,
            // max and step. Function arguments would not promise that order.
            out = {r.u16() * .01, r.u16() * .01, r.u16() * .01};
            break;
        case RangeKind::Resistance:
            // Only the length tells the two resistance forms apart. The 3-byte form holds whole
            // levels without the 0.1 factor; any other size falls through to the 6-byte form,
            // where ifExact refuses a misfit.
            if (value.size() == 3) {
                out = {double(r.u8()), double(r.u8()), double(r.u8())};
                break;
            }
            [[fallthrough]];
        case RangeKind::Inclination:
            out.min = r.s16() * .1;
            out.max = r.s16() * .1;
            out.step = r.u16() * .1;
            break;
        case RangeKind::HeartRate:
            out.min = r.u8(), out.max = r.u8(), out.step = r.u8();
            break;
        case RangeKind::Power:
            out.min = r.s16(), out.max = r.s16(), out.step = r.u16();
            break;
    }
    return ifExact(r, out);
}

Bytes encodeHeartRate(const HeartRateMeasurement& m, std::size_t maxPayload) {
    // A rate above 255 needs two bytes, and flag bit 0 tells the decoder which width was used.
    const bool wide = m.bpm > 255;
    std::uint8_t flags = wide ? 1 : 0;
    // The contact value fills bits 1 and 2, so Detected (3) adds 6 to the flags.
    flags |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(m.contact) << 1);
    if (m.energyKj) flags |= 8;
    if (!m.rrSeconds.empty()) flags |= 16;
    Writer w;
    w.u8(flags);
    wide ? w.u16(m.bpm) : w.u8(m.bpm);
    if (m.energyKj) w.u16(*m.energyKj);
    for (double rr : m.rrSeconds) {
        // The check comes before each two-byte interval. With a payload of 20, a one-byte rate and
        // no energy, 2 bytes are used and 9 intervals fit; the later, newer ones are left out.
        if (w.done().size() + 2 > maxPayload) break;
        // Intervals travel in 1/1024 s, so 0.75 s is sent as 768.
        w.u16(rr * 1024);
    }
    return w.take();
}

std::optional<HeartRateMeasurement> decodeHeartRate(const Bytes& value) {
    Reader r(value);
    const auto flags = r.u8();
    HeartRateMeasurement m;
    m.bpm = static_cast<int>(flags & 1 ? r.u16() : r.u8());
    const auto contact = (flags >> 1) & 3;
    // Contact values 0 and 1 both mean that the sensor does not report contact. The enum has no
    // member for 1, so they are folded into NotSupported.
    m.contact = contact < 2 ? SensorContact::NotSupported : static_cast<SensorContact>(contact);
    if (flags & 8) m.energyKj = static_cast<int>(r.u16());
    if (!r.ok()) return std::nullopt;
    if (flags & 16) {
        // An odd number of bytes cannot be whole intervals. Bit 4 with no bytes after it is
        // accepted and gives an empty list.
        if (r.left() % 2) return std::nullopt;
        while (r.left() >= 2) m.rrSeconds.push_back(r.u16() / 1024.0);
    }
    return ifExact(r, m);
}

// Optional fields follow the fixed flags and watts in ascending order of their flag bits. Bits 1,
// 3 and 12 only qualify the measurement and add no bytes.
Bytes encodePower(const PowerMeasurement& m) {
    std::uint16_t flags = 0;
    auto flag = [&](bool on, int bit) { flags |= on ? static_cast<std::uint16_t>(1u << bit) : 0; };
    flag(m.pedalBalancePct.has_value(), 0);
    flag(m.balanceLeft, 1);
    flag(m.accumulatedTorqueNm.has_value(), 2);
    flag(m.torqueFromCrank, 3);
    flag(m.wheel.has_value(), 4);
    flag(m.crank.has_value(), 5);
    flag(m.extremeForceN.has_value(), 6);
    flag(m.extremeTorqueNm.has_value(), 7);
    flag(m.extremeAnglesDeg.has_value(), 8);
    flag(m.topDeadSpotDeg.has_value(), 9);
    flag(m.bottomDeadSpotDeg.has_value(), 10);
    flag(m.accumulatedEnergyKj.has_value(), 11);
    flag(m.offsetCompensation, 12);
    Writer w;
    w.u16(flags);
    w.s16(m.watts);
    // The balance is in half percents, so 50 % is sent as 100. Torques below are in 1/32 Nm, so 10
    // Nm is sent as 320.
    if (m.pedalBalancePct) w.u8(*m.pedalBalancePct, .5);
    if (m.accumulatedTorqueNm) w.u16(*m.accumulatedTorqueNm * 32);
    if (m.wheel) w.u32(m.wheel->count), w.u16(m.wheel->lastEvent);
    // The crank counter has 16 bits on the wire, unlike the wheel's 32, so only the low half of
    // the count is kept.
    if (m.crank) w.u16(m.crank->count & 0xFFFF), w.u16(m.crank->lastEvent);
    if (m.extremeForceN) w.s16(m.extremeForceN->first), w.s16(m.extremeForceN->second);
    if (m.extremeTorqueNm) w.s16(m.extremeTorqueNm->first * 32), w.s16(m.extremeTorqueNm->second * 32);
    // Two 12-bit angles share three bytes, max in the low half. Max 90 and min 270 give 90 + 270 ×
    // 4096 = 1106010.
    if (m.extremeAnglesDeg)
        w.u24(static_cast<double>((m.extremeAnglesDeg->first & 0xFFF) | (m.extremeAnglesDeg->second & 0xFFF)
                                                                            << 12));
    if (m.topDeadSpotDeg) w.u16(*m.topDeadSpotDeg);
    if (m.bottomDeadSpotDeg) w.u16(*m.bottomDeadSpotDeg);
    if (m.accumulatedEnergyKj) w.u16(*m.accumulatedEnergyKj);
    return w.take();
}

// The reads must stay in the order of encodePower: a skipped or swapped field would shift all that
// follow. Bits above 12 are not looked at, so a field they announced would show up as leftover
// bytes and be refused.
std::optional<PowerMeasurement> decodePower(const Bytes& value) {
    Reader r(value);
    const auto flags = r.u16();
    auto on = [&](int bit) { return (flags >> bit & 1) != 0; };
    PowerMeasurement m;
    m.watts = r.s16();
    if (on(0)) m.pedalBalancePct = r.u8() * .5;
    m.balanceLeft = on(1);
    if (on(2)) m.accumulatedTorqueNm = r.u16() / 32.0;
    m.torqueFromCrank = on(3);
    if (on(4)) {
        const auto count = r.u32();
        m.wheel = PowerMeasurement::Revs{count, static_cast<std::uint16_t>(r.u16())};
    }
    if (on(5)) {
        const auto count = r.u16();
        m.crank = PowerMeasurement::Revs{count, static_cast<std::uint16_t>(r.u16())};
    }
    if (on(6)) {
        // Max is read into a local first, which fixes its place ahead of min.
        const int max = r.s16();
        m.extremeForceN = std::pair{max, static_cast<int>(r.s16())};
    }
    if (on(7)) {
        const double max = r.s16() / 32.0;
        m.extremeTorqueNm = std::pair{max, r.s16() / 32.0};
    }
    if (on(8)) {
        const auto a = r.u24();
        m.extremeAnglesDeg = std::pair{static_cast<int>(a & 0xFFF), static_cast<int>(a >> 12)};
    }
    if (on(9)) m.topDeadSpotDeg = static_cast<int>(r.u16());
    if (on(10)) m.bottomDeadSpotDeg = static_cast<int>(r.u16());
    if (on(11)) m.accumulatedEnergyKj = static_cast<int>(r.u16());
    m.offsetCompensation = on(12);
    return ifExact(r, m);
}

std::optional<double> crankCadenceRpm(const PowerMeasurement::Revs& before,
                                      const PowerMeasurement::Revs& after) {
    // Subtracting modulo 65536 carries both counters over their wrap: an event time going from
    // 65024 to 512 gives 1024 ticks. The result holds only if the events are less than 64 s apart,
    // because 65536 ticks look like 0.
    const auto revs = static_cast<std::uint16_t>(after.count - before.count);
    const auto ticks = static_cast<std::uint16_t>(after.lastEvent - before.lastEvent);
    // Equal event times mean no newer crank event to measure by, and would divide by zero below.
    if (ticks == 0) return std::nullopt;
    // 61440 is 60 s × 1024 ticks, so 2 revolutions in 1024 ticks give 120 rpm. Wheel events use
    // another tick length and do not fit this formula.
    return revs * 61440.0 / ticks;
}

Bytes encodeU32(std::uint32_t v) {
    Writer w;
    w.u32(v);
    return w.take();
}

std::optional<std::uint32_t> decodeU32(const Bytes& value) {
    Reader r(value);
    const auto v = r.u32();
    return ifExact(r, v);
}

Bytes encodeU8(std::uint8_t v) {
    return {v};
}

std::optional<std::uint8_t> decodeU8(const Bytes& value) {
    if (value.size() != 1) return std::nullopt;
    return value[0];
}

Bytes encodeText(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Unlike the other decoders this one accepts any length. Only NULs at the end go; one in the
// middle stays in the string.
std::string decodeText(const Bytes& value) {
    std::string s(value.begin(), value.end());
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

// Seven bytes: the one-byte source, then three 16-bit fields in the order decodePnpId reads them.
Bytes encodePnpId(const PnpId& id) {
    Writer w;
    w.u8(id.vendorIdSource);
    w.u16(id.vendorId), w.u16(id.productId), w.u16(id.version);
    return w.take();
}

std::optional<PnpId> decodePnpId(const Bytes& value) {
    Reader r(value);
    PnpId id;
    id.vendorIdSource = static_cast<std::uint8_t>(r.u8());
    id.vendorId = static_cast<std::uint16_t>(r.u16());
    id.productId = static_cast<std::uint16_t>(r.u16());
    id.version = static_cast<std::uint16_t>(r.u16());
    return ifExact(r, id);
}

}  // namespace ftms
