// The stand-in console's heart-rate programs, driven by frames alone: which frames start one, which
// set-point it moves for each program type, and that it lets go at the end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/Console.h"
#include "engine/Loop.h"

namespace {

using sim::Console;
using sim::ConsoleConfig;

// Feeds frames to a console on its own virtual loop and ignores what it sends back. Each frame
// gets 150 ms before the next one, so they are handled in order. The loop is declared first
// because the console is built on it.
struct Rig {
    explicit Rig(ConsoleConfig c) : console(loop, std::move(c), [](const std::string&) {}) {}
    void send(const std::vector<std::string>& frames) {
        for (const auto& f : frames) {
            console.receive(f);
            loop.advance(150);
        }
    }
    void minutes(double m) { loop.advance(static_cast<std::int64_t>(m * 60000)); }
    engine::VirtualLoop loop;
    Console console;
};

// Each program type may move one set-point only, and the simulated pulse must settle in the
// expected band. The band frame carries the upper limit before the lower: in "65836F0101", 0x83 is
// 131 and 0x6F is 111.
TEST(ConsoleHeartProgram, SteersTheSetPointOfItsTypeIntoTheBand) {
    struct Case {
        const char* name;
        ConsoleConfig console;
        std::vector<std::string> frames;  // after the program and before the start
        int lower, upper;
        enum { speed, incline, resistance } moves;
    };
    const Case cases[] = {
        {"treadmill speed", ConsoleConfig::treadmill(), {"6602000001", "65836F0101"}, 111, 131, Case::speed},
        // At a walk of 6 km/h the incline alone carries the pulse up.
        {"treadmill incline", ConsoleConfig::treadmill(), {"6601000001", "65827D0101"}, 120, 130, Case::incline},
        {"bike", ConsoleConfig::bike(), {"6601000001", "658C780101"}, 120, 140, Case::resistance},
        {"elliptical constant, a band widened to ten", ConsoleConfig::elliptical(), {"6601000001", "656F6F0101"},
         106, 116, Case::resistance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.console);
        rig.send({"E200000000", "6115000001"});
        rig.send(c.frames);
        rig.send({"6204B00001", "E100000000"});
        // Sent before the starting values are read below, so this change of speed isn't taken for
        // steering by the program.
        if (c.moves == Case::incline) rig.send({"D006000000"});
        ASSERT_TRUE(rig.console.heartProgramRunning());
        const double speed = rig.console.speedSetPoint();
        const int incline = rig.console.incline(), resistance = rig.console.resistance();
        // Eight minutes for the pulse to settle; then ten readings, 12 seconds apart, must all lie
        // in the band.
        rig.minutes(8);
        for (int i = 0; i < 10; ++i) {
            rig.minutes(0.2);
            const int hr = rig.console.readings().heartRate;
            EXPECT_GE(hr, c.lower) << i;
            EXPECT_LE(hr, c.upper) << i;
        }
        // Compares both ways: the set-point of this type must have changed and the other two must
        // not have.
        EXPECT_EQ(rig.console.speedSetPoint() != speed, c.moves == Case::speed);
        EXPECT_EQ(rig.console.incline() != incline, c.moves == Case::incline);
        EXPECT_EQ(rig.console.resistance() != resistance, c.moves == Case::resistance);
    }
}

// Steering needs both a heart-rate program and a band. Leaving out the band, or sending one with a
// preset program, must not start it.
TEST(ConsoleHeartProgram, OnlyAHeartRateProgramWithABandSteers) {
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        bool steers;
        bool beltMoves;  // a preset program moves it by its own profile
    };
    const Case cases[] = {
        {"heart-rate program and band", {"6114000001", "6602000001", "656F6F0101", "E100000000"}, true, true},
        {"no band", {"6114000001", "6602000001", "E100000000"}, false, false},
        {"a preset program", {"6101000001", "6602000001", "656F6F0101", "6204B00001", "E100000000"}, false, true},
        {"quick start", {"E100000000"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(ConsoleConfig::treadmill());
        rig.send({"E200000000"});
        rig.send(c.frames);
        rig.minutes(3);
        EXPECT_EQ(rig.console.heartProgramRunning(), c.steers);
        // Tells a belt moved by a program from one left at its starting speed, even where no
        // steering takes place.
        EXPECT_EQ(rig.console.speedSetPoint() > 0.8, c.beltMoves);
    }
}

// The end frame must also forget the program and its band. Otherwise the plain start that follows
// would take up steering again and change the speed within the three minutes.
TEST(ConsoleHeartProgram, EndFrameLetsGoOfTheBelt) {
    Rig rig(ConsoleConfig::treadmill());
    rig.send({"E200000000", "6115000001", "6602000001", "65836F0101", "E100000000"});
    // Lets the program run for a while first, so that there is real steering to let go of.
    rig.minutes(4);
    rig.send({"E200000000"});
    EXPECT_FALSE(rig.console.heartProgramRunning());
    rig.send({"E100000000"});
    const double speed = rig.console.speedSetPoint();
    rig.minutes(3);
    EXPECT_EQ(rig.console.speedSetPoint(), speed) << "a quick start after it is not steered";
}

}  // namespace
