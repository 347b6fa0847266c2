// The training-app bridge's stored choice: what the settings keep reads back the same, and a
// stored value that is damaged or out of range reads as its default, never as a wild cap.

#include <gtest/gtest.h>

#include "bridge/BridgeChoice.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "plugins/database.h"

namespace {

// A settings store for one test. Members are built in the order they are declared, so the loop
// exists before the clock that refers to it and the log before the database; the constructor's
// body runs after all four and can open the database.
struct Stored {
    Stored() { db.open("", clock); }
    engine::Log log;
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    Database db{log};
};

TEST(BridgeChoice, WhatIsKeptReadsBack) {
    Stored s;
    EXPECT_EQ(bridge::loadBridgeChoice(s.db), bridge::BridgeChoice{}) << "nothing stored: the defaults";
    EXPECT_FALSE(bridge::BridgeChoice{}.enabled) << "the bridge is off until the user turns it on";
    EXPECT_FALSE(bridge::BridgeChoice{}.mapperOnRoutes) << "route rides unchanged until turned on";

    bridge::BridgeChoice c;
    c.enabled = true;
    c.transport = bridge::Transport::Both;
    c.name = "Hall treadmill";
    c.port = 40000;
    c.topSpeedKmh = 12.5;
    c.topIncline = 8;
    c.bottomIncline = -2;
    // The floor of 0 is a set value, not an absent one, and the comparison after loading tells the
    // two apart.
    c.mapper = {.gain = 0.5, .offset = 1.5, .floor = 0, .ceiling = 10, .maxChangePerSecond = 0.5, .smoothingSeconds = 5};
    c.mapperOnRoutes = true;
    bridge::saveBridgeChoice(s.db, c);
    EXPECT_EQ(bridge::loadBridgeChoice(s.db), c);

    // The second save goes over the first in the same store. Leaving absent values out of the save
    // would let the old 12.5 come back on loading.
    c.topSpeedKmh.reset();
    c.mapper.floor.reset();
    bridge::saveBridgeChoice(s.db, c);
    EXPECT_EQ(bridge::loadBridgeChoice(s.db), c) << "a cap taken away stays away";
}

TEST(BridgeChoice, DamagedValuesReadAsTheDefault) {
    struct Case {
        const char* key;
        const char* value;
    };
    // Being a number is not enough: 12.3 is refused as a top speed although the test above keeps
    // 12.5, and port 70000 is past the 65535 a port can hold.
    const Case cases[] = {{"bridge.port", "80"},         {"bridge.port", "70000"},     {"bridge.port", "x"},
                          {"bridge.transport", "4"},     {"bridge.enabled", "2"},      {"bridge.topSpeed", "99"},
                          {"bridge.topSpeed", "nan"},    {"bridge.topSpeed", "12.3"},  {"bridge.gain", "-1"},
                          {"bridge.smoothing", "0"},     {"bridge.smoothing", "2.5"},  {"bridge.ceiling", ""},
                          {"bridge.changePerSecond", "1e9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // A new store for each case leaves one damaged key in it, so a failure points at that key.
        Stored s;
        s.db.setPreference(c.key, c.value);
        EXPECT_EQ(bridge::loadBridgeChoice(s.db), bridge::BridgeChoice{});
    }
}

TEST(BridgeChoice, CapsInTheSlidersUnits) {
    bridge::BridgeChoice c;
    // 16.09344 km/h is exactly 10 miles an hour (10 x 1.609344). Inclines are the same number on
    // both screens, and a cap never set stays absent.
    c.topSpeedKmh = 16.09344;
    c.topIncline = 6;
    EXPECT_DOUBLE_EQ(*c.settings(true).caps.topSpeed, 16.09344);
    EXPECT_DOUBLE_EQ(*c.settings(false).caps.topSpeed, 10) << "miles an hour on an imperial screen";
    EXPECT_EQ(c.settings(false).caps.topIncline, 6);
    EXPECT_FALSE(c.settings(true).caps.bottomIncline);
}

TEST(BridgeChoice, TheAdvertisedName) {
    // Names are trimmed, then cut to 20 bytes; one with nothing left becomes the default.
    const std::pair<const char*, const char*> cases[] = {
        {"Trelvo", "Trelvo"},
        {"  Hall  ", "Hall"},
        {"", "Trelvo"},
        {"   ", "Trelvo"},
        {"A name that is far too long", "A name that is far t"},
        // A two-byte letter that ends at the twentieth byte stays; one across it goes.
        {"abcdefghijklmnopqr\xc3\xa9xyz", "abcdefghijklmnopqr\xc3\xa9"},
        {"abcdefghijklmnopqrs\xc3\xa9xyz", "abcdefghijklmnopqrs"},
    };
    for (const auto& [typed, kept] : cases) EXPECT_EQ(bridge::advertisedName(typed), kept) << typed;
}

}  // namespace
