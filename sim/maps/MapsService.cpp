/*
 * Answers map web requests with computed terrain heights and drawn pictures. handle() splits the
 * target into path and query, notes the request under the mutex, and then builds the reply from
 * the query alone with the lock released. The elevation reply, the map's ground and the street
 * view's hills take their heights from the same elevation(), so they agree with each other. The
 * parsers return absent for malformed text, which the reply methods turn into a 400. workOf()
 * reads the same target to estimate its cost, without drawing or counting.
 */
#include "maps/MapsService.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>

#include "cloud/CloudServer.h"
#include "maps/Canvas.h"
#include "route/Path.h"
#include "route/Route.h"

namespace sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxSide = 640;  // the largest picture side the services accept, before the scale
// A path is drawn until it has looked at this many times the picture's pixels: a legal request
// with a long, thick path costs a bounded time, not minutes. The app's own paths need a fraction.
constexpr std::size_t kPathWorkPerPixel = 16;

MapsReply bad(std::string why) {
    return {400, "text/plain", std::move(why) + "\n"};
}

// Takes the text only if all of it is one finite number: "12km", "inf", an empty string and a
// leading space or plus sign all give absent.
std::optional<double> number(std::string_view s) {
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> whole(std::string_view s) {
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Checking the end refuses "2.5", where parsing stops at the point; a value too large for int
    // sets ec.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<route::Location> location(std::string_view s) {
    const auto comma = s.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // The split is at the first comma, so a second one lands in the longitude text and makes
    // number() fail.
    const auto lat = number(s.substr(0, comma)), lng = number(s.substr(comma + 1));
    if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180) return std::nullopt;
    return route::Location{*lat, *lng};
}

// The pieces are views into s, which must outlive them. Empty pieces are kept: "a||b" gives three
// and an empty text gives one, so the result is never empty.
std::vector<std::string_view> pieces(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    for (;;) {
        const auto next = s.find(sep, at);
        out.push_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) return out;
        at = next + 1;
    }
}

std::optional<std::string> param(std::string_view query, std::string_view name) {
    return formValue(query, name);
}

// "WxH" within the services' limits.
bool size(std::string_view query, int& w, int& h) {
    const auto s = param(query, "size");
    if (!s) return false;
    const auto x = s->find('x');
    if (x == std::string::npos) return false;
    // "640x480" splits into 640 and 480; in "640x480x2" the second part is "480x2", which whole()
    // refuses. w and h are written only once both sides have passed.
    const auto a = whole(std::string_view(*s).substr(0, x)), b = whole(std::string_view(*s).substr(x + 1));
    if (!a || !b || *a < 1 || *b < 1 || *a > kMaxSide || *b > kMaxSide) return false;
    w = *a;
    h = *b;
    return true;
}

// A missing scale, or one other than exactly "2", counts as 1.
int scaleOf(std::string_view query) {
    const auto s = param(query, "scale");
    return s && *s == "2" ? 2 : 1;
}

// Keeps the other pieces in their order: "a=1&key=x&b=2" becomes "a=1&b=2".
std::string withoutKey(std::string_view query) {
    std::string out;
    for (const auto piece : pieces(query, '&')) {
        if (piece.substr(0, 4) == "key=" || piece == "key") continue;
        if (!out.empty()) out += '&';
        out += piece;
    }
    return out;
}

// Web Mercator: world pixels at a zoom.
struct Projection {
    double zoom;
    // The world is 256 pixels wide at zoom 0 and doubles with each zoom step; there longitude -180
    // is at 0 and longitude 0 at 128.
    double worldX(double lng) const { return (lng + 180) / 360 * 256 * std::exp2(zoom); }
    double worldY(double lat) const {
        // Without the clamp a pole would give a sine of 1 or -1, and the logarithm below would
        // have no finite value. World y grows southwards, with the equator at 128 at zoom 0.
        const double s = std::sin(std::clamp(lat, -85.0, 85.0) * kPi / 180);
        return (0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi)) * 256 * std::exp2(zoom);
    }
    double lng(double x) const { return x / (256 * std::exp2(zoom)) * 360 - 180; }
    double lat(double y) const {
        // The inverse of worldY. A row beyond the world's edge still gives a usable latitude,
        // because atan cannot pass 90 degrees.
        const double n = kPi - 2 * kPi * y / (256 * std::exp2(zoom));
        return std::atan(std::sinh(n)) * 180 / kPi;
    }
};

