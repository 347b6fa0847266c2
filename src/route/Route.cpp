// Route data, elevation profile, progress and position along the path.

#include "route/Route.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "engine/NumberText.h"
#include "plugins/tools.h"
#include "route/Path.h"

namespace route {

namespace {

using Json = nlohmann::ordered_json;  // keeps the members in the order of the text

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// The DOM parser, keeping the position and message of the first error instead of throwing.
class Reader : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    // The false turns off the parser's exceptions, so bad text ends the parse with a false result
    // and is reported through error.
    explicit Reader(Json& out) : json_sax_dom_parser(out, false) {}
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        // Only the first error is kept: a later call finds error filled and leaves its position
        // and message alone.
        if (error.empty()) error = "Decode failed at " + engine::intText(position) + ": " + ex.what();
        return json_sax_dom_parser::parse_error(position, token, ex);
    }
    std::string error;
};

// Runs the parser with Reader building the document in out. On failure the message goes to *error,
// which may be null when the caller has no use for it, as in parseElevations(); on success *error
// is left untouched.
std::optional<Json> readJson(std::string_view text, std::string* error) {
    Json out;
    Reader reader(out);
    const bool ok = Json::sax_parse(text, &reader);
    if (!ok || out.is_discarded()) {
        if (error) *error = reader.error.empty() ? "Decode failed at 0: unreadable" : reader.error;
        return std::nullopt;
    }
    return out;
}

// Gives null both for a value that is not an object and for a missing name, so callers test one
// pointer. The pointer leads into j and is good only while that document lives unchanged.
const Json* member(const Json& j, const char* name) {
    if (!j.is_object()) return nullptr;
    const auto it = j.find(name);
    return it == j.end() ? nullptr : &*it;
}

// Accepts null, so it can wrap member() directly: a missing list, a value that is not an array and
// an empty array all come out as null.
const Json* first(const Json* list) {
    return list && list->is_array() && !list->empty() ? &list->front() : nullptr;
}

// The two member names of a location, read once from start_location in parseRoute() and then used
// for each other location of the same text.
struct Names {
    std::string lat, lng;
};

// Both members are checked to be numbers before get<double>(), which throws on other types; whole
// numbers pass as well as decimals.
std::optional<Location> location(const Json* j, const Names& names) {
    if (!j || !j->is_object()) return std::nullopt;
    const Json* lat = member(*j, names.lat.c_str());
    const Json* lng = member(*j, names.lng.c_str());
    if (!lat || !lng || !lat->is_number() || !lng->is_number()) return std::nullopt;
    return Location{lat->get<double>(), lng->get<double>()};
}

// The limits themselves count as on the globe: the poles and both 180 and -180.
bool onTheGlobe(Location at) {
    return std::abs(at.lat) <= 90 && std::abs(at.lng) <= 180;
}

// Latitude first, separated by a comma, as the map addresses built below expect it.
std::string text(Location at) {
    return tools::numText(at.lat) + "," + tools::numText(at.lng);
}

// Text that cannot be encoded becomes an empty parameter, so the address is still built.
std::string encoded(std::string_view s) {
    return tools::urlEncode(std::string(s)).value_or("");
}

}  // namespace

