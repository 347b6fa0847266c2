// The map services' stand-in: elevations along the asked path, pictures of the asked size, refusals
// of requests that make no sense, no keys kept, and the same answers over loopback HTTP.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "maps/MapsServer.h"
#include "maps/MapsService.h"
#include "route/Route.h"

namespace {

struct PngSize {
    int width = 0, height = 0;
};

// The needed part of a PNG is its first 24 bytes: 8 of signature, 4 of chunk length, the name IHDR
// at 12, the width at 16 and the height at 20. Anything shorter or different gives no size.
std::optional<PngSize> pngSize(const std::string& body) {
    if (body.size() < 24 || body.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || body.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    auto u32 = [&](std::size_t at) {
        // The numbers are big-endian, and each byte has to become unsigned before it is shifted. A
        // width of 1200 ends in the bytes 04 B0; where char is signed, B0 would be -80 and its
        // sign bits would spoil the sum.
        return (static_cast<unsigned char>(body[at]) << 24) | (static_cast<unsigned char>(body[at + 1]) << 16) |
               (static_cast<unsigned char>(body[at + 2]) << 8) | static_cast<unsigned char>(body[at + 3]);
    };
    return PngSize{static_cast<int>(u32(16)), static_cast<int>(u32(20))};
}

// The service is called directly with a path and query, without a host or a socket. The 100
// samples include both ends, so there are 99 steps between them and sample 50 lies 50/99 of the
// way along, at latitude 47.1101.
TEST(MapsStandIn, ElevationsAlongTheStraightLine) {
    sim::MapsService maps;
    const route::Location a{47.1, 11.2}, b{47.12, 11.25};
    const std::string url = route::elevationUrl("", a, b);
    const auto r = maps.handle(url);
    ASSERT_EQ(r.status, 200) << r.body;
    const auto heights = route::parseElevations(r.body);
    ASSERT_TRUE(heights);
    ASSERT_EQ(heights->size(), 100u);
    EXPECT_NEAR(heights->front(), sim::MapsService::elevation(a.lat, a.lng), 1e-3);
    EXPECT_NEAR(heights->back(), sim::MapsService::elevation(b.lat, b.lng), 1e-3);
    const auto mid = nlohmann::json::parse(r.body)["results"][50]["location"];
    EXPECT_NEAR(mid["lat"].get<double>(), 47.1 + 0.02 * 50 / 99, 1e-9) << "samples lie evenly on the line";
    EXPECT_EQ(maps.handle(url).body, r.body) << "the terrain is deterministic";
    // Hills a rider feels: a few degrees, not cliffs.
    const auto slopes = route::slopeProfile(*heights, route::sampleStep(4.24));
    const auto [lo, hi] = std::minmax_element(slopes.begin(), slopes.end());
    EXPECT_LT(*hi - *lo, 30);
    EXPECT_GT(*hi - *lo, 2);
}

// The picture's pixels are the asked size times the scale: the overview asks for 568x280 at scale
// 2 and gets 1136x560, the map picture asks for the same size at scale 1, and the street view's
// 600x400 doubles to 1200x800.
TEST(MapsStandIn, PicturesAreDrawnAtTheAskedSize) {
    sim::MapsService maps;
    const auto poly = route::encodePolyline({{47.1, 11.2}, {47.11, 11.21}, {47.12, 11.2}});
    struct Case {
        std::string url;
        PngSize size;
    };
    const Case cases[] = {
        {route::overviewUrl("", poly, "KEY"), {1136, 560}},
        {route::mapUrl("", {47.105, 11.205}, poly, "KEY"), {568, 280}},
        {route::streetUrl("", {47.105, 11.205}, 45, "KEY"), {1200, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto r = maps.handle(c.url);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.contentType, "image/png");
        const auto size = pngSize(r.body);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.size.width);
        EXPECT_EQ(size->height, c.size.height);
    }
    EXPECT_NE(maps.handle(route::streetUrl("", {47.105, 11.205}, 45, "")).body,
              maps.handle(route::streetUrl("", {47.105, 11.205}, 200, "")).body)
        << "the view turns with the heading";
    // The table asks for two static maps and one street view; the two headings compared above
    // bring the street views to three.
    EXPECT_EQ(maps.count("staticmap"), 2u);
    EXPECT_EQ(maps.count("streetview"), 3u);
    for (const char* endpoint : {"staticmap", "streetview"})
        EXPECT_EQ(maps.lastQuery(endpoint).find("KEY"), std::string::npos) << "keys are never kept";
}

TEST(MapsStandIn, ElevationsAlongAnEncodedPathAcrossTheAntimeridian) {
    sim::MapsService maps;
    // A loop: its heights come from the road, not from the metres between start and end.
    route::Route loop;
    // The four sides are nearly equal, each about 1.9 km, so five samples fall close to the
    // corners and the small difference stays within the 1e-4 tolerance. The ends are about 8 m
    // apart, too near to each other for a straight line between them to show 20 m of hills.
    loop.path = {{47.26, 11.34}, {47.272, 11.358}, {47.26, 11.376}, {47.248, 11.358}, {47.26, 11.3401}};
    loop.start = loop.path.front();
    loop.end = loop.path.back();
    const auto heights = route::parseElevations(maps.handle(route::elevationUrl("", loop)).body);
    ASSERT_TRUE(heights);
    ASSERT_EQ(heights->size(), 100u);
    const std::string five = "/maps/api/elevation/json?path=enc%3A" + route::encodePolyline(loop.path) + "&samples=5";
    const auto corner = nlohmann::json::parse(maps.handle(five).body)["results"][1]["location"];
    EXPECT_NEAR(corner["lat"].get<double>(), 47.272, 1e-4) << "a quarter of the way round is the first corner";
    EXPECT_NEAR(corner["lng"].get<double>(), 11.358, 1e-4);
    const auto [lo, hi] = std::minmax_element(heights->begin(), heights->end());
    EXPECT_GT(*hi - *lo, 20) << "the loop has its hills";

    // The middle one of three samples is the halfway point. A plain mean of 179.99 and -179.99
    // would be 0, on the other side of the world. The absolute value is compared because 180 and
    // -180 are the same meridian.
    const std::string across = "/maps/api/elevation/json?path=-16.5%2C179.99%7C-16.5%2C-179.99&samples=3";
    const auto mid = nlohmann::json::parse(maps.handle(across).body)["results"][1]["location"];
    EXPECT_NEAR(std::abs(mid["lng"].get<double>()), 180, 1e-9) << "halfway is on the antimeridian";
}

// Wherever a GPX file comes from, its ride climbs and descends.
TEST(MapsStandIn, HillsEverywhereOnEarth) {
    // The places are spread over both hemispheres and from near the equator to 78 degrees north,
    // as terrain that suits one region might be flat or too steep in another.
    const route::Location places[] = {{0.1, -78.5}, {-33.9, 18.4}, {64.1, -21.9}, {35.7, 139.7},
                                      {-45.0, 170.5}, {40.7, -74.0}, {78.2, 15.6}, {-16.5, 179.9}};
    for (const auto& at : places) {
        SCOPED_TRACE(at.lat);
        // 10 km eastwards, sampled as a ride of that length is.
        const route::Location to{at.lat, at.lng + 10 / (111.2 * std::cos(at.lat * M_PI / 180))};
        const auto heights = route::parseElevations(sim::MapsService().handle(route::elevationUrl("", at, to)).body);
        ASSERT_TRUE(heights);
        // Each step is 100 m of the 10 km. Slopes round down, so the two limits aren't mirror
        // images: 3 needs a climb of at least three full degrees, while -3 already stands for a
        // fall of just over two.
        const auto slopes = route::slopeProfile(*heights, route::sampleStep(10));
        const auto [lo, hi] = std::minmax_element(slopes.begin(), slopes.end());
        EXPECT_GE(*hi, 3) << "a climb";
        EXPECT_LE(*lo, -3) << "a descent";
        EXPECT_LT(*hi, 16) << "hills a rider can ride";
    }
}

// Requests are counted by endpoint and in total, but just the latest query of an endpoint can be
// read back. The key is removed together with the ampersand before it, so what remains is still a
// well-formed query.
TEST(MapsStandIn, CountsWhatWasAskedWithoutKeepingIt) {
    sim::MapsService maps;
    for (int i = 0; i < 1000; ++i) maps.handle(route::elevationUrl("", {47.1, 11.2}, {47.12, 11.25}, "SECRET"));
    maps.handle("/maps/api/streetview?size=10x10&location=1,2&key=SECRET");
    EXPECT_EQ(maps.count("elevation"), 1000u);
    EXPECT_EQ(maps.count("streetview"), 1u);
    EXPECT_EQ(maps.total(), 1001u);
    EXPECT_EQ(maps.lastQuery("streetview"), "size=10x10&location=1,2") << "the last query only, without its key";
}

TEST(MapsStandIn, RefusesRequestsThatMakeNoSense) {
    sim::MapsService maps;
    // The rows cover a path of one point, too many samples, words for coordinates, polyline
    // characters outside the alphabet, an oversized picture, a map with neither centre nor path, a
    // street view without a location and an impossible field of view. An unknown path is told
    // apart from these by 404.
    const std::pair<const char*, int> cases[] = {
        {"/maps/api/elevation/json?path=1%2C2&samples=100", 400},
        {"/maps/api/elevation/json?path=1%2C2%7C3%2C4&samples=100000", 400},
        {"/maps/api/elevation/json?path=north&samples=10", 400},
        {"/maps/api/elevation/json?path=enc%3A%01&samples=10", 400},
        {"/maps/api/staticmap?size=5000x5000&center=1,2", 400},
        {"/maps/api/staticmap?size=100x100", 400},
        {"/maps/api/staticmap?size=100x100&center=1,2&path=enc:%01", 400},
        {"/maps/api/streetview?size=100x100", 400},
        {"/maps/api/streetview?size=100x100&location=1,2&fov=500", 400},
        {"/other", 404},
    };
    for (const auto& [url, status] : cases) EXPECT_EQ(maps.handle(url).status, status) << url;
}

TEST(MapsStandIn, ServesOnLoopback) {
    sim::MapsServer server;
    // Port 0 lets the system pick a free port, so tests that run side by side don't compete for
    // one. The client has to use the port that start returns.
    const auto port = server.start(0);
    ASSERT_TRUE(port);
    httplib::Client client("127.0.0.1", *port);
    // The addresses are percent-encoded when they are built, so the client has to send them as
    // they stand.
    client.set_url_encode(false);
    const auto res = client.Get(route::elevationUrl("", {47.1, 11.2}, {47.12, 11.25}));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // A fresh service must give the same bytes as the one behind the server, which holds only
    // because replies depend on the request and not on earlier calls.
    EXPECT_EQ(res->body, sim::MapsService().handle(route::elevationUrl("", {47.1, 11.2}, {47.12, 11.25})).body);
    EXPECT_EQ(server.service().count("elevation"), 1u);
    // Pictures are the biggest replies, and binary.
    const std::string street = route::streetUrl("", {47.105, 11.205}, 45, "KEY");
    const auto picture = client.Get(street);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(picture->body, sim::MapsService().handle(street).body);
    server.stop();
}

}  // namespace
