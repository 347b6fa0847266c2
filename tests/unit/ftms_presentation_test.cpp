// What each console kind presents: services, feature bits, ranges from the handshake's limits, and
// the latest readings in the standard's units.

#include <gtest/gtest.h>

#include "ftms/Presentation.h"
#include "state.h"

namespace {

using namespace ftms;

// Keeps the order of the services, so the comparison below also fixes the order they are presented
// in.
std::vector<std::uint16_t> serviceIds(const Presentation& p) {
    std::vector<std::uint16_t> out;
    for (const auto& s : p.services) out.push_back(s.uuid);
    return out;
}

TEST(FtmsPresentation, ByConsoleKind) {
    struct Case {
        const char* device;
        bool heart;
        std::vector<std::uint16_t> services;
        std::uint16_t data;
        std::uint32_t targets;
        std::uint16_t type;
    };
    // Asking for the heart rate adds service 0x180D; the bike brings 0x1818 of its own. The type
    // is a single bit for each kind.
    const Case cases[] = {
        {"DEV_Treadmill", true, {0x1826, 0x180D}, uuid::treadmillData,
         target::Speed | target::Inclination | target::Simulation, 0x0001},
        {"DEV_Bike", false, {0x1826, 0x1818}, uuid::indoorBikeData, target::Resistance | target::Simulation, 0x0020},
        {"DEV_Elliptical", false, {0x1826}, uuid::crossTrainerData, target::Inclination | target::Resistance, 0x0002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        AppState s;
        s.device = c.device;
        const auto p = present(s, c.heart);
        ASSERT_TRUE(p);
        EXPECT_EQ(serviceIds(*p), c.services);
        EXPECT_TRUE(findCharacteristic(p->services, c.data));
        EXPECT_TRUE(findCharacteristic(p->services, uuid::controlPoint));
        EXPECT_EQ(p->features.targets, c.targets);
        EXPECT_EQ((p->features.machine & feature::HeartRate) != 0, c.heart);
        EXPECT_EQ(p->machineType, c.type);
        // Every range the targets need is there and readable.
        EXPECT_EQ(findCharacteristic(p->services, uuid::speedRange) != nullptr, (c.targets & target::Speed) != 0);
        // The resistance range can be read exactly when resistance is a target; otherwise
        // readValue gives an empty optional.
        EXPECT_EQ(readValue(*p, uuid::resistanceRange).has_value(), (c.targets & target::Resistance) != 0);
        EXPECT_EQ(readValue(*p, uuid::feature), encodeFeatures(p->features));
    }
    AppState unknown;
    unknown.device = "DEV_Unknow";
    EXPECT_FALSE(present(unknown, true)) << "a console of unknown kind presents nothing";
}

TEST(FtmsPresentation, RangesFromTheHandshakeLimits) {
    // The device is left at its default, which has to be a kind with speed and incline: the
    // results of present and readValue are dereferenced unchecked.
    AppState s;
    s.minSpeed = 0.8, s.maxSpeed = 18, s.minIncline = -3, s.maxIncline = 15;
    // Hundredths of km/h, little-endian: 0.8 is 80 = 0x0050, 18 is 1800 = 0x0708, and the step
    // 0x000A is 0.1.
    EXPECT_EQ(hexText(*readValue(*present(s, false), uuid::speedRange)), "500008070A00");
    // Signed tenths: -3 is -30 = 0xFFE2, 15 is 150 = 0x0096, and the step of 10 is 1.0.
    EXPECT_EQ(hexText(*readValue(*present(s, false), uuid::inclinationRange)), "E2FF96000A00");
    s.setting.isMetric = 2;  // the console counts in mph: 0.5 to 12 mph
    s.minSpeed = 0.5, s.maxSpeed = 12;
    // A mile is 1.609344 km, so 0.5 gives 0.804672 and 12 gives 19.312128.
    const auto imperial = *present(s, false)->speed;
    EXPECT_NEAR(imperial.min, 0.804672, 1e-9);
    EXPECT_NEAR(imperial.max, 19.312128, 1e-9);

    s.device = "DEV_Bike";  // the bike's level lives on the incline channel
    s.minIncline = 1, s.maxIncline = 24;
    // In tenths, 1 is 0x000A and 24 is 240 = 0x00F0. isMetric is still 2 here: levels are not
    // converted.
    EXPECT_EQ(hexText(*readValue(*present(s, false), uuid::resistanceRange)), "0A00F0000A00");
}

TEST(FtmsPresentation, ReadingsInTheStandardsUnits) {
    AppState s;
    s.device = "DEV_Treadmill";
    // Distance comes in km and leaves in metres, so 1.5 becomes 1500.
    s.speed = 5, s.distance = 1.5, s.cal = 120, s.heart = 0, s.time = 600, s.cmdIncline = 4;
    auto d = readings(s, MachineKind::Treadmill);
    EXPECT_DOUBLE_EQ(*d.get(Field::InstSpeed), 5);
    EXPECT_DOUBLE_EQ(*d.get(Field::TotalDistance), 1500);
    EXPECT_DOUBLE_EQ(*d.get(Field::Incline), 4);
    EXPECT_FALSE(d.has(Field::HeartRate)) << "no heart rate measured is no heart rate sent";
    s.setting.isMetric = 2;
    d = readings(s, MachineKind::Treadmill);
    // The same state now read as miles: 5 * 1.609344 for the speed, 1.5 * 1609.344 for the
    // distance.
    EXPECT_NEAR(*d.get(Field::InstSpeed), 8.04672, 1e-9);
    EXPECT_NEAR(*d.get(Field::TotalDistance), 2414.016, 1e-6);

    AppState bike;
    bike.device = "DEV_Bike";
    // On a bike cmdIncline holds the level: the 7 comes out as Resistance, and Incline stays
    // unset.
    bike.cmdIncline = 7, bike.rpm = 85, bike.watt = 160, bike.heart = 140;
    const auto b = readings(bike, MachineKind::IndoorBike);
    EXPECT_DOUBLE_EQ(*b.get(Field::Resistance), 7);
    EXPECT_DOUBLE_EQ(*b.get(Field::InstCadence), 85);
    EXPECT_DOUBLE_EQ(*b.get(Field::InstPower), 160);
    EXPECT_DOUBLE_EQ(*b.get(Field::HeartRate), 140);
    EXPECT_FALSE(b.has(Field::Incline));
}

}  // namespace