// Checks run from the outside in and stop at the first failure, so *error names the first thing
// missing or out of bounds. The route is filled along the way but handed out only when every check
// has passed; a caller never sees half of one.
std::optional<Route> parseRoute(std::string_view json, std::string* error) {
    auto refuse = [&](std::string why) -> std::optional<Route> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // Tested on the raw text, before the parser builds a document that takes more memory than the
    // text itself.
    if (json.size() > kMaxRouteBytes)
        return refuse("Route data of " + engine::intText(static_cast<long long>(json.size())) +
                      " bytes is refused: at most " + engine::intText(kMaxRouteBytes) + " are read");
    const auto doc = readJson(json, error);
    if (!doc) return std::nullopt;
    auto lacks = [&](const char* what) { return refuse(std::string("Route data lacks ") + what); };
    auto offTheGlobe = [&](const char* what) {
        return refuse(std::string("Route data has a location off the globe: ") + what);
    };
    const Json* routeJ = first(member(*doc, "routes"));
    if (!routeJ) return lacks("routes");
    const Json* leg = first(member(*routeJ, "legs"));
    if (!leg) return lacks("legs");
    const Json* startJ = member(*leg, "start_location");
    // Two members are needed because their names are read through an iterator below; with fewer,
    // the step to the second would run past the end.
    if (!startJ || !startJ->is_object() || startJ->size() < 2) return lacks("start_location");
    auto it = startJ->begin();
    Names names;
    // The names go by position, which is why Json keeps the text's order. With {"k": 52.1, "B":
    // 4.3} the latitude is "k"; a container sorted by name would put "B" first and swap the two.
    names.lat = it.key();
    names.lng = (++it).key();

    Route r;
    const auto start = location(startJ, names);
    const auto end = location(member(*leg, "end_location"), names);
    if (!start) return lacks("start_location");
    if (!end) return lacks("end_location");
    if (!onTheGlobe(*start)) return offTheGlobe("start_location");
    if (!onTheGlobe(*end)) return offTheGlobe("end_location");
    r.start = *start;
    r.end = *end;
    const Json* distance = member(*leg, "distance");
    const Json* metres = distance ? member(*distance, "value") : nullptr;
    if (!metres || !metres->is_number()) return lacks("distance value");
    const double m = metres->get<double>();
    // Written as a negated range so that a value that compares false with everything is refused
    // too.
    if (!(m >= 0 && m <= kMaxRouteMetres))
        return refuse("Route data has a distance no road has: " + tools::numText(m) + " m");
    r.lengthKm = roundedKm(m);
    const Json* path = member(*routeJ, "overview_path");
    if (!path || !path->is_array()) return lacks("overview_path");
    // The count is checked before memory is reserved for it.
    if (path->size() > kMaxPoints)
        return refuse("Route data of " + engine::intText(static_cast<long long>(path->size())) +
                      " path points is refused: at most " + engine::intText(kMaxPoints) + " are ridden");
    r.path.reserve(path->size());
    for (const auto& point : *path) {
        const auto at = location(&point, names);
        if (!at) return lacks("overview_path location");
        if (!onTheGlobe(*at)) return offTheGlobe("overview_path");
        r.path.push_back(*at);
    }
    const Json* polyline = member(*routeJ, "overview_polyline");
    if (!polyline || !polyline->is_string()) return lacks("overview_polyline");
    r.polyline = polyline->get<std::string>();
    // Measured once here, for getRoadIndex() to walk. There is one entry fewer than there are
    // points, and none for a path of zero or one point.
    r.segmentKm = segmentLengths(r.path);
    return r;
}

// Halves go towards the larger number for negatives too: 0.125 gives 0.13 and -0.125 gives -0.12.
double round2(double v) {
    return std::floor(v * 100 + 0.5) / 100;
}

// From metres the hundredths are exact (4235 m is 423.5 tens of metres), so the half rounds up.
double roundedKm(double metres) {
    return std::floor(metres / 10 + 0.5) / 100;
}

// The squared sines make the longitude difference periodic, so no unwrapping is needed: from 179
// to -179 the difference of -358 degrees counts as 2.
double haversineKm(Location a, Location b) {
    const double dLat = radians(b.lat - a.lat), dLng = radians(b.lng - a.lng);
    const double h = std::pow(std::sin(dLat / 2), 2) +
                     std::cos(radians(a.lat)) * std::cos(radians(b.lat)) * std::pow(std::sin(dLng / 2), 2);
    return kEarthRadiusKm * 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

// The test is k + 1 < size() because size() - 1 would wrap to a huge number for an empty path.
std::vector<double> segmentLengths(const std::vector<Location>& path) {
    std::vector<double> out;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) out.push_back(haversineKm(path[k], path[k + 1]));
    return out;
}

