// GPX tracks: the points of every track and segment (or, without tracks, of every route), read with
// a small scanner of the elements that matter. Everything else of the file is skipped.

#include <charconv>
#include <cmath>

#include "engine/NumberText.h"
#include "route/Route.h"

namespace route {

namespace {

struct Tag {
    // name and attrs are views into the scanned text, which must outlive the tag.
    std::string_view name;   // without a namespace prefix
    std::string_view attrs;  // the text between the name and ">"
    bool closing = false;
    bool empty = false;  // "<x/>"
};

// Walks forward once and reports tags one at a time, without matching opening tags to closing
// ones. The text is viewed, not copied.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : t_(text) {}

    // The next element tag; false at the end of the text or on a tag that never closes.
    bool next(Tag& tag) {
        for (;;) {
            const auto open = t_.find('<', at_);
            if (open == std::string_view::npos) return false;
            // The order matters: "<!" also begins comments and CDATA, and tried first it would
            // stop at a ">" inside them, exposing commented-out points as real ones.
            if (skip(open, "<!--", "-->") || skip(open, "<![CDATA[", "]]>") || skip(open, "<?", "?>") ||
                skip(open, "<!", ">"))
                continue;
            const auto close = t_.find('>', open);
            if (close == std::string_view::npos) return false;
            at_ = close + 1;
            std::string_view body = t_.substr(open + 1, close - open - 1);
            // Clears the flags left by the previous tag, as the caller reuses one Tag.
            tag = {};
            if (!body.empty() && body.front() == '/') {
                tag.closing = true;
                body.remove_prefix(1);
            }
            if (!body.empty() && body.back() == '/') {
                tag.empty = true;
                body.remove_suffix(1);
            }
            const auto end = body.find_first_of(" \t\r\n");
            tag.name = body.substr(0, end);
            tag.attrs = end == std::string_view::npos ? std::string_view{} : body.substr(end);
            // Drops the prefix, so "gpx:trkpt" is compared as "trkpt".
            if (const auto colon = tag.name.find(':'); colon != std::string_view::npos)
                tag.name.remove_prefix(colon + 1);
            return true;
        }
    }

  private:
    bool skip(std::size_t open, std::string_view start, std::string_view stop) {
        if (t_.substr(open, start.size()) != start) return false;
        // Searching starts after the opening mark, so its own characters cannot serve as the end:
        // "<!-->" does not close itself.
        const auto end = t_.find(stop, open + start.size());
        // Without an end mark the position goes to the end of the text, and the next search finds
        // no tag.
        at_ = end == std::string_view::npos ? t_.size() : end + stop.size();
        return true;
    }

