#pragma once
// What sets one kind of console apart from another, one row per kind: how it is polled, which
// set-points it has and how they are pushed, what the workout screen shows for it, what the
// handshake reads of it and what the bridge presents it as. Code asks the row of the connected
// kind (`traitsOf(state.device)`) instead of comparing names; a new kind is a new row.

#include <optional>
#include <span>
#include <string_view>

#include "ftms/MachineData.h"

enum class SetPoint { speed, incline, resistance };

namespace device {

// Which of the three set-points a screen shows, as texts and as sliders.
struct Shown {
    bool speed = false, incline = false, resistance = false;
};

// The workout screen's bottom row of readouts.
enum class BottomRow {
    steps,          // steps with their label; no watts or RPM
    power,          // watts and RPM
    stepsAndPower,  // steps without a label, then watts and RPM after the widest steps
};

// The preset rows that drive its incline channel.
enum class InclinePresets {
    treadmill,   // inclines of a treadmill's programs
    elliptical,  // inclines of an elliptical's programs
    levels,      // the resistance levels, for a channel that carries them
};

struct Traits {
    std::string_view key;       // AppState::device, also the string table's name of the kind
    std::string_view typeCode;  // the type byte of its 02 answer; empty: no handshake names it

    // Polling: the queries it cycles through (must hold "91", where a lost chain starts again) and
    // the set-point channels it pushes, in push order. Programs draw one row of bars and offer one
    // level type per channel, in the same order.
    std::span<const std::string_view> rotation;
    std::span<const SetPoint> channels;
    bool levelOnIncline = false;  // pushes all but the speed as a value-only D2 (its level)
    bool inclineIsLevel = false;  // its incline channel carries the resistance level

    // The handshake's limit queries after 81, in order; the last is followed by the user's data.
    std::span<const std::string_view> limits;

    // The workout screen.
    Shown setPoints;            // set-point texts and their sliders
    bool otherSliders = false;  // the slider panel's group for a kind without set-points
    BottomRow bottomRow = BottomRow::steps;
    bool safetyKey = false;                     // reports a pulled safety key as status 0A
    SetPoint routeChannel = SetPoint::incline;  // the channel a route's slope drives
    bool samplesIncline = false;                // the per-second record keeps the incline, not the level
    char detailLetter = 'T';                    // the kind's letter in the five-second detail log

    // Programs: the name prefix of its program keys ("trea_3"), the levels a preset offers and
    // the rows of its incline channel.
    std::string_view programPrefix = "pro";
    int presetLevels = 1;
    InclinePresets inclinePresets = InclinePresets::levels;

    // What the training-app bridge presents it as; absent: nothing to present.
    std::optional<ftms::MachineKind> presentsAs;
};

// Every kind's row; the last is the fallback for a console of unknown kind.
std::span<const Traits> allTraits();
// The row of a kind by its key; the fallback row for a key not in the table.
const Traits& traitsOf(std::string_view key);
// The row of the type byte a console names itself with in its 02 answer.
const Traits& traitsOfType(std::string_view typeCode);
// The row presented as a standard machine of this kind (a standard machine is driven as that row).
const Traits& traitsPresentedAs(ftms::MachineKind kind);

}  // namespace device
