// The path on the map pictures: a long track's every picture address within the services' limit,
// and the drawn line still within a pixel of every point the picture shows.

#include "route/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "plugins/tools.h"
#include "route/Route.h"

namespace {

using route::Location;
using route::Pixel;

// A day's ride logged every few metres: bends, switchbacks and a GPS logger's jitter.
std::vector<Location> longTrack(std::size_t n) {
    std::mt19937 rng(7);
    std::normal_distribution<double> jitter(0, 2e-5);
    std::vector<Location> out;
    double lat = 46.8, lng = 10.9, dir = 0.3;
    for (std::size_t i = 0; i < n; ++i) {
        dir += std::sin(static_cast<double>(i) / 300.0) * 0.02 + ((i / 2000) % 2 ? 0.004 : -0.003);
        lat += std::cos(dir) * 5e-5;
        lng += std::sin(dir) * 7e-5;
        out.push_back({lat + jitter(rng), lng + jitter(rng)});
    }
    return out;
}

// The "enc:" polyline of a picture address.
std::vector<Location> drawn(const std::string& url) {
    const auto at = url.find("enc:");
    const auto end = url.find("&key=");
    const std::string encoded = url.substr(at + 4, end - at - 4);
    std::string plain;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            plain += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            plain += encoded[i];
        }
    }
    return route::decodePolyline(plain).value_or(std::vector<Location>{});
}

double distance(Pixel p, Pixel a, Pixel b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// How far the farthest of the points lies from the drawn line, in pixels at zoom.
double offLine(const std::vector<Location>& points, const std::vector<Location>& line, double zoom) {
    std::vector<Pixel> px;
    for (const auto& p : line) px.push_back(route::worldPixel(p, zoom));
    double worst = 0;
    for (const auto& p : points) {
        const Pixel q = route::worldPixel(p, zoom);
        double best = 1e18;
        for (std::size_t i = 0; i + 1 < px.size() && best > 0.01; ++i) best = std::min(best, distance(q, px[i], px[i + 1]));
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(MapsPath, EveryPictureOfALongTrackFitsTheLimitAndDrawsEveryPoint) {
    const auto points = longTrack(40'000);
    const auto ride = route::parseRoute(route::routeJson(points));
    ASSERT_TRUE(ride);
    ASSERT_GT(route::overviewUrl("http://127.0.0.1:8781", ride->polyline, "K").size(), 100'000u)
        << "the track's own polyline is far past the limit";
    const route::PicturePath pictures(*ride);
    const std::string key(39, 'k');

    const std::string overview = pictures.overviewUrl("http://127.0.0.1:8781", key);
    EXPECT_LT(overview.size(), route::kMaxUrl);
    const auto whole = drawn(overview);
    // The picture's pixels are at least this coarse: the path's bounds fill 568 x 280.
    const double zoom = route::fillingZoom(points, 568, 280);
    const double worst = offLine(points, whole, zoom);
    EXPECT_LE(worst, 1) << "the overview draws every point within a pixel, with " << whole.size() << " points";

    // Map pictures along the ride, each around the rider at zoom 16.
    for (std::size_t k = 0; k + 1 < points.size(); k += 1999) {
        SCOPED_TRACE(k);
        const std::string url = pictures.mapUrl("http://127.0.0.1:8781", {k, 0.5}, key);
        EXPECT_LT(url.size(), route::kMaxUrl);
        const auto line = drawn(url);
        const Location here = route::pointAt(points, {k, 0.5});
        EXPECT_NE(url.find("center=" + tools::numText(here.lat) + "," + tools::numText(here.lng)), std::string::npos);
        const Pixel c = route::worldPixel(here, 16);
        std::vector<Location> inView;
        for (const auto& p : points) {
            const Pixel q = route::worldPixel(p, 16);
            if (std::abs(q.x - c.x) <= 284 && std::abs(q.y - c.y) <= 140) inView.push_back(p);
        }
        EXPECT_GT(inView.size(), 50u);
        EXPECT_LE(offLine(inView, line, 16), 1) << "every point in the picture lies within a pixel of the drawn line";
    }
}

TEST(MapsPath, ShortRoutesKeepTheirOwnPolyline) {
    const std::vector<Location> points{{47, 11}, {47.0045, 11}, {47.0045, 11.0132}};
    auto ride = route::parseRoute(route::routeJson(points));
    ASSERT_TRUE(ride);
    const route::PicturePath pictures(*ride);
    EXPECT_EQ(pictures.overviewUrl("http://m", "K"), route::overviewUrl("http://m", ride->polyline, "K"));
    EXPECT_EQ(pictures.mapUrl("http://m", {1, 0.5}, "K"),
              route::mapUrl("http://m", route::pointAt(points, {1, 0.5}), ride->polyline, "K"));
}

TEST(MapsPath, SimplifyingLeavesOutOnlyWhatAPixelHides) {
    // A straight line with points on it and one bend.
    std::vector<Location> line;
    for (int i = 0; i <= 100; ++i) line.push_back({47 + i * 1e-4, 11});
    line.push_back({47.01, 11.01});
    const auto kept = route::simplified(line, 16, 0.5);
    ASSERT_EQ(kept.size(), 3u) << "the ends and the bend";
    EXPECT_DOUBLE_EQ(kept[1].lat, 47.01);
    // Out of view, a stretch needs no points; in view it keeps its shape.
    const Pixel far = route::worldPixel({10, 10}, 16);
    const route::View away{far.x, far.y, far.x + 10, far.y + 10};
    EXPECT_EQ(route::simplified(longTrack(2000), 16, 0.5, away).size(), 2u);
}

TEST(MapsPath, TheAntimeridianIsCrossedTheShortWay) {
    const std::vector<Location> points{{-16.5, 179.98}, {-16.5, 179.995}, {-16.5, -179.99}, {-16.51, -179.97}};
    auto ride = route::parseRoute(route::routeJson(points));
    ASSERT_TRUE(ride);
    const route::PicturePath pictures(*ride);
    const auto line = drawn(pictures.overviewUrl("http://m", "K"));
    ASSERT_GE(line.size(), 2u);
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        EXPECT_LT(std::abs(line[i + 1].lng - line[i].lng), 0.1) << "no segment runs round the world";
    const Location here = pictures.at({1, 0.5});
    EXPECT_NEAR(here.lng, -179.9975, 1e-9);
    const Location past = pictures.at({2, 0.5});
    EXPECT_NEAR(past.lng, -179.98, 1e-9) << "within -180..180 again";
}

}  // namespace
