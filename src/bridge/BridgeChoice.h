#pragma once
// What the user chose for the training-app bridge, as the settings show it and the database keeps
// it: app-wide, not per profile, since it belongs to this device and its console (which transport
// the apps find, under which name and port), and a safety cap must not vanish when someone else's
// profile is chosen. Each field is stored under a key of its own; a value that is missing or out of
// its range reads as the default, so a damaged row never reaches the console.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/TrainingBridge.h"

class Database;

namespace bridge {

enum class Transport { Bluetooth = 1, Network = 2, Both = 3 };

constexpr std::uint16_t kDefaultPort = 36866;
constexpr std::size_t kMaxNameBytes = 20;  // an advertisement has little room for the name

// A number the settings edit: its range and step. A cap at its range's end is no cap.
struct Range {
    double min, max, step;
};
namespace ranges {
constexpr Range port{1024, 65535, 1};
constexpr Range topSpeedKmh{1, 25, 0.5};  // at max: none
constexpr Range incline{-5, 20, 1};       // top at max, bottom at min: none
constexpr Range gain{0, 3, 0.1};
constexpr Range offset{-10, 10, 0.5};
constexpr Range changePerSecond{0, 5, 0.5};  // 0: no limit
constexpr Range smoothing{1, 10, 1};
}  // namespace ranges

struct BridgeChoice {
    bool enabled = false;
    Transport transport = Transport::Network;
    std::string name = "Trelvo";
    std::uint16_t port = kDefaultPort;
    std::optional<double> topSpeedKmh, topIncline, bottomIncline;
    MapperSettings mapper;
    bool mapperOnRoutes = false;  // route rides set the slope's level as it comes until turned on

    bool operator==(const BridgeChoice&) const = default;
    bool bluetooth() const { return transport != Transport::Network; }
    bool network() const { return transport != Transport::Bluetooth; }
    // The bridge's settings, its caps in the units of the workout screen's sliders.
    BridgeSettings settings(bool metric) const;
};

BridgeChoice loadBridgeChoice(Database& db);
void saveBridgeChoice(Database& db, const BridgeChoice& choice);

// The name as the settings keep it: spaces at its ends dropped, cut to kMaxNameBytes on a whole
// character; empty gives the default.
std::string advertisedName(std::string_view typed);

}  // namespace bridge
