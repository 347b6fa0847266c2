/*
 * Turns a MachineData record into the byte form of fitness machine notifications and back.
 * Encoding and decoding walk the same per-kind table, so its order is the order of the bytes.
 * encodeData packs groups into parts that fit the payload and holds the speed back for the last
 * one. decodeData reads a single part and knows nothing of earlier ones; mergeData gathers the
 * parts into one record. The only shared state is the constant tables.
 */
#include "ftms/MachineData.h"

#include <algorithm>

namespace ftms {

namespace {

// A field's value is the raw integer times res: raw 1250 at .01 is 12.5 km/h. Encoding divides by
// res instead.
struct Slot {
    Field field;
    Int type;
    double res;
};

// Slots under one flag bit travel together, so a set bit promises the bytes of them all.
struct Group {
    int bit;
    std::vector<Slot> slots;
};

struct Layout {
    int flagBytes;
    std::vector<Group> groups;  // bit 0's group (the speed) first
};

// Groups must stay in wire order, since nothing in the payload marks where a field begins. The
// same field can differ in resolution between kinds: Resistance is 1 on the bike and .1 on the
// cross trainer.
const Layout& layout(MachineKind kind) {
    using F = Field;
    using T = Int;
    static const Layout treadmill{
        2,
        {{0, {{F::InstSpeed, T::U16, .01}}},
         {1, {{F::AvgSpeed, T::U16, .01}}},
         {2, {{F::TotalDistance, T::U24, 1}}},
         {3, {{F::Incline, T::S16, .1}, {F::RampAngle, T::S16, .1}}},
         {4, {{F::PosElevationGain, T::U16, .1}, {F::NegElevationGain, T::U16, .1}}},
         {5, {{F::InstPace, T::U16, 1}}},
         {6, {{F::AvgPace, T::U16, 1}}},
         {7, {{F::TotalEnergy, T::U16, 1}, {F::EnergyPerHour, T::U16, 1}, {F::EnergyPerMinute, T::U8, 1}}},
         {8, {{F::HeartRate, T::U8, 1}}},
         {9, {{F::Met, T::U8, .1}}},
         {10, {{F::ElapsedTime, T::U16, 1}}},
         {11, {{F::RemainingTime, T::U16, 1}}},
         {12, {{F::ForceOnBelt, T::S16, 1}, {F::PowerOutput, T::S16, 1}}}}};
    static const Layout bike{
        2,
        {{0, {{F::InstSpeed, T::U16, .01}}},
         {1, {{F::AvgSpeed, T::U16, .01}}},
         {2, {{F::InstCadence, T::U16, .5}}},
         {3, {{F::AvgCadence, T::U16, .5}}},
         {4, {{F::TotalDistance, T::U24, 1}}},
         {5, {{F::Resistance, T::S16, 1}}},
         {6, {{F::InstPower, T::S16, 1}}},
         {7, {{F::AvgPower, T::S16, 1}}},
         {8, {{F::TotalEnergy, T::U16, 1}, {F::EnergyPerHour, T::U16, 1}, {F::EnergyPerMinute, T::U8, 1}}},
         {9, {{F::HeartRate, T::U8, 1}}},
         {10, {{F::Met, T::U8, .1}}},
         {11, {{F::ElapsedTime, T::U16, 1}}},
         {12, {{F::RemainingTime, T::U16, 1}}}}};
    static const Layout cross{
        3,
        {{0, {{F::InstSpeed, T::U16, .01}}},
         {1, {{F::AvgSpeed, T::U16, .01}}},
         {2, {{F::TotalDistance, T::U24, 1}}},
         {3, {{F::StepRate, T::U16, 1}, {F::AvgStepRate, T::U16, 1}}},
         {4, {{F::StrideCount, T::U16, .1}}},
         {5, {{F::PosElevationGain, T::U16, 1}, {F::NegElevationGain, T::U16, 1}}},
         {6, {{F::Incline, T::S16, .1}, {F::RampAngle, T::S16, .1}}},
         {7, {{F::Resistance, T::S16, .1}}},
         {8, {{F::InstPower, T::S16, 1}}},
         {9, {{F::AvgPower, T::S16, 1}}},
         {10, {{F::TotalEnergy, T::U16, 1}, {F::EnergyPerHour, T::U16, 1}, {F::EnergyPerMinute, T::U8, 1}}},
         {11, {{F::HeartRate, T::U8, 1}}},
         {12, {{F::Met, T::U8, .1}}},
         {13, {{F::ElapsedTime, T::U16, 1}}},
         {14, {{F::RemainingTime, T::U16, 1}}}}};
    switch (kind) {
        case MachineKind::Treadmill:
            return treadmill;
        case MachineKind::IndoorBike:
            return bike;
        case MachineKind::CrossTrainer:
            break;
    }
    return cross;
}

constexpr int kBackwardBit = 15;  // cross trainer: a flag without a field

// The kind has to be checked too: bits 5 and 6 mean resistance and power on the bike.
bool isPaceGroup(MachineKind kind, const Group& g) {
    return kind == MachineKind::Treadmill && (g.bit == 5 || g.bit == 6);
}

int groupSize(const Group& g) {
    int n = 0;
    for (const auto& s : g.slots) n += size(s.type);
    return n;
}

bool present(const MachineData& data, const Group& g) {
    return std::any_of(g.slots.begin(), g.slots.end(), [&](const Slot& s) { return data.has(s.field); });
}

// Flags go out low byte first: 0x8001 in three bytes is 01 80 00.
Bytes part(const Layout& l, std::uint32_t flags, const Bytes& fields) {
    Writer w;
    for (int i = 0; i < l.flagBytes; ++i) w.u8(static_cast<double>((flags >> (8 * i)) & 0xFF));
    w.bytes(fields);
    return w.take();
}

}  // namespace

std::uint16_t dataUuid(MachineKind kind) {
    switch (kind) {
        case MachineKind::Treadmill:
            return uuid::treadmillData;
        case MachineKind::IndoorBike:
            return uuid::indoorBikeData;
        case MachineKind::CrossTrainer:
            break;
    }
    return uuid::crossTrainerData;
}

std::vector<Bytes> encodeData(MachineKind kind, const MachineData& data, std::size_t maxPayload) {
    const Layout& l = layout(kind);
    const std::uint32_t extra = kind == MachineKind::CrossTrainer && data.backward ? 1u << kBackwardBit : 0;
    // Bytes left for fields: 20 less 2 flag bytes gives 18. The comparison comes first because the
    // subtraction is unsigned and would wrap for a tiny payload.
    const std::size_t room =
        maxPayload > static_cast<std::size_t>(l.flagBytes) + 3 ? maxPayload - l.flagBytes : 3;

    // Parts without the speed, packed in table order; the speed joins the last one.
    std::vector<std::pair<std::uint32_t, Bytes>> parts(1);
    for (const Group& g : l.groups) {
        if (g.bit == 0 || isPaceGroup(kind, g) || !present(data, g)) continue;
        // A group is never split. With room 18, a treadmill's average speed, distance, incline,
        // elevation and energy groups take 2+3+4+4+5 = 18 and just fit; the heart rate then opens
        // a second part.
        if (parts.back().second.size() + groupSize(g) > room) parts.emplace_back();
        Writer w;
        for (const Slot& s : g.slots) put(w, s.type, data.get(s.field).value_or(0) / s.res);
        parts.back().first |= 1u << g.bit;
        const Bytes fields = w.take();
        parts.back().second.insert(parts.back().second.end(), fields.begin(), fields.end());
    }
    const auto speed = data.get(Field::InstSpeed);
    // The speed needs two bytes; if the last part is too full for them, it gets a part of its own.
    if (speed && parts.back().second.size() + 2 > room) parts.emplace_back();

    std::vector<Bytes> out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::uint32_t flags = parts[i].first | extra;
        Bytes fields;
        if (last && speed) {
            Writer w;
            w.u16(*speed, .01);
            fields = w.take();
        } else {
            flags |= 1;  // more data: no speed in this part
        }
        // The speed goes ahead of the packed fields because bit 0's group is read first.
        fields.insert(fields.end(), parts[i].second.begin(), parts[i].second.end());
        out.push_back(part(l, flags, fields));
    }
    return out;
}

