/*
 * Holds the constant table of console kinds and the lookups into it. Each lookup scans the rows
 * from the top, returns a reference to the first match and falls back to the last row, so callers
 * get a usable row whatever they ask for. The rows' spans point at the constant arrays above the
 * table; all of it lives as long as the program, so references and spans may be kept.
 */
#include "device/DeviceTraits.h"

#include <array>

namespace device {

namespace {

using Codes = std::string_view;
using SP = SetPoint;

// The stated size must match the list: one code too many fails to compile, one too few leaves an
// empty code at the end of the rotation.
constexpr std::array<Codes, 8> kTreadmillRotation = {"89", "82", "83", "85", "86", "87", "88", "91"};
constexpr std::array<Codes, 9> kBikeRotation = {"89", "82", "83", "84", "85", "86", "87", "8A", "91"};
constexpr std::array<Codes, 11> kEllipticalRotation = {"89", "82", "83", "84", "85", "86",
                                                       "87", "88", "8A", "8C", "91"};

constexpr std::array<SP, 2> kTreadmillChannels = {SP::speed, SP::incline};
// The bike's one channel is the incline, which carries its resistance level; its row says so with
// inclineIsLevel.
constexpr std::array<SP, 1> kBikeChannels = {SP::incline};
constexpr std::array<SP, 2> kEllipticalChannels = {SP::resistance, SP::incline};
constexpr std::array<SP, 1> kUnknownChannels = {SP::resistance};

constexpr std::array<Codes, 4> kTreadmillLimits = {"72", "71", "75", "76"};
constexpr std::array<Codes, 2> kBikeLimits = {"75", "76"};
constexpr std::array<Codes, 3> kEllipticalLimits = {"74", "75", "76"};

// Fields a row leaves out keep the defaults of Traits, and those it names must follow the
// declaration order there. The order of rows matters too: the last one is the fallback, so a new
// kind goes above it.
const Traits kTraits[] = {
    {.key = "DEV_Treadmill",
     .typeCode = "11",
     .rotation = kTreadmillRotation,
     .channels = kTreadmillChannels,
     .limits = kTreadmillLimits,
     .setPoints = {.speed = true, .incline = true},
     .bottomRow = BottomRow::steps,
     .safetyKey = true,
     .routeChannel = SP::incline,
     .samplesIncline = true,
     .detailLetter = 'T',
     .programPrefix = "trea",
     .presetLevels = 3,
     .inclinePresets = InclinePresets::treadmill,
     .presentsAs = ftms::MachineKind::Treadmill},
    {.key = "DEV_Bike",
     .typeCode = "22",
     .rotation = kBikeRotation,
     .channels = kBikeChannels,
     .levelOnIncline = true,
     .inclineIsLevel = true,
     .limits = kBikeLimits,
     .setPoints = {.incline = true},
     .bottomRow = BottomRow::power,
     .routeChannel = SP::incline,
     .detailLetter = 'B',
     .presetLevels = 2,
     .presentsAs = ftms::MachineKind::IndoorBike},
    {.key = "DEV_Elliptical",
     .typeCode = "44",
     .rotation = kEllipticalRotation,
     .channels = kEllipticalChannels,
     .limits = kEllipticalLimits,
     .setPoints = {.incline = true, .resistance = true},
     .bottomRow = BottomRow::power,
     .routeChannel = SP::resistance,
     .detailLetter = 'E',
     .presetLevels = 2,
     .inclinePresets = InclinePresets::elliptical,
     .presentsAs = ftms::MachineKind::CrossTrainer},
    // A kind no handshake reports but the detail log knows: read and pushed like the fallback,
    // its level as a resistance set-point, its watts shown.
    {.key = "DEV_Stepper",
     .rotation = kBikeRotation,
     .channels = kUnknownChannels,
     .limits = kEllipticalLimits,
     .bottomRow = BottomRow::power,
     .routeChannel = SP::resistance,
     .detailLetter = 'S'},
    // A console that names another type: polled as a bike, its limits read and its level pushed
    // like an elliptical's resistance, shown without set-points.
    {.key = "DEV_Unknow",
     .rotation = kBikeRotation,
     .channels = kUnknownChannels,
     .levelOnIncline = true,
     .limits = kEllipticalLimits,
     .otherSliders = true,
     .bottomRow = BottomRow::stepsAndPower,
     .routeChannel = SP::resistance,
     .detailLetter = 'T'},
};

const Traits& fallback() {
    // Index -1 from the end is the last row, DEV_Unknow as the table stands.
    return std::end(kTraits)[-1];
}

}  // namespace

std::span<const Traits> allTraits() {
    return kTraits;
}

const Traits& traitsOf(std::string_view key) {
    for (const Traits& t : kTraits)
        if (t.key == key) return t;
    return fallback();
}

const Traits& traitsOfType(std::string_view typeCode) {
    // Two rows have an empty type code. Without the emptiness test an empty argument would match
    // DEV_Stepper, the first of them, instead of reaching the fallback. "44" finds the elliptical,
    // while "33" matches no row and gets the fallback.
    for (const Traits& t : kTraits)
        if (!t.typeCode.empty() && t.typeCode == typeCode) return t;
    return fallback();
}

const Traits& traitsPresentedAs(ftms::MachineKind kind) {
    // An absent presentsAs never equals a kind, so rows that present nothing are passed over here.
    for (const Traits& t : kTraits)
        if (t.presentsAs == kind) return t;
    return fallback();
}

}  // namespace device