    std::string_view t_;
    std::size_t at_ = 0;
};

// The value of attribute name (either quote), absent when missing.
std::optional<std::string_view> attribute(std::string_view attrs, std::string_view name) {
    // Steps through whole name and value pairs instead of searching for the name, so "lat" inside
    // another attribute's name or value does not match. The first match wins.
    std::size_t i = 0;
    while (i < attrs.size()) {
        while (i < attrs.size() &&
               (attrs[i] == ' ' || attrs[i] == '\t' || attrs[i] == '\r' || attrs[i] == '\n'))
            ++i;
        const auto eq = attrs.find('=', i);
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = attrs.substr(i, eq - i);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        std::size_t v = eq + 1;
        while (v < attrs.size() && (attrs[v] == ' ' || attrs[v] == '\t')) ++v;
        if (v >= attrs.size() || (attrs[v] != '"' && attrs[v] != '\'')) return std::nullopt;
        // The closing quote must be the same kind as the opening one, so the other kind may occur
        // inside the value.
        const auto endQuote = attrs.find(attrs[v], v + 1);
        if (endQuote == std::string_view::npos) return std::nullopt;
        if (key == name) return attrs.substr(v + 1, endQuote - v - 1);
        i = endQuote + 1;
    }
    return std::nullopt;
}

std::optional<double> number(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::string_view s = *text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // XML Schema decimals allow one sign: "+5" is 5, "+-5" is no number.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used, so "12.5N" is refused. from_chars also accepts "inf" and "nan",
    // which the finite test turns away.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// Collects track and route points in one pass, then judges the file as a whole. error and problem
// may each be null; on success problem is none and error is left as it was.
std::optional<std::vector<Location>> parseGpx(std::string_view gpx, std::string* error, GpxProblem* problem) {
    auto fail = [&](GpxProblem kind, std::string why) -> std::optional<std::vector<Location>> {
        if (error) *error = std::move(why);
        if (problem) *problem = kind;
        return std::nullopt;
    };
    if (problem) *problem = GpxProblem::none;
    // Checked before scanning, so an oversized text costs no parsing. The shift by 20 turns bytes
    // into the megabytes shown.
    if (gpx.size() > kMaxGpxBytes)
        return fail(GpxProblem::tooLarge,
                    "the file is larger than " + engine::intText(kMaxGpxBytes >> 20) + " MB");
    // A byte order mark is not part of the text.
    if (gpx.substr(0, 3) == "\xEF\xBB\xBF") gpx.remove_prefix(3);
    Scanner scan(gpx);
    Tag tag;
    bool isGpx = false;
    std::size_t waypoints = 0;
    // Every track and segment in file order; a file without tracks gives its routes.
    std::vector<Location> track, routePoints;
    while (scan.next(tag)) {
        // The element is looked for anywhere in the text, and the verdict waits until after the
        // scan, so a bad point is reported ahead of a missing gpx element.
        if (tag.name == "gpx" && !tag.closing) isGpx = true;
        if (tag.closing) continue;
        if (tag.name == "wpt") ++waypoints;
        const bool trackPoint = tag.name == "trkpt", routePoint = tag.name == "rtept";
        if (!trackPoint && !routePoint) continue;
        auto& into = trackPoint ? track : routePoints;
        // Tracks and routes are counted apart, and the test comes before the push, so neither list
        // grows past kMaxPoints.
        if (into.size() >= kMaxPoints)
            return fail(GpxProblem::tooLarge,
                        "the file has more than " + engine::intText(kMaxPoints) + " points");
        const auto lat = number(attribute(tag.attrs, "lat"));
        const auto lon = number(attribute(tag.attrs, "lon"));
        // One bad point fails the whole file instead of being left out. The limits themselves are
        // valid. The number in the message counts from 1 within its own list: with four track
        // points stored, the faulty one is point 5.
        if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180)
            return fail(GpxProblem::badPoint, "point " +
                                                  engine::intText(static_cast<long long>(into.size() + 1)) +
                                                  " has no valid lat and lon");
        into.push_back({*lat, *lon});
    }
    if (!isGpx) return fail(GpxProblem::notGpx, "not a GPX file");
    // A single track point is enough to set the routes aside, so a file with one track point and a
    // full route ends as tooFewPoints.
    auto& points = track.empty() ? routePoints : track;
    // Comes before the count below, which would also catch this case but give the less helpful
    // reason.
    if (points.empty() && waypoints > 0)
        return fail(GpxProblem::waypointsOnly, "the file has waypoints only, no track or route to ride");
    if (points.size() < 2)
        return fail(GpxProblem::tooFewPoints, "the file has no track or route of two or more points");
    // Points that jump about the globe make no road.
    double km = 0;
    // Segments were joined into one list, so the gaps between them count towards the length.
    for (const double segment : segmentLengths(points)) km += segment;
    if (km * 1000 > kMaxRouteMetres)
        return fail(GpxProblem::tooLong, "the track is longer than " +
                                             engine::intText(static_cast<long long>(kMaxRouteMetres / 1000)) +
                                             " km");
    // points is a reference, so without the move the whole list would be copied.
    return std::move(points);
}

const char* gpxProblemKey(GpxProblem problem) {
    switch (problem) {
        case GpxProblem::waypointsOnly:
            return "gpxwaypointsonly";
        case GpxProblem::tooFewPoints:
            return "gpxtoofewpoints";
        case GpxProblem::tooLarge:
            return "gpxtoolarge";
        // Takes in badPoint, notGpx and tooLong, which share one general text.
        default:
            return "gpxunreadable";
    }
}

}  // namespace route