// One entry without a numeric height makes the whole reply absent. Skipping it would shift the
// later heights, and their place in the list is what ties them to a distance.
std::optional<std::vector<double>> parseElevations(std::string_view json) {
    const auto doc = readJson(json, nullptr);
    if (!doc) return std::nullopt;
    const Json* results = member(*doc, "results");
    if (!results || !results->is_array() || results->empty()) return std::nullopt;
    std::vector<double> out;
    for (const auto& r : *results) {
        const Json* e = member(r, "elevation");
        if (!e || !e->is_number()) return std::nullopt;
        out.push_back(e->get<double>());
    }
    return out;
}

double sampleStep(double lengthKm) {
    return lengthKm / kSamples;
}

// The run is turned into metres to match the heights. With samples 0.1 km apart a rise of 5 m is
// 2.86 degrees and gives 2, while a fall of 5 m gives -3, since floor goes down on both sides of
// zero. Fewer than two heights give an empty profile.
std::vector<int> slopeProfile(const std::vector<double>& elevations, double stepKm) {
    std::vector<int> out;
    for (std::size_t i = 0; i + 1 < elevations.size(); ++i) {
        const double degrees =
            std::atan2(elevations[i + 1] - elevations[i], stepKm * 1000) * 180 / std::numbers::pi;
        out.push_back(static_cast<int>(std::floor(degrees)));
    }
    return out;
}

// At 0.25 km with a step of 0.1 the quotient 2.5 picks entry 2. The first test keeps out a
// division by zero and a negative index.
int levelAt(const std::vector<int>& profile, double progressKm, double stepKm) {
    if (stepKm <= 0 || progressKm < 0) return 0;
    const double entry = std::floor(progressKm / stepKm);
    // Compared as doubles before the cast, because converting a quotient too large for size_t, or
    // one that is not a number, is undefined.
    if (!(entry < static_cast<double>(profile.size()))) return 0;
    return profile[static_cast<std::size_t>(entry)];
}

double progressKm(double distance, int isMetric) {
    return isMetric == 1 ? distance : distance * kKmPerMile;
}

// The metric length passes through unrounded, as parseRoute() has already rounded it. In miles
// 16.09 km gives 9.998, shown as 10.
double shownLength(double lengthKm, int isMetric) {
    return isMetric == 1 ? lengthKm : round2(lengthKm / kKmPerMile);
}

// Adds up segments until the sum reaches the progress, then measures back from that segment's end.
// With segments of 1 and 2 km, progress 2 stops at index 1 with the sum 3, and 1 - (3 - 2) / 2
// gives 0.5. A progress exactly on a joint belongs to the earlier segment, with fraction 1.
std::optional<RoadIndex> getRoadIndex(const std::vector<double>& segmentKm, double progress) {
    double total = 0;
    for (std::size_t k = 0; k < segmentKm.size(); ++k) {
        total += segmentKm[k];
        if (progress <= total) {
            const double len = segmentKm[k];
            return RoadIndex{k, len > 0 ? 1 - (total - progress) / len : 0};
        }
    }
    return std::nullopt;
}

// An empty path gives latitude and longitude 0, and an index at or beyond the last point gives
// that last point, so b below always exists.
Location pointAt(const std::vector<Location>& path, RoadIndex at) {
    if (path.empty()) return {};
    if (at.index + 1 >= path.size()) return path.back();
    const Location a = path[at.index], b = path[at.index + 1];
    // Steps along the short way: three quarters from 179 to -179 is 179 + 2 * 0.75 = 180.5, which
    // the next step turns into -179.5.
    double lng = a.lng + lngDelta(a.lng, b.lng) * at.fraction;
    // Back within -180..180 only where the path itself was: unwrapped paths stay unwrapped.
    if (std::abs(a.lng) <= 180 && std::abs(b.lng) <= 180 && std::abs(lng) > 180)
        lng = std::remainder(lng, 360.0);
    return {a.lat + (b.lat - a.lat) * at.fraction, lng};
}

