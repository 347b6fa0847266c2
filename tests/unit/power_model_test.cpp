// The power-by-level model finds the level for a target power, and corrects itself from readings.

#include <gtest/gtest.h>

#include "bridge/PowerModel.h"

namespace {

// A bike unlike the model's guess: watts = rpm / 60 × (8 × level + 10).
double bikeWatts(int level, double rpm) { return rpm / 60 * (8.0 * level + 10); }

TEST(PowerModel, LearnsTheBikeItRides) {
    bridge::PowerModel m(1, 24);
    const double rpm = 80, target = 180;
    int level = m.levelFor(target, rpm);
    for (int second = 0; second < 30; ++second) {
        m.learn(level, rpm, bikeWatts(level, rpm));
        level = m.levelFor(target, rpm);
    }
    // 180 W at 80 rpm is level 15.6 on this bike: 15 or 16, whichever is nearer.
    EXPECT_EQ(level, 16);
    EXPECT_NEAR(m.watts(16, rpm), bikeWatts(16, rpm), 0.5);
    // A faster cadence needs less resistance for the same watts.
    EXPECT_LT(m.levelFor(target, 100), level);
}

TEST(PowerModel, HeldToTheBikesLevelsAndDeafToIdleReadings) {
    bridge::PowerModel m(1, 16);
    EXPECT_EQ(m.levelFor(5000, 80), 16);
    EXPECT_EQ(m.levelFor(0, 80), 1);
    const double before = m.watts(8, 80);
    m.learn(8, 5, 3);    // hardly turning
    m.learn(8, 80, 0);   // no reading
    m.learn(40, 80, 100);  // no such level
    EXPECT_DOUBLE_EQ(m.watts(8, 80), before);
}

}  // namespace
