/*
 * Checks the helpers that write and read the console's frames, each a string of ten hex digits, or
 * five bytes. The builder tests compare whole frames with literal text, so a shifted byte or a
 * change of letter case fails. For the readers, tools::toArray first splits the text into
 * two-digit byte strings, and the readers then give an empty optional when a byte they need is
 * absent or is not hex. Most checks walk a table and print the failing case.
 */
#include "plugins/frames.h"

#include <gtest/gtest.h>

#include "plugins/tools.h"

namespace {

TEST(Frames, QueryCodeRule) {
    // The accepted codes form runs, and the refused list probes their edges: 70 lies just below
    // 71, 92 just past 91, 8D past 8C and B4 past B3. The lower-case 8a shows that letter case
    // doesn't matter.
    for (const char* code : {"71", "79", "80", "89", "90", "91", "8A", "8B", "8C", "B1", "B2", "B3", "8a"})
        EXPECT_TRUE(frames::isQueryCode(code)) << code;
    for (const char* code : {"70", "92", "E1", "04", "C2", "D0", "8D", "B4", "A1", ""})
        EXPECT_FALSE(frames::isQueryCode(code)) << code;
}

TEST(Frames, FullFrame) {
    // A query code gets A1 in front and three zero bytes behind, so 81 becomes A181000000. Another
    // code leads the frame itself with four zero bytes behind, so 92 becomes 9200000000. Both come
    // to ten digits.
    const std::pair<const char*, const char*> cases[] = {{"81", "A181000000"}, {"8C", "A18C000000"},
                                                         {"90", "A190000000"}, {"92", "9200000000"},
                                                         {"70", "7000000000"}, {"E2", "E200000000"}};
    for (const auto& [code, frame] : cases) EXPECT_EQ(frames::fullFrame(code), frame) << code;
}

TEST(Frames, Builders) {
    // Two-byte numbers go high byte first: 1200 is 0x04B0, giving 62 04B0 0001. Speeds are split
    // into whole units and rounded hundredths, so 2.3 gives 02 and 1E (30), and 1.006 gives 01 and
    // 01. An incline is sent as its size followed by a sign byte, so -3 gives 03 01.
    const std::pair<std::string, const char*> cases[] = {
        {frames::userWeight(70), "E400460001"},      {frames::userWeight(154), "E4009A0001"},
        {frames::userAge(35), "E623000001"},         {frames::unitSystem(true), "E9AA000000"},
        {frames::unitSystem(false), "E9FF000000"},   {frames::program(0), "6100000001"},
        {frames::program(17), "6111000001"},         {frames::duration(1200), "6204B00001"},
        {frames::duration(60), "62003C0001"},        {frames::duration(600), "6202580001"},
        {frames::heartZone(140, 120), "658C780101"}, {frames::profileKind(true), "6602000001"},
        {frames::profileKind(false), "6601000001"},  {frames::level(3), "6703000001"},
        {frames::speedSetPoint(2.3), "D0021E0000"},  {frames::speedSetPoint(10.5), "D00A320000"},
        {frames::speedSetPoint(0.5), "D000320000"},  {frames::speedSetPoint(1.006), "D001010000"},
        {frames::inclineSetPoint(-3), "D203010000"}, {frames::inclineSetPoint(0), "D200000000"},
        {frames::inclineSetPoint(-2), "D202010000"}, {frames::inclineSetPoint(12), "D20C000000"},
        {frames::levelOnIncline(7), "D207000000"},   {frames::resistanceSetPoint(16), "D310000000"},
    };
    for (const auto& [built, frame] : cases) EXPECT_EQ(built, frame);
}

TEST(Frames, BuildersAlwaysGiveTenDigits) {
    // Out-of-range values are held to the field, never widening the frame.
    for (const auto& f : {frames::userWeight(70000), frames::userAge(300), frames::speedSetPoint(400),
                          frames::inclineSetPoint(-999), frames::duration(-5), frames::level(1000)})
        EXPECT_EQ(f.size(), 10u) << f;
}

TEST(Frames, ValueRules) {
    auto b = [](const char* frame) { return tools::toArray(frame); };
    // Positions count from 1, so byte 3 of a1 aa 05 50 00 is 05.
    EXPECT_EQ(frames::byteValue(b("a1aa055000"), 3), 5);
    EXPECT_EQ(frames::word(b("A1AA012C00")), 300);
    EXPECT_DOUBLE_EQ(*frames::wholeAndHundredths(b("A1AA053200")), 5.5);
    EXPECT_DOUBLE_EQ(*frames::wholeAndHundredths(b("A1AA050A00")), 5.1);

    // Here the second byte's decimal digits are written after the dot as they stand: 0x05 gives
    // .5, and 0x50 (80) gives .80. Read as hundredths, as above, 0x05 would mean .05.
    const std::pair<const char*, double> dotDigits[] = {
        {"A1AA005000", 0.8}, {"A1AA000A00", 0.1}, {"A1AA010500", 1.5}, {"A1AA010A00", 1.1}, {"A1AA000500", 0.5}};
    for (const auto& [frame, v] : dotDigits) EXPECT_DOUBLE_EQ(*frames::wholeDotDigits(b(frame)), v) << frame;

    // Byte 3 is the size and byte 4 the sign, 01 meaning negative.
    EXPECT_EQ(frames::signedByte(b("A1AA030100")), -3);
    EXPECT_EQ(frames::signedByte(b("A1AA030000")), 3);
}

TEST(Frames, ReadersRejectShortOrBadBytes) {
    EXPECT_EQ(frames::byteValue(tools::toArray("A1AA"), 3), std::nullopt);
    EXPECT_EQ(frames::word(tools::toArray("A1AA01")), std::nullopt);
    EXPECT_EQ(frames::wholeAndHundredths(ByteList{"A1", "AA", "0G", "00"}), std::nullopt);
    // The size byte alone isn't enough, because without the sign byte 3 and -3 can't be told
    // apart.
    EXPECT_EQ(frames::signedByte(tools::toArray("A1AA03")), std::nullopt);
    EXPECT_EQ(frames::byteValue(tools::toArray("A1AA03"), 0), std::nullopt);
}

TEST(Frames, HasBytes) {
    // Nine digits make four whole bytes, and the odd digit left over doesn't count as a fifth.
    // Only the first n bytes are examined, so the ZZ in fourth place spoils a request for five but
    // not for three.
    const std::tuple<const char*, std::size_t, bool> cases[] = {
        {"a1aa050a00", 5, true}, {"A1AA050A0", 5, false}, {"A1AA050A0", 4, true}, {"A1AA", 2, true},
        {"A1AA", 3, false},      {"A1AA05ZZ00", 5, false}, {"A1AA05ZZ00", 3, true}, {"", 0, true}};
    for (const auto& [frame, n, has] : cases)
        EXPECT_EQ(frames::hasBytes(tools::toArray(frame), n), has) << frame << " " << n;
}

}  // namespace
