// The device-traits table: finding a kind's row, and what every row must hold for the code that
// reads it (a new row that breaks one of these would stall the polling chain or the handshake).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "device/DeviceTraits.h"

namespace {

// Looks rows up in three ways (type byte, key and standard machine kind) and checks that the ways
// agree with each other.
TEST(DeviceTraits, RowOfTheTypeByteAndOfTheKey) {
    struct Case {
        const char* typeCode;
        const char* key;
    };
    // The last three cases end at the fallback row. "1" is there because it is a prefix of "11": a
    // lookup that matched on the start of the code would take it for a treadmill.
    const Case cases[] = {{"11", "DEV_Treadmill"}, {"22", "DEV_Bike"}, {"44", "DEV_Elliptical"},
                          {"33", "DEV_Unknow"},    {"", "DEV_Unknow"}, {"1", "DEV_Unknow"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("type byte '") + c.typeCode + "'");
        const auto& row = device::traitsOfType(c.typeCode);
        EXPECT_EQ(row.key, c.key) << "the console's type byte names the wrong kind";
        // Compares addresses, not contents, so both lookups must return a reference into the same
        // table; a returned copy would fail here.
        EXPECT_EQ(&device::traitsOf(row.key), &row) << "the kind's key must find its own row";
    }
    EXPECT_EQ(device::traitsOf("DEV_Rower").key, "DEV_Unknow") << "a key not in the table is the fallback";

    struct Standard {
        ftms::MachineKind kind;
        const char* key;
    };
    const Standard standards[] = {{ftms::MachineKind::Treadmill, "DEV_Treadmill"},
                                  {ftms::MachineKind::IndoorBike, "DEV_Bike"},
                                  {ftms::MachineKind::CrossTrainer, "DEV_Elliptical"}};
    for (const auto& c : standards) {
        SCOPED_TRACE(c.key);
        const auto& row = device::traitsPresentedAs(c.kind);
        EXPECT_EQ(row.key, c.key) << "a standard machine is driven as the wrong kind";
        EXPECT_EQ(row.presentsAs, c.kind) << "the bridge would present it as another kind";
    }
    EXPECT_EQ(device::traitsOf("").key, "DEV_Unknow");
}

TEST(DeviceTraits, EveryRowHoldsWhatItsReadersNeed) {
    const auto rows = device::allTraits();
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.back().typeCode.empty()) << "the fallback row is last and names no type byte";
    std::set<std::string_view> keys, types;
    // A hand-kept copy of the limit queries the handshake can read. A row with a new code fails
    // until the code is added here too.
    const std::set<std::string_view> readable = {"71", "72", "74", "75", "76"};
    for (const auto& t : rows) {
        SCOPED_TRACE(std::string(t.key));
        EXPECT_TRUE(keys.insert(t.key).second) << "two rows share a key";
        // An empty type byte is let through before the insert, so it never counts as a duplicate.
        EXPECT_TRUE(t.typeCode.empty() || types.insert(t.typeCode).second) << "two rows share a type byte";
        EXPECT_NE(std::find(t.rotation.begin(), t.rotation.end(), "91"), t.rotation.end())
            << "a chain that lost its place asks 91 next: without it in the rotation it never moves on";
        for (const auto code : t.limits) {
            EXPECT_TRUE(readable.contains(code)) << "the handshake cannot read limit query " << code;
        }
        // The set drops repeats, so a channel listed twice shows as a size difference, for example
        // 1 against 2.
        std::set<SetPoint> pushed(t.channels.begin(), t.channels.end());
        EXPECT_EQ(pushed.size(), t.channels.size()) << "a channel pushed twice";
        // Checks one direction: a row with the speed set-point must push that channel, while a
        // pushed channel without the set-point passes.
        EXPECT_TRUE(!t.setPoints.speed || pushed.contains(SetPoint::speed))
            << "a speed set-point never pushed";
        EXPECT_TRUE(!t.setPoints.resistance || pushed.contains(SetPoint::resistance))
            << "a resistance set-point never pushed";
        EXPECT_GE(t.presetLevels, 1);
    }
}

}  // namespace