// A fixed scramble of two cell numbers: equal cells always give equal values, while neighbours
// look unrelated. The arithmetic is unsigned, so overflow wraps by definition.
std::uint32_t hash(long long x, long long y) {
    auto h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^
             static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL;
    // Only the low 32 bits are returned, so the shifts bring the high bits down into them.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

Rgb mix(Rgb a, Rgb b, double t) {
    // With t held to 0..1 each channel stays between its two ends and the cast cannot wrap.
    // Halfway from 40 to 200 is 120; going down works too, since y - x is a signed int.
    t = std::clamp(t, 0.0, 1.0);
    auto m = [t](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x + (y - x) * t); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Rgb shade(Rgb c, double f) {
    // The clamp stops a bright channel from wrapping round: 200 * 1.5 is 300 and becomes 255.
    auto s = [f](std::uint8_t x) { return static_cast<std::uint8_t>(std::clamp(x * f, 0.0, 255.0)); };
    return {s(c.r), s(c.g), s(c.b)};
}

// Satellite-like ground: meadows low, forest and rock higher, shaded by the slope, with fields.
Rgb groundColour(double lat, double lng, double worldX, double worldY, double metresPerPixel) {
    const double e = MapsService::elevation(lat, lng);
    // The rise in metres over 0.0005 degrees eastwards, about 56 m at the equator.
    const double dx = MapsService::elevation(lat, lng + 0.0005) - e;
    // 250 m gives 0, 450 m gives 0.5 and 650 m gives 1; the two blends below meet at 0.5 in the
    // same colour, so no edge shows there.
    const double t = (e - 250) / 400;
    Rgb c =
        t < 0.5 ? mix({96, 128, 70}, {48, 88, 52}, t * 2) : mix({48, 88, 52}, {128, 116, 100}, (t - 0.5) * 2);
    // World pixels times metres per pixel is a distance, so each cell is a field about 60 m wide
    // at whatever zoom is drawn.
    const auto cell = hash(static_cast<long long>(worldX * metresPerPixel / 60),
                           static_cast<long long>(worldY * metresPerPixel / 60));
    // The remainder is 0 to 24, so a field's brightness factor lies between 0.88 and 1.12.
    c = shade(c, 0.88 + (cell % 25) / 100.0);
    // Ground rising to the east is darkened and ground falling to the east is brightened: a rise
    // of 3 m gives a factor of 0.75.
    return shade(c, 1 - dx / 12);
}

// Knows two names and the form 0xRRGGBB; other text, "red" included, gives red rather than an
// error.
Rgb pathColour(std::string_view name) {
    if (name == "blue") return {40, 90, 230};
    if (name == "green") return {40, 180, 70};
    if (name.size() == 8 && name.substr(0, 2) == "0x") {
        unsigned v = 0;
        std::from_chars(name.data() + 2, name.data() + 8, v, 16);
        // The casts keep the low eight bits of each shift: 0x2080FF becomes 32, 128, 255.
        return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                static_cast<std::uint8_t>(v)};
    }
    return {230, 40, 40};
}

struct PathSpec {
    double weight = 5;
    Rgb colour{230, 40, 40};
    std::vector<route::Location> points;
};

// "weight:3|color:red|enc:..." or "weight:3|lat,lng|lat,lng"; absent when a piece makes no sense.
std::optional<PathSpec> pathSpec(std::string_view text) {
    PathSpec p;
    // An encoded polyline may itself hold "|", so it runs to the end of the text.
    const auto enc = text.find("enc:");
    // "enc:" counts only at the start of a piece, that is at the start of the text or right after
    // a "|".
    if (enc != std::string_view::npos && (enc == 0 || text[enc - 1] == '|')) {
        const auto points = route::decodePolyline(text.substr(enc + 4));
        if (!points) return std::nullopt;
        p.points = *points;
        // "weight:3|color:red|enc:..." leaves "weight:3|color:red|" for the loop, whose empty last
        // piece is skipped.
        text = text.substr(0, enc);
    }
    for (const auto piece : pieces(text, '|')) {
        if (piece.substr(0, 7) == "weight:") {
            const auto w = number(piece.substr(7));
            // The weight is in pixels before the picture's scale, from 0 to 40 inclusive.
            if (!w || *w < 0 || *w > 40) return std::nullopt;
            p.weight = *w;
        } else if (piece.substr(0, 6) == "color:") {
            p.colour = pathColour(piece.substr(6));
        } else if (const auto at = location(piece)) {
            p.points.push_back(*at);
        } else if (!piece.empty()) {
            // An unknown style word also ends here, so it refuses the whole path instead of being
            // ignored.
            return std::nullopt;
        }
    }
    return p;
}

// (x, y) is the tip, the point being marked. The head's centre is 17 * s above it with radius 8 *
// s, so the pin stands 25 * s pixels tall and is wide enough to hide the triangle's upper corners.
void drawPin(Canvas& c, double x, double y, double s) {
    c.fillPolygon({{x - 6 * s, y - 14 * s}, {x + 6 * s, y - 14 * s}, {x, y}}, {200, 30, 30});
    c.fillCircle(x, y - 17 * s, 8 * s, {200, 30, 30});
    c.fillCircle(x, y - 17 * s, 3 * s, {90, 10, 10});
}

}  // namespace

