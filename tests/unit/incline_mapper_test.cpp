// The incline mapper, second by second.

#include <gtest/gtest.h>

#include "bridge/InclineMapper.h"

namespace {

using bridge::InclineMapper;
using bridge::MapperSettings;

// Sets one grade before each step, so element i of the result is the output after i + 1 steps.
// That also makes the unchecked dereference valid, since a step yields nothing only before the
// first grade. The mapper keeps its state between calls.
std::vector<double> run(InclineMapper& m, const std::vector<double>& grades) {
    std::vector<double> out;
    for (double g : grades) {
        m.setGrade(g);
        out.push_back(*m.step());
    }
    return out;
}

TEST(InclineMapper, GainOffsetFloorCeiling) {
    struct Case {
        MapperSettings s;
        double grade, want;
    };
    // The settings are positional: gain, offset, floor, ceiling, change per second, window. In the
    // last case 8 * 2 + 1 = 17 is cut to the ceiling of 12.
    const Case cases[] = {
        {{1, 0, {}, {}, 0, 1}, 4, 4},          {{0.5, 0, {}, {}, 0, 1}, 4, 2},
        {{1, 2, {}, {}, 0, 1}, -1, 1},         {{1, 0, 0.0, {}, 0, 1}, -6, 0},
        {{1, 0, {}, 10.0, 0, 1}, 14, 10},      {{2, 1, 1.0, 12.0, 0, 1}, 8, 12},
    };
    for (const auto& c : cases) {
        InclineMapper m(c.s);
        EXPECT_FALSE(m.step()) << "nothing to map before a grade";
        m.setGrade(c.grade);
        EXPECT_DOUBLE_EQ(*m.step(), c.want) << c.grade;
    }
}

TEST(InclineMapper, AtMostSoMuchChangePerSecond) {
    InclineMapper m({1, 0, {}, {}, 0.5, 1});
    // Gives the limiter a known start, so the first second moves from 0 to 0.5 and not straight to
    // 4.
    m.reset(0);
    EXPECT_EQ(run(m, {4, 4, 4, 4, 4, 4, 4, 4, 4, -1, -1}), (std::vector<double>{0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4, 3.5, 3}));
}

TEST(InclineMapper, SmoothingWindowAveragesTheLastSeconds) {
    InclineMapper m({1, 0, {}, {}, 0, 4});
    // Until four grades are in, the mean covers those present: the third is (0 + 8 + 0) / 3.
    EXPECT_EQ(run(m, {0, 8, 0, 8, 0, 8}), (std::vector<double>{0, 4, 8.0 / 3, 4, 4, 4}))
        << "a grade that flips every second gives a steady incline";
}

}  // namespace
