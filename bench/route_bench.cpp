// Route rides on long files: reading the largest GPX file a ride takes into route data, and one
// map refresh of a 40,000-point track (the picture's path simplified around the rider).

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/NumberText.h"
#include "route/Path.h"
#include "route/Route.h"

namespace {

// Builds a repeatable winding track: each point moves on from the last by a step of roughly 5.5 m
// along a heading in radians. The first point is already one step from the start, and n = 0 gives
// an empty track.
std::vector<route::Location> track(std::size_t n) {
    std::vector<route::Location> out;
    double lat = 46.8, lng = 10.9, dir = 0.3;
    for (std::size_t i = 0; i < n; ++i) {
        // The turn per point is at most 0.02 rad and changes sign about every 940 points, so the
        // track bends one way, then back.
        dir += std::sin(static_cast<double>(i) / 300.0) * 0.02;
        lat += std::cos(dir) * 5e-5;
        lng += std::sin(dir) * 7e-5;
        out.push_back({lat, lng});
    }
    return out;
}

void BM_GpxToRide(benchmark::State& state) {
    std::string gpx = "<gpx><trk><trkseg>\n";
    for (const auto& p : track(route::kMaxPoints))
        gpx += "<trkpt lat=\"" + engine::numText(p.lat) + "\" lon=\"" + engine::numText(p.lng) + "\"><ele>600</ele></trkpt>\n";
    gpx += "</trkseg></trk></gpx>\n";
    for (auto _ : state) {
        const auto points = route::parseGpx(gpx);
        // The points go through the route's JSON text and are parsed again, so the time covers
        // both parsers and the writer between them.
        const auto ride = route::parseRoute(route::routeJson(*points));
        benchmark::DoNotOptimize(ride);
    }
    // Inverting the rate gives time per iteration: 50 files in 2 s make 0.05 / 2 = 0.025, inverted
    // 40 ms.
    state.counters["ms_per_file"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1e3,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GpxToRide)->Unit(benchmark::kMillisecond);

void BM_MapRefreshLongTrack(benchmark::State& state) {
    const auto points = track(40'000);
    const auto ride = route::parseRoute(route::routeJson(points));
    // Built once outside the loop, so a refresh is charged for mapUrl alone.
    const route::PicturePath pictures(*ride);
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pictures.mapUrl("http://127.0.0.1:8781", {k, 0.5}, "KEY"));
        // Jumps along the track so that successive refreshes are far apart: 0, 997, ... 39,880,
        // then 878. The modulus keeps k at 39,998 or less, so a point k + 1 exists too.
        k = (k + 997) % (points.size() - 1);
    }
    state.counters["us_per_refresh"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1e6,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapRefreshLongTrack)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
