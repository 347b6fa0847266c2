#pragma once
// The path drawn on the map pictures and sent with the elevation request. The map services refuse
// addresses longer than kMaxUrl, so a long track is drawn with only the points the asked picture
// can tell apart (every point of the track stays within half a pixel of the drawn line, where the
// picture shows it). The ride itself keeps every point.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "route/Route.h"

namespace route {

constexpr std::size_t kMaxUrl = 16384;

// Longitudes made continuous (each within 180 degrees of the one before), so a path across the
// antimeridian runs the short way round.
std::vector<Location> unwrapped(const std::vector<Location>& path);

// Web Mercator: pixels of the world at a zoom level, 256 x 2^zoom across.
struct Pixel {
    double x = 0, y = 0;
};
Pixel worldPixel(Location at, double zoom);

struct View {
    double left = 0, top = 0, right = 0, bottom = 0;  // world pixels
};

// The points kept so that every point of the path lies within tolerance pixels (at zoom) of the
// kept line wherever that part can be seen in view (everywhere without a view). Ends are kept.
std::vector<Location> simplified(const std::vector<Location>& path, double zoom, double tolerance,
                                 const std::optional<View>& view = std::nullopt);

// The encoded polyline of the path simplified within half a pixel, or coarser when that is needed
// to keep it within budget characters once url-encoded.
std::string fittedLine(const std::vector<Location>& path, double zoom, const std::optional<View>& view,
                       std::size_t budget);

// The zoom at which the path's bounds just fill a picture of width x height: the real picture's
// pixels are at least this coarse.
double fillingZoom(const std::vector<Location>& path, int width, int height);

// The route's pictures: the drawn path made once when the route is loaded. Its own polyline goes
// out as it is while the address stays within the limit (encoded once, not at every refresh).
class PicturePath {
  public:
    PicturePath() = default;
    explicit PicturePath(const Route& r);

    std::string overviewUrl(std::string_view base, std::string_view key) const;
    // Centred on the position along the path.
    std::string mapUrl(std::string_view base, RoadIndex at, std::string_view key) const;
    // The position as a location in -180..180.
    Location at(RoadIndex at) const;

  private:
    std::vector<Location> points_;  // unwrapped
    std::string given_;             // the route's own polyline; empty when too long to send
};

}  // namespace route
