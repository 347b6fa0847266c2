// TCX files: the schema's element order, the row's totals, speed and watts in the extension, and
// nothing written for what the console did not report.

#include <gtest/gtest.h>

#include <string>

#include "export/Tcx.h"
#include "support/ShortWorkout.h"

namespace {

// Searches again from one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". The tags counted here start with "<", so they can't overlap.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The text between the n-th opening of tag and its closing.
std::string nth(const std::string& text, const std::string& tag, std::size_t n) {
    // n counts from 0. The opening tag has to match exactly, so a tag with attributes is not
    // found. When there are too few, "<missing>" comes back and the comparison fails with a
    // readable text.
    std::size_t at = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        at = text.find("<" + tag + ">", at);
        if (at == std::string::npos) return "<missing>";
        // Steps past the tag and its two brackets, 4 characters for "<Id>", so at ends up on the
        // first character of the content.
        at += tag.size() + 2;
    }
    return text.substr(at, text.find("</" + tag + ">", at) - at);
}

// nth with index 0 gives the lap's own values because the lap's totals stand before the track, an
// order the second half of this test checks.
TEST(TcxEncoder, LapCarriesTheRowsTotalsInSchemaOrder) {
    const std::string tcx = tcx::encodeActivity(testsupport::shortWorkout());
    EXPECT_EQ(count(tcx, "<Activity Sport=\"Running\">"), 1u);
    EXPECT_EQ(nth(tcx, "Id", 0), "2026-12-23T04:15:00Z");
    EXPECT_EQ(nth(tcx, "TotalTimeSeconds", 0), "10");
    EXPECT_EQ(nth(tcx, "DistanceMeters", 0), "31.0");
    EXPECT_EQ(nth(tcx, "Calories", 0), "2");
    const char* order[] = {"<TotalTimeSeconds>",
                           "<DistanceMeters>",
                           "<MaximumSpeed>",
                           "<Calories>",
                           "<AverageHeartRateBpm>",
                           "<MaximumHeartRateBpm>",
                           "<Intensity>",
                           "<TriggerMethod>",
                           "<Track>",
                           "<Extensions><ns3:LX>",
                           "<Creator"};
    // Each tag's first position has to lie beyond the one before. The lap's extension is looked up
    // together with its ns3:LX child, so a trackpoint's extension can't be taken for it.
    std::size_t last = 0;
    for (const char* tag : order) {
        SCOPED_TRACE(tag);
        const auto at = tcx.find(tag);
        // npos is the largest size_t and would pass the greater-than check below, so a missing tag
        // has to stop the test here.
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, last);
        last = at;
    }
    EXPECT_EQ(nth(tcx, "AverageHeartRateBpm", 0), "<Value>128</Value>");
}

TEST(TcxEncoder, TrackpointsHaveSpeedInTheExtensionAndNoUnreportedValues) {
    auto w = testsupport::shortWorkout();
    // One of the twelve records gets power, so exactly one Watts element may appear. The other
    // eleven must leave it out, not write 0.
    w.records[5].power = 180;
    const std::string tcx = tcx::encodeActivity(w);
    EXPECT_EQ(count(tcx, "<Trackpoint>"), 12u);
    EXPECT_EQ(count(tcx, "<ns3:Speed>"), 12u);
    EXPECT_EQ(nth(tcx, "ns3:Speed", 2), "3.100");
    // The "<" in front keeps the lap's average and maximum heart rate tags out of the count: 12
    // trackpoints less 4 without a value leave 8.
    EXPECT_EQ(count(tcx, "<HeartRateBpm>"), 8u) << "seconds 0 to 3 had no heart rate";
    EXPECT_EQ(count(tcx, "<ns3:Watts>"), 1u);
    EXPECT_EQ(nth(tcx, "ns3:Watts", 0), "180");
    EXPECT_EQ(count(tcx, "<Position>"), 0u) << "an indoor workout has no position";
    EXPECT_EQ(nth(tcx, "Time", 3), "2026-12-23T04:15:03Z");
}

TEST(TcxEncoder, RouteRideHasPositionsAndAltitude) {
    auto w = testsupport::shortWorkout();
    w.kind = exporting::Kind::Bike;
    // Every record gets a position, so each of the twelve trackpoints must have one. The text
    // checks below also fix the decimals: seven for degrees, two for altitude.
    for (auto& s : w.records) {
        s.lat = 47.31;
        s.lng = 11.26;
        s.elevationM = 366.5;
    }
    const std::string tcx = tcx::encodeActivity(w);
    EXPECT_EQ(count(tcx, "<Activity Sport=\"Biking\">"), 1u);
    EXPECT_EQ(count(tcx, "<Position>"), 12u);
    EXPECT_EQ(nth(tcx, "LatitudeDegrees", 0), "47.3100000");
    EXPECT_EQ(nth(tcx, "AltitudeMeters", 0), "366.50");
}

}  // namespace
