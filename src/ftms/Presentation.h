#pragma once
// What the connected console presents as a standard fitness machine: its services, feature bits and
// supported ranges by console kind, from the limits the handshake read, and the data record of its
// latest readings. The console counts in the unit system it was set to; the standard counts in
// km/h and metres, so imperial readings are converted here and nowhere else.

#include <optional>
#include <string>
#include <vector>

#include "ftms/Characteristics.h"
#include "ftms/GattServer.h"
#include "ftms/MachineData.h"

struct AppState;

namespace ftms {

struct Presentation {
    MachineKind kind = MachineKind::Treadmill;
    Features features;
    std::optional<Range> speed, inclination, resistance, power;
    std::vector<ServiceDef> services;
    std::uint16_t machineType = 0;
};

// Absent for a console of unknown kind: nothing to present. A bike takes power targets when the
// most watts it gives is known (`bikeTopWatts`).
std::optional<Presentation> present(const AppState& s, bool hasHeartRate,
                                    std::optional<double> bikeTopWatts = {});
// The latest readings in the standard's units. The bike keeps its level on the incline channel.
MachineData readings(const AppState& s, MachineKind kind);
// The value a fixed characteristic of the presentation reads as; absent for the others.
std::optional<Bytes> readValue(const Presentation& p, std::uint16_t characteristic);

}  // namespace ftms
