// The route model: route data, lengths, the slope profile, progress, position and heading, the map
// requests, polylines and GPX tracks.

#include "scene/mapsRoute.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using route::Location;

// A route of three path points with location members named as a native layer may name them.
std::string routeText(const char* lat = "lat", const char* lng = "lng", const char* distance = "4235") {
    // The JSON is written by hand to fix the member order, latitude before longitude. The distance
    // goes in as raw text, so a caller can pass a quoted value to get a string where a number
    // belongs.
    const std::string la = std::string("\"") + lat + "\":", ln = std::string("\"") + lng + "\":";
    auto loc = [&](const char* a, const char* b) { return "{" + la + a + "," + ln + b + "}"; };
    return std::string(R"({"routes":[{"legs":[{"start_location":)") + loc("47.1", "11.2") +
           R"(,"end_location":)" + loc("47.12", "11.2") + R"(,"distance":{"value":)" + distance +
           R"(}}],"overview_path":[)" + loc("47.1", "11.2") + "," + loc("47.11", "11.2") + "," +
           loc("47.12", "11.2") + R"(],"overview_polyline":"abc"}]})";
}

TEST(MapsRoute, ReadsRouteDataThroughTheStartLocationsMemberNames) {
    // In the last pair the latitude's name sorts after the longitude's, so a JSON reader that
    // orders members by name would swap the two. The parser has to keep the order of the text.
    for (auto [lat, lng] : {std::pair{"lat", "lng"}, {"k", "D"}, {"zLat", "aLng"}}) {
        SCOPED_TRACE(lat);
        std::string error;
        const auto r = route::parseRoute(routeText(lat, lng), &error);
        ASSERT_TRUE(r) << error;
        EXPECT_DOUBLE_EQ(r->start.lat, 47.1) << "the first member listed is the latitude";
        EXPECT_DOUBLE_EQ(r->start.lng, 11.2);
        EXPECT_DOUBLE_EQ(r->end.lat, 47.12);
        ASSERT_EQ(r->path.size(), 3u);
        EXPECT_DOUBLE_EQ(r->path[1].lat, 47.11);
        ASSERT_EQ(r->segmentKm.size(), 2u);
        EXPECT_NEAR(r->segmentKm[0], 1.1131, 1e-3) << "0.01 degree of latitude on a 6378 km sphere";
        EXPECT_EQ(r->polyline, "abc");
        // The length comes from the distance value, 4235 m, and not from the path, whose two
        // segments add up to about 2.23 km.
        EXPECT_DOUBLE_EQ(r->lengthKm, 4.24);
    }
}