double MapsService::elevation(double lat, double lng) {
    // Working in kilometres, with longitude shrunk by the cosine, gives the waves their length on
    // the ground and not in degrees.
    const double y = lat * 111.2, x = lng * 111.2 * std::cos(lat * kPi / 180);  // km
    // The three waves add at most 110 + 35 + 10 = 155 either way, so heights stay between 265 and
    // 575 m.
    return 420 + 110 * std::sin(x / 1.3 + 0.5) * std::cos(y / 1.7) + 35 * std::sin(x / 0.45 + y / 0.6) +
           10 * std::cos(x / 0.17 - y / 0.23);
}

namespace {

// Gives the slot in asked_, or -1 for an unknown name, which callers must check before indexing. A
// new endpoint also needs a larger array, a term in total() and its path in handle().
int endpointIndex(std::string_view endpoint) {
    return endpoint == "elevation" ? 0 : endpoint == "staticmap" ? 1 : endpoint == "streetview" ? 2 : -1;
}

}  // namespace

std::size_t MapsService::count(std::string_view endpoint) const {
    const int i = endpointIndex(endpoint);
    std::lock_guard lock(mutex_);
    return i < 0 ? 0 : asked_[i].count;
}

std::size_t MapsService::total() const {
    std::lock_guard lock(mutex_);
    return asked_[0].count + asked_[1].count + asked_[2].count;
}

std::string MapsService::lastQuery(std::string_view endpoint) const {
    const int i = endpointIndex(endpoint);
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, because a request on another thread may replace the string.
    return i < 0 ? std::string() : asked_[i].lastQuery;
}

std::size_t MapsService::workOf(std::string_view target) {
    const auto q = target.find('?');
    // Without a "?" q is npos, and substr then takes the whole target as the path.
    const std::string_view path = target.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
    int w = 0, h = 0;
    // size() runs only for the two picture paths, and past this test it has filled w and h.
    if ((path != "/maps/api/staticmap" && path != "/maps/api/streetview") || !size(query, w, h))
        return query.size();  // an elevation request or one refused at once
    // The scale applies to both sides, hence its square: 640x640 at scale 2 is 1,638,400 pixels.
    const auto pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                        static_cast<std::size_t>(scaleOf(query) * scaleOf(query));
    // The path's share: at most its drawing budget, and it grows with the path's length in the URL.
    const std::size_t pathWork = std::min(kPathWorkPerPixel * pixels, query.size() * 64);
    // For a 100x100 picture and a query of 500 characters this is 10,000 + min(160,000, 32,000) =
    // 42,000.
    return pixels + pathWork;
}

MapsReply MapsService::handle(std::string_view target) {
    const auto q = target.find('?');
    const std::string_view path = target.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
    const char* endpoint = path == "/maps/api/elevation/json" ? "elevation"
                           : path == "/maps/api/staticmap"    ? "staticmap"
                           : path == "/maps/api/streetview"   ? "streetview"
                                                              : nullptr;
    // An unknown path leaves before the counting, so total() covers the three endpoints only.
    if (!endpoint) return {404, "text/plain", "not found\n"};
    {
        // The string is built before the lock is taken, so the lock covers just the count and a
        // move.
        std::string kept = withoutKey(query);
        std::lock_guard lock(mutex_);
        Asked& a = asked_[endpointIndex(endpoint)];
        // Counted before the query is checked, so requests answered with 400 are included.
        ++a.count;
        a.lastQuery = std::move(kept);
    }
    if (path == "/maps/api/elevation/json") return elevationReply(query);
    if (path == "/maps/api/staticmap") return staticMap(query);
    return streetView(query);
}

