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

// Bounds on route files and route data, far beyond any ride (a day of one point a second is
// 86,400 points; a GPX file of that with heart rate and cadence is about 30 MB). Past them a file
// is refused with a message rather than held in memory many times over.
constexpr std::size_t kMaxGpxBytes = 64u << 20;
constexpr std::size_t kMaxRouteBytes = 16u << 20;  // routeJson of kMaxPoints points fits in it
constexpr std::size_t kMaxPoints = 200'000;
// No road on Earth is longer.
constexpr double kMaxRouteMetres = 40'000'000;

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
// ("Decode failed at ..."), lacks a member the ride needs, or holds what no route can (a location
// off the globe, a negative or endless length, more than the bounds above). The two member names of a
// location are those of the first leg's start_location, latitude first, in the order the text lists them.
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
// Across the antimeridian it looks the short way round.
int heading(Location from, Location to, double fraction);
// A longitude difference the short way round, in -180..180.
double lngDelta(double from, double to);
// "up", "right", "down" or "left"; the borders 45, 135, 225 and 315 give "up".
const char* riderSequence(int heading);

// Request addresses relative to the map services' base (no trailing "/").
// The elevation samples along a straight leg from start to end; the key is added when there is one.
std::string elevationUrl(std::string_view base, Location start, Location end, std::string_view key = {});
// Along the route's path: the leg request above for a path of one straight leg, otherwise the
// path as an encoded polyline (simplified when needed to keep the address within kMaxUrl).
std::string elevationUrl(std::string_view base, const Route& r, std::string_view key = {});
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
// The points of every track and track segment of a GPX file in file order, joined into one path;
// without tracks, those of its routes. Absent with a reason in *error and its kind in *problem.
enum class GpxProblem { none, notGpx, badPoint, waypointsOnly, tooFewPoints, tooLarge, tooLong };
std::optional<std::vector<Location>> parseGpx(std::string_view gpx, std::string* error = nullptr,
                                              GpxProblem* problem = nullptr);
// The string key of the message that tells the user.
const char* gpxProblemKey(GpxProblem problem);

// The routes shipped with the app, for trying a ride without a map: hilly roads of a few kilometres.
struct DemoRoute {
    const char* name;
    std::vector<Location> points;
};
const std::vector<DemoRoute>& demoRoutes();

}  // namespace route
