#pragma once
// The smaller characteristics: Fitness Machine Feature, Training Status, the supported ranges, Heart
// Rate Measurement, Cycling Power Measurement and Feature, Device Information. Every decoder takes a
// value from any peer and gives absent for one that is too short or has bytes left over.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ftms/Bytes.h"

namespace ftms {

// Fitness Machine Feature: what the machine measures and which targets it takes.
namespace feature {
enum : std::uint32_t {
    AverageSpeed = 1u << 0,
    Cadence = 1u << 1,
    TotalDistance = 1u << 2,
    Inclination = 1u << 3,
    ElevationGain = 1u << 4,
    Pace = 1u << 5,
    StepCount = 1u << 6,
    ResistanceLevel = 1u << 7,
    StrideCount = 1u << 8,
    ExpendedEnergy = 1u << 9,
    HeartRate = 1u << 10,
    Met = 1u << 11,
    ElapsedTime = 1u << 12,
    RemainingTime = 1u << 13,
    PowerMeasurement = 1u << 14,
    ForceOnBelt = 1u << 15,
    UserDataRetention = 1u << 16,
};
}
namespace target {
enum : std::uint32_t {
    Speed = 1u << 0,
    Inclination = 1u << 1,
    Resistance = 1u << 2,
    Power = 1u << 3,
    HeartRate = 1u << 4,
    ExpendedEnergy = 1u << 5,
    Steps = 1u << 6,
    Strides = 1u << 7,
    Distance = 1u << 8,
    TrainingTime = 1u << 9,
    TwoHrZones = 1u << 10,
    ThreeHrZones = 1u << 11,
    FiveHrZones = 1u << 12,
    Simulation = 1u << 13,
    WheelCircumference = 1u << 14,
    SpinDown = 1u << 15,
    Cadence = 1u << 16,
};
}

struct Features {
    std::uint32_t machine = 0;
    std::uint32_t targets = 0;
    bool operator==(const Features&) const = default;
};
Bytes encodeFeatures(const Features& f);
std::optional<Features> decodeFeatures(const Bytes& value);

enum class TrainingState : std::uint8_t {
    Other,
    Idle,
    WarmingUp,
    LowIntensityInterval,
    HighIntensityInterval,
    RecoveryInterval,
    Isometric,
    HeartRateControl,
    FitnessTest,
    SpeedTooLow,
    SpeedTooHigh,
    CoolDown,
    WattControl,
    ManualMode,
    PreWorkout,
    PostWorkout,
};
struct TrainingStatus {
    std::uint8_t status = 0;  // a TrainingState, or a value of a newer definition
    std::string text;         // sent when not empty
    bool extended = false;    // the text goes on (read the rest with Read Long)
    bool operator==(const TrainingStatus&) const = default;
};
Bytes encodeTrainingStatus(const TrainingStatus& s);
std::optional<TrainingStatus> decodeTrainingStatus(const Bytes& value);

// A supported range, in the target's unit: km/h, %, level, bpm or W.
struct Range {
    double min = 0, max = 0, step = 0;
    bool operator==(const Range&) const = default;
};
enum class RangeKind { Speed, Inclination, Resistance, HeartRate, Power };
std::uint16_t rangeUuid(RangeKind kind);
Bytes encodeRange(RangeKind kind, const Range& r);
// The resistance range is read from 6 bytes (s16 × 0.1 each) or from the newer 3 (u8 each).
std::optional<Range> decodeRange(RangeKind kind, const Bytes& value);

enum class SensorContact : std::uint8_t { NotSupported = 0, NotDetected = 2, Detected = 3 };
struct HeartRateMeasurement {
    int bpm = 0;
    SensorContact contact = SensorContact::NotSupported;
    std::optional<int> energyKj;
    std::vector<double> rrSeconds;  // oldest first
    bool operator==(const HeartRateMeasurement&) const = default;
};
// The short form when the rate fits a byte; as many intervals as fit `maxPayload`.
Bytes encodeHeartRate(const HeartRateMeasurement& m, std::size_t maxPayload = 20);
std::optional<HeartRateMeasurement> decodeHeartRate(const Bytes& value);

struct PowerMeasurement {
    int watts = 0;
    std::optional<double> pedalBalancePct;
    bool balanceLeft = false;  // the balance is of the left pedal
    std::optional<double> accumulatedTorqueNm;
    bool torqueFromCrank = false;
    struct Revs {
        std::uint32_t count = 0;
        std::uint16_t lastEvent = 0;  // the wheel's in 1/2048 s, the crank's in 1/1024 s
        bool operator==(const Revs&) const = default;
    };
    std::optional<Revs> wheel, crank;
    std::optional<std::pair<int, int>> extremeForceN;          // max, min
    std::optional<std::pair<double, double>> extremeTorqueNm;  // max, min
    std::optional<std::pair<int, int>> extremeAnglesDeg;       // max, min (12 bits each)
    std::optional<int> topDeadSpotDeg, bottomDeadSpotDeg;
    std::optional<int> accumulatedEnergyKj;
    bool offsetCompensation = false;
    bool operator==(const PowerMeasurement&) const = default;
};
Bytes encodePower(const PowerMeasurement& m);
std::optional<PowerMeasurement> decodePower(const Bytes& value);
// Cadence between two crank events, with the counters' wrap-around.
std::optional<double> crankCadenceRpm(const PowerMeasurement::Revs& before,
                                      const PowerMeasurement::Revs& after);

namespace powerFeature {
enum : std::uint32_t {
    PedalBalance = 1u << 0,
    AccumulatedTorque = 1u << 1,
    WheelRevolutions = 1u << 2,
    CrankRevolutions = 1u << 3,
    ExtremeMagnitudes = 1u << 4,
    ExtremeAngles = 1u << 5,
    DeadSpots = 1u << 6,
    AccumulatedEnergy = 1u << 7,
    OffsetIndicator = 1u << 8,
};
}
Bytes encodeU32(std::uint32_t v);
std::optional<std::uint32_t> decodeU32(const Bytes& value);
Bytes encodeU8(std::uint8_t v);  // body sensor location, sensor location
std::optional<std::uint8_t> decodeU8(const Bytes& value);

// Device Information strings are UTF-8 without a terminator; a peer's trailing NULs are dropped.
Bytes encodeText(std::string_view text);
std::string decodeText(const Bytes& value);
struct PnpId {
    std::uint8_t vendorIdSource = 0;
    std::uint16_t vendorId = 0, productId = 0, version = 0;
    bool operator==(const PnpId&) const = default;
};
Bytes encodePnpId(const PnpId& id);
std::optional<PnpId> decodePnpId(const Bytes& value);

}  // namespace ftms
