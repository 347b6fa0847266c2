// Map pictures' paths: unwrapped longitudes, Web Mercator pixels, and a Douglas-Peucker
// simplification that only counts what the picture can show.

#include "route/Path.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace route {

namespace {

constexpr int kWidth = 568, kHeight = 280;  // the pictures' asked size
constexpr double kMapZoom = 16;
constexpr double kLineMargin = 4;  // the drawn line's half weight and a pixel, past the picture's edge
// Half a pixel, so the line stays within a pixel once its points are rounded to five decimals.
constexpr double kTolerance = 0.5;

// The length s takes in a URL, without building it: ASCII letters, digits and spaces count 1,
// other bytes 3 as in "%5F". So "a_b c" counts 7.
std::size_t urlEncodedSize(std::string_view s) {
    std::size_t n = 0;
    for (const char ch : s) {
        // isalnum is undefined for negative values, which a plain char may hold.
        const auto c = static_cast<unsigned char>(ch);
        n += (std::isalnum(c) && c < 0x80) || c == ' ' ? 1 : 3;
    }
    return n;
}

double distanceToSegment(Pixel p, Pixel a, Pixel b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // t is the nearest place along the segment, held between its ends. For a segment from (0,0) to
    // (10,0), the point (13,4) gets t = 1 and distance 5. When both ends coincide, t = 0 measures
    // to that point.
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Liang-Barsky: whether any part of the segment lies in the view.
bool crosses(const View& v, Pixel a, Pixel b) {
    // t0 to t1 is the part of the segment still inside, narrowed by one edge at a time. In a view
    // from 0 to 10, a line from (-10,5) to (10,5) enters at 0.5 and stays inside to 1.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x - v.left, v.right - a.x, a.y - v.top, v.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: dividing would fail, and the segment is wholly on one side of it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    return true;
}

std::string lineAt(const std::vector<Location>& points, double zoom, double tolerance,
                   const std::optional<View>& view) {
    return encodePolyline(simplified(points, zoom, tolerance, view));
}

}  // namespace

// Each longitude is built on the one before it in the output, so values may run past 180 and the
// line stays in one piece.
std::vector<Location> unwrapped(const std::vector<Location>& path) {
    std::vector<Location> out;
    out.reserve(path.size());
    for (const auto& p : path)
        out.push_back(out.empty() ? p : Location{p.lat, out.back().lng + lngDelta(out.back().lng, p.lng)});
    return out;
}

Pixel worldPixel(Location at, double zoom) {
    const double world = 256 * std::exp2(zoom);
    // At the poles the logarithm below has no finite value, hence the clamp to 85 degrees.
    // Longitude is not wrapped, so unwrapped points beyond 180 land beyond the world's right edge.
    const double s = std::sin(std::clamp(at.lat, -85.0, 85.0) * std::numbers::pi / 180);
    return {(at.lng + 180) / 360 * world,
            (0.5 - std::log((1 + s) / (1 - s)) / (4 * std::numbers::pi)) * world};
}

std::vector<Location> simplified(const std::vector<Location>& path, double zoom, double tolerance,
                                 const std::optional<View>& view) {
    if (path.size() < 3) return path;
    std::vector<Pixel> px;
    px.reserve(path.size());
    for (const auto& p : path) px.push_back(worldPixel(p, zoom));
    std::vector<char> keep(path.size(), 0);
    keep.front() = keep.back() = 1;
    // Stretches still to be examined, as index pairs. An explicit stack keeps long paths from
    // recursing deeply, and its order does not affect the result, since keep is indexed by point.
    std::vector<std::pair<std::size_t, std::size_t>> todo{{0, path.size() - 1}};
    while (!todo.empty()) {
        const auto [i, j] = todo.back();
        todo.pop_back();
        if (j <= i + 1) continue;
        // A stretch that stays out of the picture, and whose chord does too, needs none of its points.
        bool seen = !view || crosses(*view, px[i], px[j]);
        // Below any distance, so the first inner point always replaces at.
        double worst = -1;
        std::size_t at = i;
        for (std::size_t k = i + 1; k < j; ++k) {
            // seen can be false only when a view was given, so reading *view is valid here.
            if (!seen && crosses(*view, px[k - 1], px[k])) seen = true;
            const double d = distanceToSegment(px[k], px[i], px[j]);
            if (d > worst) {
                worst = d;
                at = k;
            }
        }
        // The loop ends before j, so the last piece of the stretch is tested here.
        if (!seen && !crosses(*view, px[j - 1], px[j])) continue;
        if (worst <= tolerance) continue;
        keep[at] = 1;
        todo.push_back({i, at});
        todo.push_back({at, j});
    }
    std::vector<Location> out;
    for (std::size_t k = 0; k < path.size(); ++k)
        if (keep[k]) out.push_back(path[k]);
    return out;
}

std::string fittedLine(const std::vector<Location>& path, double zoom, const std::optional<View>& view,
                       std::size_t budget) {
    // Each doubling halves the detail; past the largest, only the ends are left.
    for (double tolerance = kTolerance; tolerance < 1e9; tolerance *= 2) {
        // Each try starts from the full path, so errors do not build up from one tolerance to the
        // next.
        std::string line = lineAt(path, zoom, tolerance, view);
        if (urlEncodedSize(line) <= budget) return line;
    }
    return path.empty() ? std::string() : encodePolyline({path.front(), path.back()});
}

double fillingZoom(const std::vector<Location>& path, int width, int height) {
    if (path.empty()) return kMapZoom;
    double west = path.front().lng, east = west, south = path.front().lat, north = south;
    for (const auto& p : path) {
        west = std::min(west, p.lng);
        east = std::max(east, p.lng);
        south = std::min(south, p.lat);
        north = std::max(north, p.lat);
    }
    // Measured at zoom 0, where the world is 256 pixels wide. Each zoom step doubles that, so the
    // fitting zoom is log2 of wanted over measured: 568 over 1 gives about 9.1. The smaller of the
    // two zooms fits both ways.
    const Pixel a = worldPixel({north, west}, 0), b = worldPixel({south, east}, 0);
    const double w = b.x - a.x, h = b.y - a.y;
    // Also the answer for a single position, which has no width or height.
    double zoom = 21;  // the services' closest
    if (w > 0) zoom = std::min(zoom, std::log2(width / w));
    if (h > 0) zoom = std::min(zoom, std::log2(height / h));
    return zoom;
}

PicturePath::PicturePath(const Route& r) {
    // The route's own points are preferred; the polyline is decoded only without them and within
    // kMaxUrl. A failed decode leaves no points.
    if (!r.path.empty()) {
        points_ = unwrapped(r.path);
    } else if (r.polyline.size() <= kMaxUrl) {
        points_ = unwrapped(decodePolyline(r.polyline).value_or(std::vector<Location>{}));
    }
    // A polyline that jumps across the antimeridian would be drawn round the world.
    const bool jumps = std::adjacent_find(r.path.begin(), r.path.end(), [](Location a, Location b) {
                           return std::abs(b.lng - a.lng) > 180;
                       }) != r.path.end();
    // given_ is sent unchanged when it fits; left empty, it makes both URL methods draw from
    // points_.
    if (r.polyline.size() <= kMaxUrl && !jumps) given_ = r.polyline;
}

std::string PicturePath::overviewUrl(std::string_view base, std::string_view key) const {
    std::string url = route::overviewUrl(base, given_, key);
    if (!given_.empty() && url.size() < kMaxUrl) return url;
    const std::size_t rest = route::overviewUrl(base, "", key).size();
    // What the URL leaves for the line while staying below kMaxUrl. If that were 2000 and the rest
    // 300, the line could take 1699. The inner min keeps the unsigned subtraction from wrapping,
    // giving 0 when nothing is left.
    const std::size_t budget = kMaxUrl - 1 - std::min(kMaxUrl - 1, rest);
    return route::overviewUrl(
        base, fittedLine(points_, fillingZoom(points_, kWidth, kHeight), std::nullopt, budget), key);
}

Location PicturePath::at(RoadIndex at) const {
    Location here = pointAt(points_, at);
    // Back from the unwrapped frame to -180 to 180: 190 becomes -170.
    here.lng = std::remainder(here.lng, 360.0);
    return here;
}

std::string PicturePath::mapUrl(std::string_view base, RoadIndex at, std::string_view key) const {
    const Location here = this->at(at);
    std::string url = route::mapUrl(base, here, given_, key);
    if (!given_.empty() && url.size() < kMaxUrl) return url;
    const std::size_t rest = route::mapUrl(base, here, "", key).size();
    const std::size_t budget = kMaxUrl - 1 - std::min(kMaxUrl - 1, rest);
    // The picture around the position, in the unwrapped frame of the drawn points.
    const Pixel c = worldPixel(pointAt(points_, at), kMapZoom);
    const View view{c.x - kWidth / 2.0 - kLineMargin, c.y - kHeight / 2.0 - kLineMargin,
                    c.x + kWidth / 2.0 + kLineMargin, c.y + kHeight / 2.0 + kLineMargin};
    return route::mapUrl(base, here, fittedLine(points_, kMapZoom, view, budget), key);
}

}  // namespace route