MapsReply MapsService::elevationReply(std::string_view query) {
    std::vector<route::Location> points;
    const auto pathText = param(query, "path");
    const auto locationsText = param(query, "locations");
    // A path wins when both parameters are present.
    const auto& text = pathText ? pathText : locationsText;
    if (!text) return bad("path or locations required");
    if (text->rfind("enc:", 0) == 0) {
        auto decoded = route::decodePolyline(std::string_view(*text).substr(4));
        if (!decoded) return bad("bad encoded polyline");
        points = std::move(*decoded);
    } else {
        for (const auto piece : pieces(*text, '|')) {
            const auto at = location(piece);
            // An empty piece is refused here, so "1,2|" is an error, unlike in a static map's
            // path.
            if (!at) return bad("bad location");
            points.push_back(*at);
        }
    }
    std::vector<route::Location> at;
    if (pathText) {
        const auto samples = whole(param(query, "samples").value_or(""));
        // Two samples are the least because the spacing divides by samples - 1, and two points are
        // the least so that lengths has an entry to index.
        if (points.size() < 2 || !samples || *samples < 2 || *samples > 512)
            return bad("bad path or samples");
        // Evenly along the path by distance on the ground, across the antimeridian the short way.
        std::vector<double> lengths;
        double total = 0;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            lengths.push_back(route::haversineKm(points[i], points[i + 1]));
            total += lengths.back();
        }
        // k and before only move forward, since the wanted distance grows with s, so the path is
        // walked once for all samples.
        std::size_t k = 0;
        double before = 0;  // the path's length up to point k
        for (int s = 0; s < *samples; ++s) {
            // With legs of 1 and 3 km and 5 samples the wanted distances are 0, 1, 2, 3 and 4 km.
            // The third one, 2 km, passes the first leg, so k is 1, before is 1 and f is (2 - 1) /
            // 3.
            const double want = total * s / (*samples - 1);
            while (k + 1 < lengths.size() && want > before + lengths[k]) before += lengths[k++];
            // A repeated point makes a leg of length 0, which must not be divided by. The clamp
            // takes up rounding at the path's end.
            const double f = lengths[k] > 0 ? std::clamp((want - before) / lengths[k], 0.0, 1.0) : 0;
            at.push_back(route::pointAt(points, {k, f}));
        }
    } else {
        at = points;
    }
    nlohmann::json results = nlohmann::json::array();
    for (const auto& p : at) {
        // Heights are rounded to the millimetre.
        results.push_back({{"elevation", std::round(elevation(p.lat, p.lng) * 1000) / 1000},
                           {"location", {{"lat", p.lat}, {"lng", p.lng}}},
                           {"resolution", 9.5}});
    }
    return {200, "application/json", nlohmann::json{{"results", results}, {"status", "OK"}}.dump()};
}

