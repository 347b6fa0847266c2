#pragma once
// The route model of a route ride: route data read from its JSON text, the slope profile from the
// elevation reply, the progress, the position along the path and the map requests. Pure functions;
// the route screen (scene/maps) keeps the state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace route {

constexpr double kEarthRadiusKm = 6378;
constexpr double kKmPerMile = 1.609344;
constexpr int kSamples = 100;

struct Location {
    double lat = 0, lng = 0;
};

struct Route {
    double lengthKm = 0;  // the first leg's distance in km, rounded half up to two decimals
    Location start, end;
    std::vector<Location> path;
    std::vector<double> segmentKm;  // segment k runs from path[k] to path[k + 1]
    std::string polyline;
};

// Reads route data. Absent with the debug line to write in *error when the text is not JSON
// ("Decode failed at ...") or lacks a member the ride needs. The two member names of a location are
// those of the first leg's start_location, latitude first, in the order the text lists them.
std::optional<Route> parseRoute(std::string_view json, std::string* error = nullptr);

// Metres to kilometres with two decimals, halves up: 4235 gives 4.24.
double roundedKm(double metres);
// Rounded half up to two decimals.
double round2(double v);
double haversineKm(Location a, Location b);
std::vector<double> segmentLengths(const std::vector<Location>& path);

// Heights in metres of an elevation reply, in its order; absent when it cannot be read or has none.
std::optional<std::vector<double>> parseElevations(std::string_view json);
double sampleStep(double lengthKm);  // km between two elevation samples
// One whole degree (rounded down) per neighbouring pair of elevations stepKm apart.
std::vector<int> slopeProfile(const std::vector<double>& elevations, double stepKm);
// The slope profile's entry under the progress; 0 past its end or without a profile.
int levelAt(const std::vector<int>& profile, double progressKm, double stepKm);

// The console's distance in km: unchanged for metric (isMetric 1), from miles otherwise.
double progressKm(double distance, int isMetric);
// A length in km in the dashboard's unit, two decimals.
double shownLength(double lengthKm, int isMetric);

struct RoadIndex {
    std::size_t index = 0;
    double fraction = 0;  // 0 at path[index], 1 at path[index + 1]
};
// The segment the progress lies on; absent when no segment reaches it (no path, or past its end).
// A zero-length segment gives fraction 0.
std::optional<RoadIndex> getRoadIndex(const std::vector<double>& segmentKm, double progressKm);
Location pointAt(const std::vector<Location>& path, RoadIndex at);
// Degrees from north (0) through east (90), whole and in 0..359; 0 at the very start of a segment.
int heading(Location from, Location to, double fraction);
// "up", "right", "down" or "left"; the borders 45, 135, 225 and 315 give "up".
const char* riderSequence(int heading);

// Request addresses relative to the map services' base (no trailing "/").
std::string elevationUrl(std::string_view base, Location start, Location end);
std::string overviewUrl(std::string_view base, std::string_view polyline, std::string_view key);
std::string mapUrl(std::string_view base, Location at, std::string_view polyline, std::string_view key);
std::string streetUrl(std::string_view base, Location at, int heading, std::string_view key);

// Google's encoded polyline format, five decimals.
std::string encodePolyline(const std::vector<Location>& points);
// Absent when the text is not a whole polyline.
std::optional<std::vector<Location>> decodePolyline(std::string_view text);

// Route data in the shape parseRoute reads, for a track of points (a GPX file, a demo route):
// the length summed from the segments, the polyline made from the points.
std::string routeJson(const std::vector<Location>& points);
// The points of a GPX file's first track (or route), absent with a reason in *error.
std::optional<std::vector<Location>> parseGpx(std::string_view gpx, std::string* error = nullptr);

// The routes shipped with the app, for trying a ride without a map: hilly roads of a few kilometres.
struct DemoRoute {
    const char* name;
    std::vector<Location> points;
};
const std::vector<DemoRoute>& demoRoutes();

}  // namespace route
