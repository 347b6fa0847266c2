// The user programs' stored profile text and the drawing arithmetic.

#include <gtest/gtest.h>

#include <optional>

#include "scene/customProfile.h"

namespace {

using custom::Profile;

// For a one-digit piece, substr(2) on the result drops the first number and its comma, leaving 19
// numbers. The cases use this to put a piece of their own in front.
std::string twenty(const std::string& piece) {
    std::string out = piece;
    for (int i = 1; i < 20; ++i) out += "," + piece;
    return out;
}

TEST(CustomProfile, ParsesExactlyTwentyNumbers) {
    struct Case {
        std::string text;
        std::optional<double> first, last;  // absent: not a profile
    };
    const Case cases[] = {
        {twenty("0"), 0, 0},
        {"10.4," + twenty("2").substr(2) , 10.4, 2},
        {twenty("-2"), -2, -2},
        {twenty("0") + ",", std::nullopt, std::nullopt},           // trailing comma: 21 pieces
        {twenty("0").substr(2), std::nullopt, std::nullopt},       // 19 numbers
        {twenty("0") + ",5", std::nullopt, std::nullopt},           // 21 numbers
        {"", std::nullopt, std::nullopt},
        {"1,," + twenty("1").substr(4), std::nullopt, std::nullopt},  // an empty piece
        {" 1," + twenty("1").substr(2), std::nullopt, std::nullopt},  // a space
        {"nan," + twenty("1").substr(2), std::nullopt, std::nullopt},
        {"inf," + twenty("1").substr(2), std::nullopt, std::nullopt},
        {"1x," + twenty("1").substr(2), std::nullopt, std::nullopt},
        {"0;0;0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = custom::parseProfile(c.text);
        // Fatal, so the values below are read only where both sides agree that the text is a
        // profile.
        ASSERT_EQ(p.has_value(), c.first.has_value());
        if (!p) continue;
        EXPECT_DOUBLE_EQ((*p)[0], *c.first);
        EXPECT_DOUBLE_EQ((*p)[19], *c.last);
    }
}

TEST(CustomProfile, WritesTheShortestFormAndReadsItBack) {
    Profile p{};
    p[0] = 10.4;
    p[1] = 2.5;
    p[2] = -2;
    p[3] = 12;
    p[19] = 0.1 + 0.2;  // binary noise below 14 digits does not reach the text
    const std::string text = custom::createValuesStrToDB(p);
    EXPECT_EQ(text, "10.4,2.5,-2,12,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.3");
    const auto back = custom::parseProfile(text);
    ASSERT_TRUE(back);
    // Index 19 is left out on purpose: 0.1 + 0.2 was written as 0.3, which is a different double.
    for (std::size_t i = 0; i < 19; ++i) EXPECT_EQ((*back)[i], p[i]) << i;
}

TEST(CustomProfile, TouchColumnsAndBands) {
    // The left edge is 87.04 + 32.4 = 119.44. Twenty columns of 18 make the area 360 wide. The
    // edge itself is outside, 18 already belongs to column 2, and 359.9 is the last column.
    const double w = 512, left = 0.17 * w + 32.4;
    struct Case {
        double dx;
        std::optional<int> segment;
    };
    const Case cases[] = {{0, std::nullopt}, {0.1, 1}, {17.9, 1}, {18, 2}, {359.9, 20}, {360, std::nullopt}, {-5, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        EXPECT_EQ(custom::segmentAt(left + c.dx, w), c.segment);
    }
    const custom::Band band{214.4, 115.2};  // a treadmill's speed band on a 320 high screen
    EXPECT_FALSE(custom::fractionIn(band, 214.4)) << "the base line itself is outside";
    EXPECT_FALSE(custom::fractionIn(band, 214.4 - 115.2)) << "so is the top";
    // Screen y grows downward, so the fraction is measured upward from the base line: 57.6 of
    // 115.2 is one half.
    EXPECT_DOUBLE_EQ(*custom::fractionIn(band, 214.4 - 57.6), 0.5);
}

TEST(CustomProfile, DrawnValues) {
    // Half of the 19.2 between the limits added to 0.8 gives 10.4. A touch close to an edge snaps
    // to the limit itself.
    EXPECT_DOUBLE_EQ(custom::speedValue(0.5, 0.8, 20), 10.4);
    EXPECT_DOUBLE_EQ(custom::speedValue(0.001, 0.8, 20), 0.8);
    EXPECT_DOUBLE_EQ(custom::speedValue(0.999, 0.8, 20), 20);
    // Halfway between 0 and 15 is 7.5 and gives 8, and 8.5 gives 9. From -3 to 15 the middle is
    // exactly 6.
    EXPECT_DOUBLE_EQ(custom::stepValue(0.5, 0, 15), 8);
    EXPECT_DOUBLE_EQ(custom::stepValue(0.5, 1, 16), 9);
    EXPECT_DOUBLE_EQ(custom::stepValue(0.5, -3, 15), 6);
}

TEST(CustomProfile, SegmentOfElapsedTime) {
    struct Case {
        double elapsed, total;
        int segment;
    };
    // A segment is a twentieth of the total: 60 s of 1200 or 90 s of 1800. A boundary belongs to
    // the later segment, and time past the end, such as 1300 of 1200, stays in segment 20.
    const Case cases[] = {{0, 1200, 1}, {59, 1200, 1}, {60, 1200, 2}, {1139, 1200, 19}, {1140, 1200, 20},
                          {1300, 1200, 20}, {89, 1800, 1}, {90, 1800, 2}, {1710, 1800, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(custom::segmentOf(c.elapsed, c.total), c.segment);
    }
}

}  // namespace
