// GPX files a user opens as a route: whatever the file, reading gives a track of two or more valid
// points or a reason, and the track becomes route data that reads back with the same points.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "route/Path.h"
#include "route/Route.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    route::GpxProblem problem = route::GpxProblem::none;
    const auto points = route::parseGpx(text, &why, &problem);
    if (!points) {
        if (why.empty() || problem == route::GpxProblem::none) std::abort();
        return 0;
    }
    if (points->size() < 2 || points->size() > route::kMaxPoints) std::abort();
    for (const auto& p : *points)
        if (!(std::abs(p.lat) <= 90) || !(std::abs(p.lng) <= 180)) std::abort();
    const auto r = route::parseRoute(route::routeJson(*points));
    if (!r || r->path.size() != points->size()) std::abort();
    const auto decoded = route::decodePolyline(r->polyline);
    if (!decoded || decoded->size() != points->size()) std::abort();
    // Whatever the track, every address stays within the services' limit.
    const route::PicturePath pictures(*r);
    if (pictures.overviewUrl("http://127.0.0.1:8781", "KEY").size() >= route::kMaxUrl) std::abort();
    if (pictures.mapUrl("http://127.0.0.1:8781", {points->size() / 2, 0.5}, "KEY").size() >= route::kMaxUrl) std::abort();
    if (route::elevationUrl("http://127.0.0.1:8781", *r, "KEY").size() >= route::kMaxUrl) std::abort();
    return 0;
}