TEST(MapsRoute, BadRouteDataSaysWhy) {
    struct Case {
        std::string text;
        std::string error;
    };
    std::string noPath = routeText();
    // 13 is the length of "overview_path"; renaming the member makes it missing while the JSON
    // stays valid.
    noPath.replace(noPath.find("overview_path"), 13, "overview_xxxx");
    std::string stringLat = routeText();
    // The first "47.11" in the text is the middle path point, so the start and end locations stay
    // good and the error must come from the path.
    stringLat.replace(stringLat.find("47.11"), 5, "\"47\"");
    // A wrong outer type or an empty list is reported like a missing member: "[1,2]" lacks routes,
    // and an empty legs list lacks legs. A start_location with a single member has no longitude
    // and counts as lacking too.
    const Case cases[] = {
        {"{\"routes\":[", "Decode failed at "},
        {"", "Decode failed at "},
        {"[1,2]", "Route data lacks routes"},
        {R"({"routes":[{"legs":[]}]})", "Route data lacks legs"},
        {R"({"routes":[{"legs":[{"start_location":{"lat":1}}]}]})", "Route data lacks start_location"},
        {noPath, "Route data lacks overview_path"},
        {stringLat, "Route data lacks overview_path location"},
        {routeText("lat", "lng", "\"4235\""), "Route data lacks distance value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(route::parseRoute(c.text, &error));
        // Just the beginning is compared, since a decode error goes on with the position and the
        // reason.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
    std::string error;
    // Positions count from 1: the x is the seventh character.
    route::parseRoute("{\"a\": x}", &error);
    EXPECT_EQ(error.substr(0, 20), "Decode failed at 7: ") << "the position of the bad token: " << error;
}

TEST(MapsRoute, LengthAndSampleStep) {
    EXPECT_DOUBLE_EQ(route::roundedKm(4235), 4.24) << "4.235 rounds half up";
    EXPECT_DOUBLE_EQ(route::roundedKm(4234), 4.23);
    // 1005 m guards the rounding: 1.005 times 100 falls just below 100.5 in doubles and would
    // round to 1.00, so the rounding has to start from metres.
    EXPECT_DOUBLE_EQ(route::roundedKm(1005), 1.01);
    // One hundredth of the length, in step with the 100 samples the elevation request asks for.
    EXPECT_DOUBLE_EQ(route::sampleStep(4.24), 0.0424);
}

TEST(MapsRoute, SlopeProfile) {
    // Slopes come out as whole degrees, rounded down. A rise of 10 m over 42.4 m is an angle
    // between 13 and 14 degrees, giving 13; the same fall gives -14.
    EXPECT_EQ(route::slopeProfile({100, 110}, 0.0424), std::vector<int>{13});
    EXPECT_EQ(route::slopeProfile({110, 100}, 0.0424), std::vector<int>{-14}) << "a fall rounds down";
    // Rounding down turns even a fall of 1 cm over 1 km into -1, while level ground stays 0. There
    // is one slope fewer than there are heights.
    EXPECT_EQ(route::slopeProfile({100, 100, 99.99}, 1), (std::vector<int>{0, -1}));
    EXPECT_TRUE(route::slopeProfile({100}, 1).empty());
    std::vector<double> hundred(100, 5);
    EXPECT_EQ(route::slopeProfile(hundred, 1).size(), 99u);
}

TEST(MapsRoute, LevelUnderTheProgress) {
    const std::vector<int> profile{3, 5, -2};
    struct Case {
        double progress;
        int level;
    };
    // The level is picked by how many whole steps fit into the progress: 0.0099 is still in the
    // first, 0.01 begins the second, and 0.03 is past the third. Beyond the end and below zero the
    // level is 0, with no access outside the profile.
    const Case cases[] = {{0, 3}, {0.0099, 3}, {0.01, 5}, {0.025, -2}, {0.03, 0}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(route::levelAt(profile, c.progress, 0.01), c.level);
    }
    EXPECT_EQ(route::levelAt({}, 0.5, 1), 0) << "no elevation reply: level 0";
}

TEST(MapsRoute, ProgressAndShownLengthInTheDashboardsUnit) {
    // Unit 2 means miles on the dashboard, converted at 1.609344 km each; unit 1 passes through.
    EXPECT_DOUBLE_EQ(route::progressKm(1.00, 2), 1.609344);
    EXPECT_DOUBLE_EQ(route::progressKm(1.25, 1), 1.25);
    // 4.24 km are 2.6346 miles, shown with two decimals.
    EXPECT_DOUBLE_EQ(route::shownLength(4.24, 2), 2.63);
    EXPECT_DOUBLE_EQ(route::shownLength(4.24, 1), 4.24);
}

TEST(MapsRoute, RoadIndexAlongThePath) {
    const std::vector<double> segments{1, 0, 2};
    struct Case {
        double progress;
        std::optional<std::size_t> index;
        double fraction;
    };
    // The segments end at 1, 1 and 3 km. A progress of exactly 1 belongs to the end of segment 0,
    // so the zero-length one is passed over; 1.5 lies 0.5 km into the last, a quarter of its 2 km.
    // Past 3 km there is no position.
    const Case cases[] = {
        {0, 0, 0}, {0.25, 0, 0.25}, {1, 0, 1}, {1.5, 2, 0.25}, {3, 2, 1}, {3.01, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        const auto at = route::getRoadIndex(segments, c.progress);
        ASSERT_EQ(at.has_value(), c.index.has_value());
        if (!at) continue;
        EXPECT_EQ(at->index, *c.index);
        EXPECT_DOUBLE_EQ(at->fraction, c.fraction);
    }
    EXPECT_FALSE(route::getRoadIndex({}, 0)) << "no path: no position";
    // With the zero-length segment in front, progress 0 does land on it.
    const auto zero = route::getRoadIndex({0, 1}, 0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->index, 0u);
    EXPECT_EQ(zero->fraction, 0) << "a zero-length segment gives fraction 0, not a division by zero";
}

TEST(MapsRoute, HeadingAndRiderSequence) {
    const Location o{47, 11};
    struct Case {
        Location to;
        int heading;
        const char* sequence;
    };
    // The last case shows that degree differences are used as they are: 0.01 south and 0.02 west
    // give 243.4, cut to 243. Shrinking longitude by the cosine of the latitude would give about
    // 234 instead.
    const Case cases[] = {
        {{47.01, 11}, 0, "up"},
        {{47, 11.01}, 90, "right"},
        {{46.99, 11}, 180, "down"},
        {{47, 10.99}, 270, "left"},
        {{46.99, 10.98}, 243, "left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const int h = route::heading(o, c.to, 0.5);
        EXPECT_EQ(h, c.heading);
        EXPECT_STREQ(route::riderSequence(h), c.sequence);
    }
    EXPECT_EQ(route::heading(o, {47, 11.01}, 0), 0) << "at the start of a segment the heading is 0";
    // The ranges for right, down and left leave out their end values, so a heading exactly on a
    // border falls through to up, even 225, which lies between down and left.
    for (int border : {45, 135, 225, 315, 0, 359}) EXPECT_STREQ(route::riderSequence(border), "up") << border;
    EXPECT_STREQ(route::riderSequence(134), "right");
    EXPECT_STREQ(route::riderSequence(136), "down");
    EXPECT_STREQ(route::riderSequence(314), "left");
}

TEST(MapsRoute, RequestAddresses) {
    const Location a{47.1, 11.2}, b{47.12, 11.25};
    // The elevation path is escaped down to its dots and commas. The map and street addresses
    // below leave their coordinates readable and escape the polyline, as with "~" in "a~b", since
    // its characters could otherwise break the address.
    EXPECT_EQ(route::elevationUrl("http://m", a, b),
              "http://m/maps/api/elevation/json?path=47%2E1%2C11%2E2%7C47%2E12%2C11%2E25&samples=100&sensor=false");
    EXPECT_EQ(route::overviewUrl("http://m", "a~b", "K1"),
              "http://m/maps/api/staticmap?size=568x280&maptype=hybrid&scale=2&path=weight:3%7Ccolor:red%7Cenc:"
              "a%7Eb&key=K1");
    EXPECT_EQ(route::mapUrl("http://m", a, "ab", "K1"),
              "http://m/maps/api/staticmap?center=47.1,11.2&zoom=16&size=568x280&maptype=hybrid&scale=1"
              "&path=weight:3%7Ccolor:red%7Cenc:ab&key=K1");
    EXPECT_EQ(route::streetUrl("http://m", a, 90, "K1"),
              "http://m/maps/api/streetview?size=600x400&scale=2&location=47.1,11.2&fov=90&heading=90&pitch=10"
              "&sensor=false&key=K1");
}

TEST(MapsRoute, PolylineRoundTrip) {
    // Each point after the first is stored as a difference from the one before, in units of
    // 0.00001 degree: 38.5 becomes 3850000, and the step to 40.7 becomes 220000.
    const std::vector<Location> points{{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}};
    EXPECT_EQ(route::encodePolyline(points), "_p~iF~ps|U_ulLnnqC_mqNvxq`@");
    const auto back = route::decodePolyline("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    EXPECT_DOUBLE_EQ((*back)[2].lat, 43.252);
    EXPECT_DOUBLE_EQ((*back)[2].lng, -126.453);
    // The text ends after the first latitude. Decoding gives nothing at all rather than the points
    // read so far.
    EXPECT_FALSE(route::decodePolyline("_p~iF")) << "a latitude without its longitude";
    EXPECT_FALSE(route::decodePolyline("_p~iF~ps|U\x01")) << "a character outside the alphabet";
}

TEST(MapsRoute, GpxTrackBecomesRouteData) {
    // The sample mixes what a reader must skip with what it must accept: a point inside a comment,
    // a route before the track and a second track, but also swapped attributes, single quotes, and
    // points closed in either way.
    const std::string gpx = R"(<?xml version="1.0"?>
<!-- a <trkpt lat="1" lon="1"/> in a comment does not count -->
<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1">
  <rte><rtept lat="10" lon="10"/><rtept lat="11" lon="10"/></rte>
  <trk><name>Hill</name><trkseg>
    <trkpt lat="47.1" lon="11.2"><ele>600</ele></trkpt>
    <trkpt lon='11.2' lat='47.11'/>
    <trkpt lat="47.11" lon="11.21"></trkpt>
  </trkseg></trk>
  <trk><trkseg><trkpt lat="0" lon="0"/></trkseg></trk>
</gpx>)";
    std::string error;
    const auto points = route::parseGpx(gpx, &error);
    ASSERT_TRUE(points) << error;
    ASSERT_EQ(points->size(), 3u) << "the first track only";
    // The points go through routeJson and back through parseRoute, so an imported track meets the
    // same checks as fetched route data.
    const auto r = route::parseRoute(route::routeJson(*points), &error);
    ASSERT_TRUE(r) << error;
    // Both legs span 0.01 degree, but the eastward one is shorter, about 0.76 km against 1.11,
    // because degrees of longitude narrow away from the equator.
    const double expectedKm = route::haversineKm({47.1, 11.2}, {47.11, 11.2}) +
                              route::haversineKm({47.11, 11.2}, {47.11, 11.21});
    EXPECT_NEAR(expectedKm, 1.8703, 1e-3);
    // The length is rounded twice, to whole metres for the distance value and then to two
    // decimals, giving 1.87.
    EXPECT_DOUBLE_EQ(r->lengthKm, route::roundedKm(std::round(expectedKm * 1000)));
    EXPECT_EQ(r->polyline, route::encodePolyline(*points));
    ASSERT_EQ(r->path.size(), 3u);
    EXPECT_DOUBLE_EQ(r->path[1].lat, 47.11);
    EXPECT_DOUBLE_EQ(r->path[2].lng, 11.21);
    EXPECT_DOUBLE_EQ(r->start.lat, 47.1);
    EXPECT_DOUBLE_EQ(r->end.lng, 11.21);

    // Route points are used when there is no track; with both present, as above, the track wins.
    const auto routeOnly = route::parseGpx(R"(<gpx><rte><rtept lat="1" lon="2"/><rtept lat="1.5" lon="2"/></rte></gpx>)");
    ASSERT_TRUE(routeOnly);
    EXPECT_EQ(routeOnly->size(), 2u) << "a file with a route and no track";
}

TEST(MapsRoute, UnreadableGpxSaysWhy) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Points are numbered from 1, and a bad point is reported before the count is judged, so a
    // lone bad point gives its own message. Latitude 91 is out of range even though it is a
    // number. A tag cut off by the end of the text is no point at all, hence the message about too
    // few.
    const Case cases[] = {
        {"hello", "not a GPX file"},
        {"<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>", "the file has no track of two or more points"},
        {"<gpx><trk><trkpt lat=\"1\" lon=\"east\"/></trk></gpx>", "point 1 has no valid lat and lon"},
        {"<gpx><trk><trkpt lat=\"91\" lon=\"2\"/></trk></gpx>", "point 1 has no valid lat and lon"},
        {"<gpx><trk><trkpt lat=\"1\"/></trk></gpx>", "point 1 has no valid lat and lon"},
        {"<gpx><trk><trkpt lat=\"1\" lon=\"2", "the file has no track of two or more points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(route::parseGpx(c.text, &error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
