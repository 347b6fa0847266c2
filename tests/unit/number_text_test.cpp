/*
 * Checks that numbers become exact text and that text becomes a number only when all of it is one.
 * The tests call free functions on literal values and share no state.
 */
#include "engine/NumberText.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberText, Writing) {
    EXPECT_EQ(engine::numText(-0.0), "-0") << "as %.14g writes it";
    EXPECT_EQ(engine::numText(1e20), "1e+20");
    EXPECT_EQ(engine::intText(-42), "-42");
    // Digits are rounded, and a result of zero loses its minus sign: -0.00001 to four places is
    // "0.0000". 2.5 is an exact tie and goes to the even 2.
    const std::tuple<double, int, const char*> fixed[] = {
        {1.23456, 4, "1.2346"}, {-0.00001, 4, "0.0000"}, {-0.0, 2, "0.00"}, {2.5, 0, "2"}, {-1.5, 1, "-1.5"}};
    for (const auto& [n, decimals, text] : fixed) EXPECT_EQ(engine::fixedText(n, decimals), text) << n;
    EXPECT_EQ(engine::paddedInt(7, 2), "07");
    EXPECT_EQ(engine::paddedInt(2026, 2), "2026");
    // The width counts digits without the sign, and a longer number such as 2026 is not cut.
    EXPECT_EQ(engine::paddedInt(-7, 3), "-007");
}

TEST(NumberText, ReadingTakesTheWholeTextOrNothing) {
    struct Case {
        const char* text;
        std::optional<double> number, plain;
    };
    // "1e3" sets the two readers apart: parseNumber takes the exponent, parsePlainDecimal refuses
    // it.
    const Case cases[] = {{"0.8", 0.8, 0.8},         {"-3", -3, -3},
                          {"+2.5", 2.5, 2.5},         {"1e3", 1000, std::nullopt},
                          {"", std::nullopt, std::nullopt},  {"0,8", std::nullopt, std::nullopt},
                          {" 1", std::nullopt, std::nullopt}, {"1 ", std::nullopt, std::nullopt},
                          {"2.5x", std::nullopt, std::nullopt}, {"+-1", std::nullopt, std::nullopt},
                          {"inf", std::nullopt, std::nullopt},  {"nan", std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine::parseNumber(c.text), c.number);
        EXPECT_EQ(engine::parsePlainDecimal(c.text), c.plain);
    }
    EXPECT_EQ(engine::parseInt("8A", 16), 0x8A);
    EXPECT_EQ(engine::parseInt("85"), 85);
    // In base ten the A is no digit, and the leading 8 is not returned on its own.
    EXPECT_EQ(engine::parseInt("8A"), std::nullopt);
    EXPECT_EQ(engine::parseInt("1.5"), std::nullopt);
}

}  // namespace
