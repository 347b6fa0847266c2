/*
 * Turns the console's state into what a standard fitness machine shows its clients. present()
 * finds the table row for the connected device and builds feature bits, ranges and the service
 * list from it in one go. readValue() later answers reads from that finished result alone, so a
 * changed limit shows only after present() runs again. readings() works apart from both: it takes
 * the changing values straight from AppState and needs just the kind.
 */
#include "ftms/Presentation.h"

#include <cmath>

#include "device/DeviceTraits.h"
#include "state.h"

namespace ftms {

namespace {

constexpr double kKmPerMile = 1.609344;

// Serves speed and distance alike, since the factor is the same for both. Any isMetric other than
// 1 counts as miles: 10 becomes 16.09344.
double toKm(const AppState& s, double v) {
    return s.setting.isMetric == 1 ? v : v * kKmPerMile;
}

// What each kind of machine presents, one row each.
struct KindRow {
    MachineKind kind;
    // Heart rate is left out of the rows because present() adds it per call.
    std::uint32_t machine;
    // These bits also decide which ranges present() fills, so a new target here may need a range
    // there.
    std::uint32_t targets;
    std::uint16_t type;
};
const KindRow kKinds[] = {
    {MachineKind::Treadmill,
     feature::TotalDistance | feature::Inclination | feature::ExpendedEnergy | feature::ElapsedTime,
     target::Speed | target::Inclination | target::Simulation, machineType::Treadmill},
    {MachineKind::IndoorBike,
     feature::Cadence | feature::TotalDistance | feature::ResistanceLevel | feature::ExpendedEnergy |
         feature::ElapsedTime | feature::PowerMeasurement,
     target::Resistance | target::Simulation, machineType::IndoorBike},
    {MachineKind::CrossTrainer,
     feature::Cadence | feature::TotalDistance | feature::Inclination | feature::ResistanceLevel |
         feature::ExpendedEnergy | feature::ElapsedTime | feature::PowerMeasurement,
     target::Inclination | target::Resistance, machineType::CrossTrainer},
};

}  // namespace

std::optional<Presentation> present(const AppState& s, bool hasHeartRate,
                                    std::optional<double> bikeTopWatts) {
    const auto& traits = device::traitsOf(s.device);
    if (!traits.presentsAs) return std::nullopt;
    const KindRow* row = nullptr;
    for (const auto& k : kKinds)
        if (k.kind == *traits.presentsAs) row = &k;
    // Catches a kind that the device traits name but the table has no row for.
    if (!row) return std::nullopt;

    Presentation p;
    p.kind = row->kind;
    p.machineType = row->type;
    // The same flag adds the heart rate service further down, so the feature bit and the service
    // agree.
    p.features = {row->machine | (hasHeartRate ? feature::HeartRate : 0u), row->targets};
    // Both limits are converted: 0.5 to 20 miles an hour becomes about 0.80 to 32.19 km/h.
    if (row->targets & target::Speed) p.speed = Range{toKm(s, s.minSpeed), toKm(s, s.maxSpeed), 0.1};
    if (row->targets & target::Inclination) p.inclination = Range{s.minIncline, s.maxIncline, 1};
    // Such a console keeps its resistance level in the incline limits, so these are shown as the
    // resistance range, and minResistance and maxResistance are not used.
    if (traits.inclineIsLevel) {
        p.resistance = Range{s.minIncline, s.maxIncline, 1};
        // Without a known top the power bit, the range and its characteristic all stay out. With
        // 249.6 watts the range ends at 250.
        if (bikeTopWatts) {
            p.features.targets |= target::Power;
            p.power = Range{0, std::round(*bikeTopWatts), 1};
        }
    } else if (row->targets & target::Resistance) {
        p.resistance = Range{s.minResistance, s.maxResistance, 1};
    }

    using namespace dircon;
    ServiceDef machine{uuid::fitnessMachine,
                       {{uuid::feature, prop::Read},
                        {dataUuid(p.kind), prop::Notify},
                        {uuid::trainingStatus, prop::Read | prop::Notify}}};
    // A range characteristic is listed on the same condition under which readValue() answers it.
    // Change the two together, or a client finds a characteristic that has no value.
    if (p.speed) machine.characteristics.push_back({uuid::speedRange, prop::Read});
    if (p.inclination) machine.characteristics.push_back({uuid::inclinationRange, prop::Read});
    if (p.resistance) machine.characteristics.push_back({uuid::resistanceRange, prop::Read});
    if (p.power) machine.characteristics.push_back({uuid::powerRange, prop::Read});
    machine.characteristics.push_back({uuid::controlPoint, prop::Write | prop::Indicate});
    machine.characteristics.push_back({uuid::machineStatus, prop::Notify});
    // This stores a copy, so every change to machine has to come before it.
    p.services.push_back(machine);
    if (p.kind == MachineKind::IndoorBike)
        p.services.push_back({uuid::cyclingPower,
                              {{uuid::powerMeasurement, prop::Notify},
                               {uuid::powerFeature, prop::Read},
                               {uuid::sensorLocation, prop::Read}}});
    if (hasHeartRate) p.services.push_back({uuid::heartRate, {{uuid::heartRateMeasurement, prop::Notify}}});
    return p;
}

// A reading the console has not given stays unset instead of becoming 0, so a client can tell the
// two apart.
MachineData readings(const AppState& s, MachineKind kind) {
    MachineData d;
    d.set(Field::InstSpeed, toKm(s, s.speed));
    // Kilometres to metres: 2 miles give 3218.688.
    if (s.distance) d.set(Field::TotalDistance, toKm(s, *s.distance) * 1000);
    if (s.cal) {
        // The standard carries total, hourly and per-minute energy under one flag, so the two
        // rates are filled with 0 beside the total.
        d.set(Field::TotalEnergy, *s.cal);
        d.set(Field::EnergyPerHour, 0);
        d.set(Field::EnergyPerMinute, 0);
    }
    // A heart rate of 0 means no reading and is left out.
    if (s.heart && *s.heart > 0) d.set(Field::HeartRate, *s.heart);
    d.set(Field::ElapsedTime, s.time);
    switch (kind) {
        case MachineKind::Treadmill:
            d.set(Field::Incline, s.cmdIncline);
            // Incline and ramp angle share a flag in the standard, so the angle goes along as 0.
            d.set(Field::RampAngle, 0);
            break;
        case MachineKind::IndoorBike:
            d.set(Field::Resistance, s.cmdIncline);
            if (s.rpm) d.set(Field::InstCadence, *s.rpm);
            if (s.watt) d.set(Field::InstPower, *s.watt);
            break;
        case MachineKind::CrossTrainer:
            d.set(Field::Incline, s.cmdIncline);
            d.set(Field::RampAngle, 0);
            d.set(Field::Resistance, s.cmdResistance);
            if (s.rpm) {
                d.set(Field::StepRate, *s.rpm);
                d.set(Field::AvgStepRate, 0);
            }
            if (s.watt) d.set(Field::InstPower, *s.watt);
            break;
    }
    return d;
}

// An optional range that present() left empty gives no value. The training status is listed as
// readable but is not answered here, because a Presentation does not hold it.
std::optional<Bytes> readValue(const Presentation& p, std::uint16_t characteristic) {
    switch (characteristic) {
        case uuid::feature:
            return encodeFeatures(p.features);
        case uuid::speedRange:
            if (p.speed) return encodeRange(RangeKind::Speed, *p.speed);
            break;
        case uuid::inclinationRange:
            if (p.inclination) return encodeRange(RangeKind::Inclination, *p.inclination);
            break;
        case uuid::resistanceRange:
            if (p.resistance) return encodeRange(RangeKind::Resistance, *p.resistance);
            break;
        case uuid::powerRange:
            if (p.power) return encodeRange(RangeKind::Power, *p.power);
            break;
        case uuid::powerFeature:
            if (p.kind == MachineKind::IndoorBike) return encodeU32(0);
            break;
        case uuid::sensorLocation:
            if (p.kind == MachineKind::IndoorBike) return encodeU8(13);  // rear hub
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace ftms