// remainder() takes the nearest multiple of 360 away, so -179 - 179 = -358 becomes 2; fmod() would
// leave it at -358.
double lngDelta(double from, double to) {
    return std::remainder(to - from, 360.0);
}

// The longitude difference is the first argument of atan2, which makes north 0 and east 90 instead
// of the usual angle from the x axis.
int heading(Location from, Location to, double fraction) {
    if (fraction == 0) return 0;
    const double degrees = std::atan2(lngDelta(from.lng, to.lng), to.lat - from.lat) * 180 / std::numbers::pi;
    // atan2 gives -180 to 180, so 360 is added before the modulo: west is -90 and becomes 270, and
    // -0.5 is floored to -1 and becomes 359.
    return (static_cast<int>(std::floor(degrees)) + 360) % 360;
}

const char* riderSequence(int h) {
    if (h > 45 && h < 135) return "right";
    if (h > 135 && h < 225) return "down";
    if (h > 225 && h < 315) return "left";
    return "up";
}

namespace {

// Both elevationUrl() forms build their address here, which lets the longer one measure the fixed
// part with the same code that makes the final text. Without a key the parameter is left out
// altogether.
std::string elevationRequest(std::string_view base, std::string_view path, std::string_view key) {
    return std::string(base) + "/maps/api/elevation/json?path=" + encoded(path) +
           "&samples=" + engine::intText(kSamples) + "&sensor=false" +
           (key.empty() ? "" : "&key=" + encoded(key));
}

}  // namespace

std::string elevationUrl(std::string_view base, Location start, Location end, std::string_view key) {
    return elevationRequest(base, text(start) + "|" + text(end), key);
}

std::string elevationUrl(std::string_view base, const Route& r, std::string_view key) {
    // Also covers a path with no points or one, since the leg's own start and end are used.
    if (r.path.size() <= 2) return elevationUrl(base, r.start, r.end, key);
    // Heights need no pixel: the path is kept within about a metre (half a pixel at zoom 17).
    const std::size_t rest = elevationRequest(base, "enc:", key).size();
    const std::string line =
        fittedLine(unwrapped(r.path), 17, std::nullopt, kMaxUrl - 1 - std::min(kMaxUrl - 1, rest));
    return elevationRequest(base, "enc:" + line, key);
}

// The style before the polyline is already escaped (%7C is "|"), so only the polyline and key are
// encoded here; encoding the whole would escape the percent signs again. Neither centre nor zoom
// is sent, which leaves the service to frame the path.
std::string overviewUrl(std::string_view base, std::string_view polyline, std::string_view key) {
    return std::string(base) +
           "/maps/api/staticmap?size=568x280&maptype=hybrid&scale=2&path=weight:3%7Ccolor:red%7Cenc:" +
           encoded(polyline) + "&key=" + encoded(key);
}

// Unlike the overview, the centre and zoom are fixed, so the picture follows the position and may
// show only part of the path.
std::string mapUrl(std::string_view base, Location at, std::string_view polyline, std::string_view key) {
    return std::string(base) + "/maps/api/staticmap?center=" + text(at) +
           "&zoom=16&size=568x280&maptype=hybrid&scale=1&path=weight:3%7Ccolor:red%7Cenc:" +
           encoded(polyline) + "&key=" + encoded(key);
}

std::string streetUrl(std::string_view base, Location at, int h, std::string_view key) {
    return std::string(base) + "/maps/api/streetview?size=600x400&scale=2&location=" + text(at) +
           "&fov=90&heading=" + engine::intText(h) + "&pitch=10&sensor=false&key=" + encoded(key);
}