std::optional<MachineData> decodeData(MachineKind kind, const Bytes& value) {
    const Layout& l = layout(kind);
    Reader r(value);
    std::uint32_t flags = 0;
    for (int i = 0; i < l.flagBytes; ++i) flags |= r.u8() << (8 * i);
    if (!r.ok()) return std::nullopt;
    auto on = [&](int bit) { return bit == 0 ? !(flags & 1) : (flags >> bit & 1) != 0; };

    // Pace comes as u8 km/min × 0.1 from older machines, u16 s/500 m from newer ones: the size
    // that makes the length come out right decides.
    int paceSize = 2;
    // Example: flags, speed and one pace make 2+2+1 = 5 bytes with the small pace and 6 with the
    // large one. A length matching neither keeps size 2 and fails the exact check at the end.
    if (kind == MachineKind::Treadmill && (on(5) || on(6))) {
        int fixed = l.flagBytes;
        for (const Group& g : l.groups)
            if (on(g.bit) && !isPaceGroup(kind, g)) fixed += groupSize(g);
        const int paces = int(on(5)) + int(on(6));
        const auto len = static_cast<int>(value.size());
        if (len == fixed + paces) paceSize = 1;
    }

    MachineData data;
    for (const Group& g : l.groups) {
        if (!on(g.bit)) continue;
        for (const Slot& s : g.slots) {
            if (isPaceGroup(kind, g) && paceSize == 1) {
                const double kmPerMin = r.u8() * .1;
                // 500 m at v km/min takes 0.5/v minutes, or 30/v seconds: raw 2 is 0.2 km/min,
                // giving 150 s. Zero would divide by zero, so the pace stays absent, though its
                // byte is still consumed.
                if (kmPerMin > 0) data.set(s.field, 30 / kmPerMin);
                continue;
            }
            data.set(s.field, get(r, s.type) * s.res);
        }
    }
    if (kind == MachineKind::CrossTrainer) data.backward = flags >> kBackwardBit & 1;
    // Also rejects a record whose flags announce fields outside the table, as their bytes would be
    // left over.
    if (!r.exact()) return std::nullopt;
    return data;
}

// Fields absent from the part keep their earlier value, so start each new record from an empty one
// or old readings survive. The direction is overwritten each time, which works because encodeData
// repeats that flag in every part.
void mergeData(MachineData& into, const MachineData& part) {
    for (std::size_t i = 0; i < into.values.size(); ++i)
        if (part.values[i]) into.values[i] = part.values[i];
    into.backward = part.backward;
}

}  // namespace ftms
