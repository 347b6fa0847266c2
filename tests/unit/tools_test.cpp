/*
 * Pins the exact output of the text helpers for numbers, hex, prefixes, splitting, URL encoding
 * and heights. The helpers are called directly and need no setup, so the tests are independent of
 * each other. Table-driven tests print the failing input after the mismatch, which identifies the
 * row.
 */
#include "plugins/tools.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

TEST(NumText, ShortestFormWithFourteenDigits) {
    // In binary 0.1 + 0.2 is slightly above 0.3; the error lies beyond the fourteenth digit, so
    // rounding there removes it.
    const std::pair<double, const char*> cases[] = {{5, "5"},       {80, "80"},         {1200, "1200"},
                                                    {0.5, "0.5"},   {2.3, "2.3"},       {0.25, "0.25"},
                                                    {-3, "-3"},     {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.33333333333333"},
                                                    {110.4, "110.4"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(tools::numText(n), text) << n;
}

TEST(Int2hex, EvenDigitsUpperCase) {
    // An odd digit count gets a leading zero, so 256 is "0100". Fractions are cut, not rounded
    // (29.9 gives 29, "1D"), and negative input gives "00".
    const std::pair<double, const char*> cases[] = {{0, "00"},      {5, "05"},          {15, "0F"},   {16, "10"},
                                                    {255, "FF"},    {256, "0100"},      {4095, "0FFF"},
                                                    {65536, "010000"}, {-3, "00"},      {29.9, "1D"}, {110.4, "6E"}};
    for (const auto& [n, hex] : cases) EXPECT_EQ(tools::int2hex(n), hex) << n;
}

TEST(StartsEnds, CaseRules) {
    // Lower-case text matches an upper-case prefix in starts(), whereas ends() compares case
    // exactly.
    EXPECT_TRUE(tools::starts("e1ff000000", "E1FF"));
    EXPECT_TRUE(tools::starts("a1aa000000", "A1AA"));
    EXPECT_FALSE(tools::starts("E1", "E1AA"));
    EXPECT_TRUE(tools::starts("", ""));
    EXPECT_FALSE(tools::ends("a.TMP", ".tmp"));
    EXPECT_TRUE(tools::ends("x", ""));
    EXPECT_TRUE(tools::ends("file.png", ".png"));
    // Text shorter than the suffix is simply no match.
    EXPECT_FALSE(tools::ends("g", ".png"));
}

TEST(ToArray, PiecesUpperCasedOddDropped) {
    EXPECT_EQ(tools::toArray("a1aa0514"), (Strings{"A1", "AA", "05", "14"}));
    // A trailing half pair is dropped.
    EXPECT_EQ(tools::toArray("A1AA0"), (Strings{"A1", "AA"}));
    EXPECT_TRUE(tools::toArray("").empty());
}

TEST(Split, PiecesIncludingEmptyOnes) {
    EXPECT_EQ(tools::split("1,2,3", ","), (Strings{"1", "2", "3"}));
    EXPECT_EQ(tools::split("a,,b", ","), (Strings{"a", "", "b"}));
    EXPECT_EQ(tools::split("a,", ","), (Strings{"a", ""}));
    // Empty text still yields one empty piece, unlike toArray("").
    EXPECT_EQ(tools::split("", ","), (Strings{""}));
    // Pieces are appended to the list passed as third argument.
    EXPECT_EQ(tools::split("0,0", ",", {"x"}), (Strings{"x", "0", "0"}));
    EXPECT_EQ(tools::split("a--b", "--"), (Strings{"a", "b"}));
}

TEST(UrlEncode, EverythingButLettersDigitsAndSpaces) {
    // A space becomes "+", a bare line feed becomes CR LF, and UTF-8 text is escaped byte by byte.
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "a+b"},        {"1.5,-2", "1%2E5%2C%2D2"}, {"x|y", "x%7Cy"},
        {"a-b_c", "a%2Db%5Fc"}, {"l1\nl2", "l1%0D%0Al2"},  {"p&=+ q", "p%26%3D%2B+q"},
        {"\xC3\xA9", "%C3%A9"}, {"", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(tools::urlEncode(std::string(in)), out) << in;
    // No value stays no value, distinct from empty text.
    EXPECT_EQ(tools::urlEncode(std::nullopt), std::nullopt);
}

TEST(InchToFtIn, FeetDotInches) {
    // The part after the dot is whole inches, not a decimal fraction: 70 is 5 * 12 + 10, so
    // "5.10".
    const std::pair<int, const char*> cases[] = {{67, "5.7"}, {70, "5.10"}, {72, "6.0"},
                                                 {0, "0.0"},  {119, "9.11"}, {11, "0.11"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(tools::inchToFtIn(n), text) << n;
}

}  // namespace

namespace {

// The dashboard's fast number text must agree with printf's %.14g everywhere.
TEST(NumText, AgreesWithPrintf) {
    // Covers the switch to exponent form: 1e14 needs fifteen digits and prints as "1e+14".
    // Negative zero keeps its sign.
    const double values[] = {0,      -0.0,     1e-7,   123456789012345.0, 1e15,   1e21,    -2.5e-5,
                             0.1,    1.0 / 7,  99.995, 65535,             3.3e-3, 1e100,   -1e-300,
                             12.5,   1234.5678, 0.5,   9.99999999999999,  1e14,   5e-324};
    for (const double v : values) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14g", v);
        EXPECT_EQ(tools::numText(v), buf) << v;
    }
}

}  // namespace
