#pragma once
// The preset programs' own copy of their shapes: 20 absolute set-point values per program, level and
// channel, the default durations, and the lookup that turns a device type, program, level and level
// type into the profiles the preset screen draws and the console simulator runs.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "state.h"

namespace profiles {

constexpr int kSegments = 20;
constexpr int kPrograms = 17;  // ids 0 to 16; the console knows them as 1 to 17

using Row = std::array<double, kSegments>;
using Profile = Row;

// Default minutes by program id, the same on every device type.
constexpr std::array<int, kPrograms> programMinutes = {40, 20, 30, 40, 30, 30, 30, 30, 30,
                                                       40, 30, 20, 40, 40, 20, 20, 30};

// Row p x 3 + L (treadmill tables) or p x 2 + L (the others), counted from 1.
std::span<const Row> speedTable();              // mph, treadmill
std::span<const Row> treadmillInclineTable();   // whole steps 1 to 7
std::span<const Row> resistanceTable();         // whole levels 1 to 9: bike, elliptical, any other
std::span<const Row> ellipticalInclineTable();  // even steps 2 to 20

bool validProgram(int id);
// Levels a device type offers: 3 on a treadmill, 2 on a bike or elliptical, 1 on any other.
int levels(std::string_view device);
// Level types: one per channel the device type pushes (speed, incline on a treadmill; resistance,
// incline on an elliptical; one elsewhere).
int levelTypes(std::string_view device);
// Whether the level type's program drives the speed (a treadmill's speed programs).
bool drivesSpeed(std::string_view device, int levelType);
// `trea_<id>` on a treadmill, `pro_<id>` on every other device type.
std::string nameKey(std::string_view device, int id);

// The run's total seconds: the calendar's planned time when it gives one, else the program's
// default minutes (absent for a program id outside 0 to 16).
std::optional<int> loadProgramDatas(const std::optional<ProgramData>& program,
                                    std::optional<int> calendarRunTime);

// The three current profiles of a preset run.
struct Profiles {
    Profile speed{}, incline{}, resistance{};
};

struct LookupInput {
    std::string_view device;
    int id = 0;
    int level = 1;
    int levelType = 1;
    bool metric = true;  // speeds become km/h, x 1.6
    double minSpeed = 0.5, minResistance = 1;
};

// Fills the channels the device type uses; the others keep their contents. The level and level type
// are kept inside what the device type offers; an unknown program changes nothing.
void lookup(Profiles& into, const LookupInput& in);

}  // namespace profiles