// Checks every parameter before making the canvas, so a refused request costs no drawing. Then
// paints from back to front: ground, path, pin.
MapsReply MapsService::staticMap(std::string_view query) {
    int w = 0, h = 0;
    if (!size(query, w, h)) return bad("size WxH up to 640 required");
    const int scale = scaleOf(query);
    std::optional<PathSpec> path;
    if (const auto p = param(query, "path")) {
        path = pathSpec(*p);
        if (!path) return bad("bad path");
        // Done before the bounds are taken, so the fitted box and the drawn lines use the same
        // longitudes.
        path->points = route::unwrapped(path->points);
    }
    std::optional<route::Location> center;
    if (const auto c = param(query, "center")) {
        center = location(*c);
        if (!center) return bad("bad center");
    }
    // The 16 lasts only when a centre is given without a zoom; without either, the search below
    // sets the zoom from the path.
    double zoom = 16;
    if (const auto z = param(query, "zoom")) {
        const auto v = whole(*z);
        if (!v || *v < 0 || *v > 21) return bad("bad zoom");
        zoom = *v;
    }
    if (!center) {
        if (!path || path->points.empty()) return bad("center or path required");
        double south = 90, north = -90, west = 180, east = -180;
        for (const auto& p : path->points) {
            south = std::min(south, p.lat);
            north = std::max(north, p.lat);
            west = std::min(west, p.lng);
            east = std::max(east, p.lng);
        }
        center = route::Location{(south + north) / 2, (west + east) / 2};
        // The largest zoom at which the path fits with a margin.
        if (!param(query, "zoom")) {
            // Each step down halves the path's span. A path 400 pixels wide at zoom 14 in a
            // picture 300 wide has a limit of 255, so it fits at 13 with 200. If nothing fits the
            // loop ends at 1. It measures against the unscaled w and h, because the scale is added
            // to the zoom later.
            for (zoom = 18; zoom > 1; --zoom) {
                const Projection pr{zoom};
                if (pr.worldX(east) - pr.worldX(west) < w * 0.85 &&
                    pr.worldY(south) - pr.worldY(north) < h * 0.85)
                    break;
            }
        }
    }
    // Scale 2 adds one zoom step, so the picture shows the same area with twice the pixels each
    // way.
    const Projection pr{zoom + std::log2(scale)};
    const int pw = w * scale, ph = h * scale;
    const double cx = pr.worldX(center->lng), cy = pr.worldY(center->lat);
    // The picture's top left corner in world pixels; subtracting it turns a world position into a
    // picture position.
    const double left = cx - pw / 2.0, top = cy - ph / 2.0;
    // Taken at the centre's latitude for the whole picture: at zoom 16 on the equator it is about
    // 2.39 m.
    const double metresPerPixel = 156543.03 * std::cos(center->lat * kPi / 180) / std::exp2(pr.zoom);
    Canvas canvas(pw, ph);
    // The ground in blocks of four pixels: the terrain varies slowly and this keeps refreshes cheap.
    constexpr int kBlock = 4;
    for (int y = 0; y < ph; y += kBlock) {
        for (int x = 0; x < pw; x += kBlock) {
            // The colour is sampled at the block's middle. When a side is not a multiple of 4 the
            // last block reaches past the picture's edge, as 128..131 does for a width of 130.
            const double wx = left + x + kBlock / 2.0, wy = top + y + kBlock / 2.0;
            canvas.fillRect(x, y, kBlock, kBlock,
                            groundColour(pr.lat(wy), pr.lng(wx), wx, wy, metresPerPixel));
        }
    }
    if (path) {
        const std::size_t budget =
            kPathWorkPerPixel * static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph);
        std::size_t work = 0;
        // The path may run on the world's copy east or west of the centre (across the antimeridian).
        const double world = 256 * std::exp2(pr.zoom);
        for (const double shift : {-world, 0.0, world}) {
            // The budget is shared by all three copies and checked before each segment, so the
            // last segment drawn may exceed it. Writing i + 1 avoids subtracting from a size of 0
            // when the path has no points.
            for (std::size_t i = 0; i + 1 < path->points.size() && work < budget; ++i) {
                const auto a = path->points[i], b = path->points[i + 1];
                work += canvas.line(pr.worldX(a.lng) + shift - left, pr.worldY(a.lat) - top,
                                    pr.worldX(b.lng) + shift - left, pr.worldY(b.lat) - top,
                                    path->weight * scale, path->colour);
            }
        }
    }
    // Asks the query again, because center is also filled when it was worked out from the path,
    // and that case gets no pin.
    if (param(query, "center")) drawPin(canvas, pw / 2.0, ph / 2.0, scale);
    return {200, "image/png", canvas.png()};
}

