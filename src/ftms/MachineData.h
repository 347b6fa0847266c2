#pragma once
// Treadmill, Indoor Bike and Cross Trainer Data: flags, then the fields their bits announce, in one
// table per machine kind. Values are in the fields' own units (km/h, m, %, rpm, W, kcal, bpm, s).
// Bit 0 is inverted: clear means the instantaneous speed is there. A record too long for one
// notification is sent as several parts, each field once, the speed in the last part.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ftms/Bytes.h"

namespace ftms {

enum class MachineKind { Treadmill, IndoorBike, CrossTrainer };

enum class Field {
    InstSpeed,
    AvgSpeed,
    TotalDistance,
    Incline,
    RampAngle,
    PosElevationGain,
    NegElevationGain,
    InstPace,
    AvgPace,  // seconds per 500 m, whichever size the machine sent
    TotalEnergy,
    EnergyPerHour,
    EnergyPerMinute,
    HeartRate,
    Met,
    ElapsedTime,
    RemainingTime,
    ForceOnBelt,
    PowerOutput,
    InstCadence,
    AvgCadence,
    Resistance,
    InstPower,
    AvgPower,
    StepRate,
    AvgStepRate,
    StrideCount,
    Count
};

struct MachineData {
    std::array<std::optional<double>, static_cast<std::size_t>(Field::Count)> values{};
    bool backward = false;  // cross trainer only: moving backwards

    std::optional<double> get(Field f) const { return values[static_cast<std::size_t>(f)]; }
    void set(Field f, double v) { values[static_cast<std::size_t>(f)] = v; }
    bool has(Field f) const { return get(f).has_value(); }
    bool operator==(const MachineData&) const = default;
};

std::uint16_t dataUuid(MachineKind kind);

// One value, or several parts when it would pass `maxPayload` bytes (20 for the default ATT MTU).
// Missing fields of a group that is sent (the ramp angle beside the incline) go out as 0.
std::vector<Bytes> encodeData(MachineKind kind, const MachineData& data, std::size_t maxPayload = 20);
// One notification. Absent when its length does not match its flags exactly.
std::optional<MachineData> decodeData(MachineKind kind, const Bytes& value);
// Parts in arrival order into one record; the last part is the one that clears bit 0.
void mergeData(MachineData& into, const MachineData& part);

}  // namespace ftms