// Writes each point as its difference from the one before, latitude then longitude, so close
// points take few characters. The first point is measured from 0, 0.
std::string encodePolyline(const std::vector<Location>& points) {
    std::string out;
    auto put = [&out](long long v) {
        // Moves the sign into the lowest bit, so small negatives stay short: 1 becomes 2 and -1
        // becomes 1.
        unsigned long long u =
            v < 0 ? ~(static_cast<unsigned long long>(v) << 1) : static_cast<unsigned long long>(v) << 1;
        // Five bits go out at a time, lowest first, with 0x20 marking that more follow, and 63
        // shifts them into printable characters. A difference of 20 is 40 here: 8 with the mark
        // gives 40 + 63, "g", and the remaining 1 gives "@".
        while (u >= 0x20) {
            out += static_cast<char>((0x20 | (u & 0x1f)) + 63);
            u >>= 5;
        }
        out += static_cast<char>(u + 63);
    };
    long long lat = 0, lng = 0;
    for (const auto& p : points) {
        // Positions are rounded before they are subtracted, so rounding errors do not add up along
        // the path.
        const auto la = std::llround(p.lat * 1e5), ln = std::llround(p.lng * 1e5);
        put(la - lat);
        put(ln - lng);
        lat = la;
        lng = ln;
    }
    return out;
}

// The reverse of encodePolyline(). An empty text is a valid line of no points, while a text that
// breaks off inside a number or after a latitude is absent as a whole.
std::optional<std::vector<Location>> decodePolyline(std::string_view text) {
    std::vector<Location> out;
    std::size_t i = 0;
    auto next = [&](long long& v) {
        unsigned long long u = 0;
        int shift = 0;
        for (;;) {
            // The shift limit allows groups at 0, 5 and so on up to 60; one more would shift a
            // 64-bit number by more than its width.
            if (i >= text.size() || shift > 60) return false;
            const int c = static_cast<unsigned char>(text[i++]) - 63;
            if (c < 0 || c > 63) return false;
            u |= static_cast<unsigned long long>(c & 0x1f) << shift;
            shift += 5;
            if (c < 0x20) break;
        }
        // Undoes the sign step: an odd number is negative, so 1 gives -1 and 2 gives 1.
        v = (u & 1) ? ~static_cast<long long>(u >> 1) : static_cast<long long>(u >> 1);
        return true;
    };
    long long lat = 0, lng = 0;
    while (i < text.size()) {
        long long dLat = 0, dLng = 0;
        if (!next(dLat) || !next(dLng)) return std::nullopt;
        // Deltas beyond the globe mean a text that is not a polyline; keeps the sums in range.
        if (std::llabs(dLat) > 18'000'000 || std::llabs(dLng) > 36'000'000) return std::nullopt;
        lat += dLat;
        lng += dLng;
        // The sums stay whole numbers and are divided only on the way out, so no error builds up
        // from point to point.
        out.push_back({static_cast<double>(lat) / 1e5, static_cast<double>(lng) / 1e5});
    }
    return out;
}

// Latitude is written first in each location because parseRoute() reads the names by position. An
// empty list still gives a complete document, with length 0 and both ends at 0, 0.
std::string routeJson(const std::vector<Location>& points) {
    auto loc = [](Location p) { return Json{{"lat", p.lat}, {"lng", p.lng}}; };
    double metres = 0;
    for (double km : segmentLengths(points)) metres += km * 1000;
    Json path = Json::array();
    for (const auto& p : points) path.push_back(loc(p));
    const Location start = points.empty() ? Location{} : points.front();
    const Location end = points.empty() ? Location{} : points.back();
    // The text is made from the rounded metres, not from the raw sum, so both always describe the
    // same length.
    const auto whole = std::llround(metres);
    Json leg{{"start_location", loc(start)},
             {"end_location", loc(end)},
             {"distance",
              {{"value", whole}, {"text", tools::numText(roundedKm(static_cast<double>(whole))) + " km"}}}};
    // Json::array spells out the lists of one element that parseRoute() looks for; plain braces
    // around a single value may be taken as that value itself.
    Json r{
        {"legs", Json::array({leg})}, {"overview_path", path}, {"overview_polyline", encodePolyline(points)}};
    return Json{{"routes", Json::array({r})}}.dump();
}

}  // namespace route
