// The route model: route data, lengths, the slope profile, progress, position and heading, the map
// requests, polylines and GPX tracks.

#include "route/Route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/NumberText.h"
#include "plugins/tools.h"
#include "route/Path.h"

namespace {

using route::Location;

// A route of three path points with location members named as a native layer may name them.
std::string routeText(const char* lat = "lat", const char* lng = "lng", const char* distance = "4235") {
    // Each name is quoted and given its colon here, and loc writes the latitude member before the
    // longitude member, the order by which the reader tells the two apart.
    const std::string la = std::string("\"") + lat + "\":", ln = std::string("\"") + lng + "\":";
    auto loc = [&](const char* a, const char* b) { return "{" + la + a + "," + ln + b + "}"; };
    // The distance goes in without quotes, so a caller that passes quotes turns the number into a
    // string. Other tests edit this text at its first match: "47.1" is first found in
    // start_location and "47.11" in the middle path point, so reordering the members here would
    // move their edits.
    return std::string(R"({"routes":[{"legs":[{"start_location":)") + loc("47.1", "11.2") +
           R"(,"end_location":)" + loc("47.12", "11.2") + R"(,"distance":{"value":)" + distance +
           R"(}}],"overview_path":[)" + loc("47.1", "11.2") + "," + loc("47.11", "11.2") + "," +
           loc("47.12", "11.2") + R"(],"overview_polyline":"abc"}]})";
}

// In the second and third pair the latitude's name sorts after the longitude's ("k" after "D",
// "zLat" after "aLng"). A reader that walked the members by sorted name, as nlohmann::json's
// default object keeps them, would swap the coordinates, so the order in the text has to decide.
TEST(MapsRoute, ReadsRouteDataThroughTheStartLocationsMemberNames) {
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
    // The new name has the same 13 characters, so the text stays valid JSON and merely lacks the
    // member.
    noPath.replace(noPath.find("overview_path"), 13, "overview_xxxx");
    std::string stringLat = routeText();
    // "47.11" matches the middle path point alone, as the other latitudes are 47.1 and 47.12. The
    // text still decodes, but this location now holds a string where a number belongs.
    stringLat.replace(stringLat.find("47.11"), 5, "\"47\"");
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
        // The table gives only the beginning of a decode error, because that message goes on with
        // a position, so the comparison stops at the length of the expected text.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
    std::string error;
    // Positions count from 1: brace, quote, a, quote, colon and blank are the first six
    // characters, which makes x the seventh.
    route::parseRoute("{\"a\": x}", &error);
    EXPECT_EQ(error.substr(0, 20), "Decode failed at 7: ") << "the position of the bad token: " << error;
}

// The hard case is 1005 m. The double nearest to 1.005 lies slightly below it, so multiplying by
// 100 and rounding would give 1.00; the result has to be 1.01. The sample step is a hundredth of
// the length, in kilometres.
TEST(MapsRoute, LengthAndSampleStep) {
    EXPECT_DOUBLE_EQ(route::roundedKm(4235), 4.24) << "4.235 rounds half up";
    EXPECT_DOUBLE_EQ(route::roundedKm(4234), 4.23);
    EXPECT_DOUBLE_EQ(route::roundedKm(1005), 1.01);
    EXPECT_DOUBLE_EQ(route::sampleStep(4.24), 0.0424);
}

// Slopes are whole degrees, not percent: 10 m up over 42.4 m is atan(0.236), or 13.27 degrees.
// Rounding goes towards minus infinity, so the same climb gives 13 and the same fall -14, and even
// 1 cm down over a kilometre counts as -1. There is one slope between each two neighbouring
// heights, hence 99 from 100 and none from a single height.
TEST(MapsRoute, SlopeProfile) {
    EXPECT_EQ(route::slopeProfile({100, 110}, 0.0424), std::vector<int>{13});
    EXPECT_EQ(route::slopeProfile({110, 100}, 0.0424), std::vector<int>{-14}) << "a fall rounds down";
    EXPECT_EQ(route::slopeProfile({100, 100, 99.99}, 1), (std::vector<int>{0, -1}));
    EXPECT_TRUE(route::slopeProfile({100}, 1).empty());
    std::vector<double> hundred(100, 5);
    EXPECT_EQ(route::slopeProfile(hundred, 1).size(), 99u);
}

// The level is the profile entry at progress divided by step, rounded down: 0.025 / 0.01 is 2.5,
// so entry 2 with its -2. Progress before the start or past the last entry gives level 0 and must
// not index outside the profile.
TEST(MapsRoute, LevelUnderTheProgress) {
    const std::vector<int> profile{3, 5, -2};
    struct Case {
        double progress;
        int level;
    };
    const Case cases[] = {{0, 3}, {0.0099, 3}, {0.01, 5}, {0.025, -2}, {0.03, 0}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(route::levelAt(profile, c.progress, 0.01), c.level);
    }
    EXPECT_EQ(route::levelAt({}, 0.5, 1), 0) << "no elevation reply: level 0";
}

// The second argument is the dashboard's unit: with 1 the number is already in kilometres, with 2
// it is in miles of 1.609344 km. Progress is converted without rounding, while the shown length is
// cut to two decimals: 4.24 / 1.609344 is 2.6346, shown as 2.63.
TEST(MapsRoute, ProgressAndShownLengthInTheDashboardsUnit) {
    EXPECT_DOUBLE_EQ(route::progressKm(1.00, 2), 1.609344);
    EXPECT_DOUBLE_EQ(route::progressKm(1.25, 1), 1.25);
    EXPECT_DOUBLE_EQ(route::shownLength(4.24, 2), 2.63);
    EXPECT_DOUBLE_EQ(route::shownLength(4.24, 1), 4.24);
}

// A progress exactly on a border belongs to the segment that ends there, so 1 gives segment 0 with
// fraction 1. At 1.5 the first segment and the empty one are used up, and the remaining 0.5 of 2
// km gives segment 2 with fraction 0.25. The path is 3 km long, so 3 is still on it and 3.01 has
// no position.
TEST(MapsRoute, RoadIndexAlongThePath) {
    const std::vector<double> segments{1, 0, 2};
    struct Case {
        double progress;
        std::optional<std::size_t> index;
        double fraction;
    };
    const Case cases[] = {
        {0, 0, 0}, {0.25, 0, 0.25}, {1, 0, 1}, {1.5, 2, 0.25}, {3, 2, 1}, {3.01, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        const auto at = route::getRoadIndex(segments, c.progress);
        ASSERT_EQ(at.has_value(), c.index.has_value());
        // Both sides agree by now that there is no position, and at must not be dereferenced
        // without one.
        if (!at) continue;
        EXPECT_EQ(at->index, *c.index);
        EXPECT_DOUBLE_EQ(at->fraction, c.fraction);
    }
    EXPECT_FALSE(route::getRoadIndex({}, 0)) << "no path: no position";
    const auto zero = route::getRoadIndex({0, 1}, 0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->index, 0u);
    EXPECT_EQ(zero->fraction, 0) << "a zero-length segment gives fraction 0, not a division by zero";
}

// The angle is taken from plain degree differences, with longitude not shortened for the latitude.
// In the last case 0.02 west and 0.01 south give 180 + atan(2) = 243.4, so 243; scaling the
// longitude by the cosine of 47 degrees would give about 234.
TEST(MapsRoute, HeadingAndRiderSequence) {
    const Location o{47, 11};
    struct Case {
        Location to;
        int heading;
        const char* sequence;
    };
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
    // The diagonals belong to none of the side or down ranges, which leave out their end values:
    // 134 is right and 136 is down, but 135 between them is up. The same holds at 45, 225 and 315.
    for (int border : {45, 135, 225, 315, 0, 359}) EXPECT_STREQ(route::riderSequence(border), "up") << border;
    EXPECT_STREQ(route::riderSequence(134), "right");
    EXPECT_STREQ(route::riderSequence(136), "down");
    EXPECT_STREQ(route::riderSequence(314), "left");
}

// The addresses are compared whole, so the order of the parameters and the escapes count. The
// elevation path has even its dots and commas escaped, while the picture addresses keep the commas
// in coordinates and escape the bar and the tilde. The overview names no centre or zoom, as the
// path itself determines the view; the map picture needs both.
TEST(MapsRoute, RequestAddresses) {
    const Location a{47.1, 11.2}, b{47.12, 11.25};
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

// Each point after the first is stored as its difference from the one before, in units of 1e-5
// degree: the second latitude is 40.7 - 38.5 = 2.2, written as 220000. A decoder must therefore
// add up the steps, and the third point comes out right only if the first two did.
TEST(MapsRoute, PolylineRoundTrip) {
    const std::vector<Location> points{{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}};
    EXPECT_EQ(route::encodePolyline(points), "_p~iF~ps|U_ulLnnqC_mqNvxq`@");
    const auto back = route::decodePolyline("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    EXPECT_DOUBLE_EQ((*back)[2].lat, 43.252);
    EXPECT_DOUBLE_EQ((*back)[2].lng, -126.453);
    EXPECT_FALSE(route::decodePolyline("_p~iF")) << "a latitude without its longitude";
    // The alphabet starts at the question mark, code 63, so a character with code 1 can't be part
    // of a number.
    EXPECT_FALSE(route::decodePolyline("_p~iF~ps|U\x01")) << "a character outside the alphabet";
}

// The length a file gives, from a haversine sum of its points written out here, not the app's.
double haversineSumKm(const std::vector<Location>& points) {
    double km = 0;
    // Comparing i + 1 with the size, instead of i with size() - 1, keeps an empty list from
    // wrapping the unsigned size round; no points or one point give 0 km.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double r = M_PI / 180, a = points[i].lat * r, b = points[i + 1].lat * r;
        const double dLat = b - a, dLng = (points[i + 1].lng - points[i].lng) * r;
        const double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(a) * std::cos(b) * std::sin(dLng / 2) * std::sin(dLng / 2);
        // The radius has to be the 6378 km of the app's own sphere, or the lengths compared with
        // this sum would drift apart.
        km += 6378 * 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
    }
    return km;
}

// The tag lets the same points be written as track points or as route points. Height and time are
// there as content that the reader has to step over.
std::string trkpts(const std::vector<Location>& points, const char* tag = "trkpt", const char* eol = "\n") {
    std::string out;
    for (const auto& p : points)
        out += std::string("<") + tag + " lat=\"" + engine::numText(p.lat) + "\" lon=\"" + engine::numText(p.lng) +
               "\"><ele>600</ele><time>2026-05-01T10:00:00Z</time></" + tag + ">" + eol;
    return out;
}

// The rules for what is ridden: tracks win over routes even when the routes come first, waypoints
// are left out, empty tracks are skipped, and the parts are joined in file order. The gap between
// two parts counts as ridden, because the expected length is summed over the joined points.
TEST(MapsRoute, GpxFilesAsOthersMakeThem) {
    const std::vector<Location> a{{47.1, 11.2}, {47.11, 11.2}}, b{{47.11, 11.21}, {47.12, 11.22}}, one{{47.13, 11.22}};
    auto join = [](std::vector<std::vector<Location>> parts) {
        std::vector<Location> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Dividing a whole number by a power of ten gives the double nearest to that decimal, the same
    // one that reading the decimal text gives, so the points can be compared closely after the
    // trip through the file.
    std::vector<Location> huge;
    // Five and six decimals, as loggers write them, so the text holds each point exactly.
    for (int i = 0; i < 100'000; ++i) huge.push_back({(4'700'000 + i) / 1e5, (11e6 + std::round(std::sin(i / 500.0) * 1e4)) / 1e6});
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n" R"(<gpx version="1.1" creator="x" xmlns="http://www.topografix.com/GPX/1/1">)";
    std::string crlf = head + "\r\n<trk><trkseg>\r\n" + trkpts(a, "trkpt", "\r\n") + "</trkseg></trk>\r\n</gpx>\r\n";
    // These points are self-closing tags without children, and one latitude has a leading plus,
    // which strtod accepts but std::from_chars does not. Both must still read as the points of a.
    std::string noEle = "<gpx><trk><trkseg><trkpt lat=\"47.1\" lon=\"11.2\"/><trkpt lat=\"+47.11\" lon=\"11.2\"/></trkseg></trk></gpx>";
    struct Case {
        const char* name;
        std::string gpx;
        std::vector<Location> points;
    };
    const Case cases[] = {
        {"several tracks", head + "<trk><trkseg>" + trkpts(a) + "</trkseg></trk><trk><trkseg>" + trkpts(b) + "</trkseg></trk></gpx>",
         join({a, b})},
        {"several segments", head + "<trk><trkseg>" + trkpts(a) + "</trkseg><trkseg>" + trkpts(b) + "</trkseg><trkseg>" + trkpts(one) +
                                 "</trkseg></trk></gpx>",
         join({a, b, one})},
        {"an empty first track", head + "<trk><name>ACTIVE LOG</name></trk><trk><trkseg></trkseg></trk><trk><trkseg>" + trkpts(b) +
                                     "</trkseg></trk></gpx>",
         b},
        {"route points only", head + "<wpt lat=\"1\" lon=\"1\"/><rte><name>r</name>" + trkpts(a, "rtept") + "</rte><rte>" +
                                  trkpts(b, "rtept") + "</rte></gpx>",
         join({a, b})},
        {"tracks before routes", head + "<rte>" + trkpts(one, "rtept") + trkpts(a, "rtept") + "</rte><trk><trkseg>" + trkpts(b) +
                                     "</trkseg></trk></gpx>",
         b},
        {"points in a comment and CDATA", head + "<!-- <trkpt lat=\"1\" lon=\"1\"/> --><trk><desc><![CDATA[<trkpt lat=\"2\" lon=\"2\"/>]]></desc><trkseg>" +
                                              trkpts(a) + "</trkseg></trk></gpx>",
         a},
        {"a byte order mark", "\xEF\xBB\xBF" + head + "<trk><trkseg>" + trkpts(a) + "</trkseg></trk></gpx>", a},
        {"CRLF line ends", crlf, a},
        {"no elevation, a plus sign", noEle, a},
        {"a huge track", head + "<trk><trkseg>" + trkpts(huge) + "</trkseg></trk></gpx>", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto points = route::parseGpx(c.gpx, &error);
        ASSERT_TRUE(points) << error;
        // The counts must agree before the loop indexes both lists. The checks in the loop are
        // ASSERTs as well, so a wrong point in the huge track ends the test instead of reporting
        // up to 100,000 failures.
        ASSERT_EQ(points->size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            ASSERT_DOUBLE_EQ((*points)[i].lat, c.points[i].lat) << i;
            ASSERT_DOUBLE_EQ((*points)[i].lng, c.points[i].lng) << i;
        }
        const auto r = route::parseRoute(route::routeJson(*points), &error);
        ASSERT_TRUE(r) << error;
        // The length passes through whole metres before it is rounded to two decimals, so the
        // expected value takes the same two steps: for a, 1.1132 km becomes 1113 m and then 1.11
        // km.
        EXPECT_DOUBLE_EQ(r->lengthKm, route::roundedKm(std::round(haversineSumKm(c.points) * 1000)))
            << "the ride is as long as the file's points: " << haversineSumKm(c.points) << " km";
        EXPECT_EQ(r->path.size(), c.points.size()) << "the ride keeps every point";
    }
}

TEST(MapsRoute, GpxFilesThatCannotBeRiddenSaySo) {
    std::string many = "<gpx><trk><trkseg>";
    // The loop runs up to and including kMaxPoints and so writes one point too many. The points
    // are all the same, which keeps the track's length at 0 and leaves the count as the reason for
    // refusal.
    for (std::size_t i = 0; i <= route::kMaxPoints; ++i) many += "<trkpt lat=\"1\" lon=\"2\"/>";
    many += "</trkseg></trk></gpx>";
    // The blanks alone fill the limit, and the two tags put the text 11 bytes over it.
    std::string big = "<gpx>" + std::string(route::kMaxGpxBytes, ' ') + "</gpx>";
    using P = route::GpxProblem;
    struct Case {
        const char* name;
        std::string text;
        P problem;
        const char* error;
    };
    // Points are numbered from 1 in the messages. A tag cut off before its end isn't taken for a
    // bad point but for no point at all, so that file has too few. In the long track each leg
    // joins opposite points of the globe, about 20,037 km, so the four legs make some 80,000 km.
    const Case cases[] = {
        {"not GPX", "hello", P::notGpx, "not a GPX file"},
        {"one point", "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>", P::tooFewPoints,
         "the file has no track or route of two or more points"},
        {"waypoints only", "<gpx><wpt lat=\"1\" lon=\"2\"/><wpt lat=\"1.1\" lon=\"2\"/></gpx>", P::waypointsOnly,
         "the file has waypoints only, no track or route to ride"},
        {"a word for a longitude", "<gpx><trk><trkpt lat=\"1\" lon=\"east\"/></trk></gpx>", P::badPoint,
         "point 1 has no valid lat and lon"},
        {"two signs", "<gpx><trk><trkpt lat=\"0\" lon=\"0\"/><trkpt lat=\"+-5\" lon=\"2\"/></trk></gpx>", P::badPoint,
         "point 2 has no valid lat and lon"},
        {"off the globe", "<gpx><trk><trkpt lat=\"91\" lon=\"2\"/></trk></gpx>", P::badPoint, "point 1 has no valid lat and lon"},
        {"no longitude", "<gpx><trk><trkpt lat=\"1\"/></trk></gpx>", P::badPoint, "point 1 has no valid lat and lon"},
        {"cut short", "<gpx><trk><trkpt lat=\"1\" lon=\"2", P::tooFewPoints, "the file has no track or route of two or more points"},
        {"too many points", many, P::tooLarge, "the file has more than 200000 points"},
        {"round the world and back", "<gpx><trk><trkpt lat=\"60\" lon=\"0\"/><trkpt lat=\"-60\" lon=\"180\"/><trkpt lat=\"60\" lon=\"0\"/>"
                                     "<trkpt lat=\"-60\" lon=\"180\"/><trkpt lat=\"60\" lon=\"0\"/></trk></gpx>",
         P::tooLong, "the track is longer than 40000 km"},
        {"too large", big, P::tooLarge, "the file is larger than 64 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        P problem = P::none;
        EXPECT_FALSE(route::parseGpx(c.text, &error, &problem));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(problem, c.problem);
    }
    EXPECT_STREQ(route::gpxProblemKey(P::waypointsOnly), "gpxwaypointsonly");
    EXPECT_STREQ(route::gpxProblemKey(P::badPoint), "gpxunreadable");
}

TEST(MapsRoute, RouteDataNoRouteCanHoldIsRefused) {
    // The edit hits the first match only. The searched text must occur, as replace throws
    // std::out_of_range when find returns npos.
    auto with = [](const char* from, const char* to) {
        std::string t = routeText();
        t.replace(t.find(from), std::strlen(from), to);
        return t;
    };
    std::string manyPoints = route::routeJson(std::vector<Location>(route::kMaxPoints + 1, Location{47, 11}));
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // 1e308 is a valid finite number, so decoding accepts it and the range check has to refuse it.
    // The oversized text is nothing but blanks, yet the error names its size and not a failed
    // decode: the size is checked first.
    const Case cases[] = {
        {"a latitude of 1e308", with("47.1", "1e308"), "Route data has a location off the globe: start_location"},
        {"a path point past the pole", with("47.11", "-90.5"), "Route data has a location off the globe: overview_path"},
        {"a negative length", routeText("lat", "lng", "-5000"), "Route data has a distance no road has: -5000 m"},
        {"a length beyond the Earth", routeText("lat", "lng", "1e12"), "Route data has a distance no road has: 1000000000000 m"},
        {"too many path points", manyPoints, "Route data of 200001 path points is refused: at most 200000 are ridden"},
        {"too large", std::string(route::kMaxRouteBytes + 1, ' '), "Route data of 16777217 bytes is refused: at most 16777216 are read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(route::parseRoute(c.text, &error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(route::parseRoute(routeText("lat", "lng", "0"))) << "a route of no length is still a route";
    // Exactly kMaxPoints is still accepted, so the route data of that many points also has to stay
    // within kMaxRouteBytes. The limits depend on each other here.
    EXPECT_TRUE(route::parseRoute(route::routeJson(std::vector<Location>(route::kMaxPoints, Location{47, 11}))))
        << "the largest route a GPX file gives";
}

// The plain difference from 179.99 to -179.99 is -359.98 degrees, which would point west; a full
// turn added makes it 0.02 eastwards. Three quarters of that lands on 180.005, which is brought
// back to -179.995. The unwrapped path does the opposite and keeps 180.01, so that neighbouring
// points stay close together.
TEST(MapsRoute, AcrossTheAntimeridianTheShortWayRound) {
    const Location west{-16.5, 179.99}, east{-16.5, -179.99};
    EXPECT_EQ(route::heading(west, east, 0.5), 90) << "eastwards over the date line";
    EXPECT_EQ(route::heading(east, west, 0.5), 270);
    const Location mid = route::pointAt({west, east}, {0, 0.5});
    EXPECT_NEAR(std::abs(mid.lng), 180, 1e-9) << "halfway is on the antimeridian, not at Greenwich";
    const Location quarter = route::pointAt({west, east}, {0, 0.25});
    EXPECT_NEAR(quarter.lng, 179.995, 1e-9);
    const Location three = route::pointAt({west, east}, {0, 0.75});
    EXPECT_NEAR(three.lng, -179.995, 1e-9) << "back within -180..180";
    const auto flat = route::unwrapped({west, east, {-16.6, 179.98}});
    EXPECT_NEAR(flat[1].lng, 180.01, 1e-9) << "the drawn path runs on without a jump";
    EXPECT_NEAR(flat[2].lng, 179.98, 1e-9);
}

TEST(MapsRoute, ElevationsAlongThePathWithTheKey) {
    const Location a{47.1, 11.2}, b{47.12, 11.25};
    route::Route leg;
    leg.start = a;
    leg.end = b;
    leg.path = {a, b};
    // A path of two points is sent as two plain coordinates; longer paths go as an encoded
    // polyline, as the loop below does.
    EXPECT_EQ(route::elevationUrl("http://m", leg), route::elevationUrl("http://m", a, b))
        << "a route of one straight leg asks exactly as before";
    EXPECT_EQ(route::elevationUrl("http://m", leg, "K1"),
              "http://m/maps/api/elevation/json?path=47%2E1%2C11%2E2%7C47%2E12%2C11%2E25&samples=100&sensor=false&key=K1");
    route::Route loop = leg;
    // Start and end are still those of leg, so the expected address shows that the path decides
    // what is sampled. The loop's own ends lie only about 8 m apart.
    loop.path = {a, {47.11, 11.3}, {47.09, 11.25}, {47.1, 11.2001}};
    EXPECT_EQ(route::elevationUrl("http://m", loop),
              "http://m/maps/api/elevation/json?path=" + tools::urlEncode("enc:" + route::encodePolyline(loop.path)).value() +
                  "&samples=100&sensor=false")
        << "a loop is sampled along its road, not on the few metres from start to end";
    // A polyline needs at least one character for each coordinate, so these 40,000 points would
    // take 80,000 or more if they were sent as they are. The address has to carry fewer points,
    // and the key must still stand whole at its end.
    std::vector<Location> long_;
    for (int i = 0; i < 40'000; ++i) long_.push_back({47 + i * 5e-5, 11 + std::sin(i / 40.0) * 0.002});
    loop.path = long_;
    const std::string url = route::elevationUrl("http://m", loop, "KEY");
    EXPECT_LT(url.size(), route::kMaxUrl) << "within the services' limit";
    EXPECT_EQ(url.substr(url.size() - 8), "&key=KEY");
}

}  // namespace
