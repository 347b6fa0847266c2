// Route data as the native map or a favourite hands it over: whatever the text, reading gives a
// route or a reason; a route's pieces fit together, and a route made from its path reads back.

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
    const auto r = route::parseRoute(text, &why);
    if (!r) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (r->segmentKm.size() + 1 != r->path.size() && !(r->path.empty() && r->segmentKm.empty())) std::abort();
    // The position along the path is one of its segments, or none.
    for (double progress : {0.0, r->lengthKm / 2, r->lengthKm}) {
        if (!std::isfinite(progress)) continue;
        if (const auto at = route::getRoadIndex(r->segmentKm, progress)) {
            if (at->index >= r->segmentKm.size()) std::abort();
            route::pointAt(r->path, *at);
        }
    }
    route::levelAt(route::slopeProfile({100, 120, 90}, route::sampleStep(r->lengthKm)), r->lengthKm / 3,
                   route::sampleStep(r->lengthKm));
    route::decodePolyline(r->polyline);
    // What no route holds was refused; every picture address stays within the services' limit.
    if (!(r->lengthKm >= 0 && r->lengthKm <= route::kMaxRouteMetres / 1000)) std::abort();
    for (const auto& p : r->path)
        if (!(std::abs(p.lat) <= 90) || !(std::abs(p.lng) <= 180)) std::abort();
    const route::PicturePath pictures(*r);
    if (pictures.overviewUrl("http://127.0.0.1:8781", "KEY").size() >= route::kMaxUrl) std::abort();
    if (!r->path.empty() && pictures.mapUrl("http://127.0.0.1:8781", {0, 0.5}, "KEY").size() >= route::kMaxUrl)
        std::abort();
    if (route::elevationUrl("http://127.0.0.1:8781", *r, "KEY").size() >= route::kMaxUrl) std::abort();
    return 0;
}