MapsReply MapsService::streetView(std::string_view query) {
    int w = 0, h = 0;
    if (!size(query, w, h)) return bad("size WxH up to 640 required");
    const auto at = location(param(query, "location").value_or(""));
    if (!at) return bad("location lat,lng required");
    // The heading needs no range, since it is used only through sines and cosines: 370 looks the
    // same way as 10.
    const auto headingV = number(param(query, "heading").value_or("0"));
    const auto fovV = number(param(query, "fov").value_or("90"));
    const auto pitchV = number(param(query, "pitch").value_or("0"));
    if (!headingV || !fovV || !pitchV || *fovV < 10 || *fovV > 120 || std::abs(*pitchV) > 90)
        return bad("bad heading, fov or pitch");
    const int scale = scaleOf(query);
    const int pw = w * scale, ph = h * scale;
    const double heading = *headingV, fov = *fovV;
    // The eye's distance from the picture in pixels, chosen so that the width spans the field of
    // view: 640 pixels at 90 degrees give 320.
    const double focal = pw / 2.0 / std::tan(fov / 2 * kPi / 180);
    // Looking up moves the horizon down: 10 degrees with a focal length of 320 lowers it by about
    // 56 pixels.
    const double horizon = ph / 2.0 + std::tan(*pitchV * kPi / 180) * focal;
    Canvas canvas(pw, ph);
    for (int y = 0; y < ph; ++y) {
        // The max keeps the divisor positive when the horizon is at or above the top edge, where
        // no sky is painted.
        const Rgb sky = mix({90, 140, 210}, {200, 220, 240}, y / std::max(1.0, horizon));
        canvas.fillRect(0, y, pw, 1, y < horizon ? sky : Rgb{84, 120, 64});
    }
    // Hills on the horizon: the highest angle of the terrain seen in each column's direction.
    const double eyeM = MapsService::elevation(at->lat, at->lng) + 1.6;
    for (int x = 0; x < pw; ++x) {
        // The middle column looks along the heading; with a 90 degree view the left edge looks 45
        // degrees to the left of it.
        const double dir = (heading + std::atan((x - pw / 2.0) / focal) * 180 / kPi) * kPi / 180;
        double best = -0.2;
        for (double km : {0.3, 0.6, 1.0, 1.6, 2.5, 4.0}) {
            const double lat = at->lat + km * std::cos(dir) / 111.2;
            const double lng = at->lng + km * std::sin(dir) / (111.2 * std::cos(at->lat * kPi / 180));
            // Rise over distance: ground 60 m above the eye at 1 km is 0.06, which lifts the ridge
            // about 19 pixels at a focal length of 320.
            best = std::max(best, (MapsService::elevation(lat, lng) - eyeM) / (km * 1000));
        }
        // If all the sampled ground is below the eye, best is negative, the ridge falls at or
        // under the horizon and at most one row is painted.
        const int ridge = static_cast<int>(horizon - best * focal);
        for (int y = std::max(0, ridge); y < std::min(ph, static_cast<int>(horizon) + 1); ++y)
            canvas.set(x, y, mix({60, 96, 60}, {84, 120, 64}, (y - ridge) / std::max(1.0, horizon - ridge)));
    }
    // The road ahead, vanishing at the horizon, with its centre line.
    const double vx = pw / 2.0;
    canvas.fillPolygon({{vx - pw * 0.01, horizon},
                        {vx + pw * 0.01, horizon},
                        {pw * 0.85, double(ph)},
                        {pw * 0.15, double(ph)}},
                       {96, 96, 100});
    // Squaring bunches the dashes towards the horizon. With the horizon at 240 in a picture 480
    // high, the nearest dash has t from 0.81 to about 0.90 and runs from row 434 to 457.
    for (int i = 0; i < 8; ++i) {
        const double t0 = std::pow((i + 0.2) / 8, 2), t1 = std::pow((i + 0.6) / 8, 2);
        const double y0 = horizon + (ph - horizon) * t0, y1 = horizon + (ph - horizon) * t1;
        canvas.line(vx, y0, vx, y1, std::max(1.0, pw * 0.012 * t1), {235, 235, 220});
    }
    // A compass: the red needle points north, so it turns against the heading.
    // Low on the right, where the app's readouts leave the picture free.
    const double r = pw * 0.05, ccx = pw * 0.72, ccy = ph * 0.8;
    canvas.fillCircle(ccx, ccy, r, {30, 34, 40});
    // Facing east, heading 90, the sine is -1 and the needle points left, where north then lies.
    const double a = -heading * kPi / 180;
    canvas.line(ccx, ccy, ccx + std::sin(a) * r * 0.85, ccy - std::cos(a) * r * 0.85, std::max(2.0, r * 0.18),
                {230, 50, 40});
    canvas.line(ccx, ccy, ccx - std::sin(a) * r * 0.85, ccy + std::cos(a) * r * 0.85, std::max(2.0, r * 0.18),
                {230, 230, 230});
    return {200, "image/png", canvas.png()};
}

}  // namespace sim
