// A heart-rate strap's packets in the core: what one costs on the workout screen while it delivers,
// and what a flood's extra packets cost (read no further than the pace check).

#include <benchmark/benchmark.h>

#include "App.h"
#include "console/DemoBridge.h"
#include "ftms/Characteristics.h"

namespace {

// A quick start running with a strap chosen, its packets handed in by the benchmark.
struct Rig {
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log{0};
    sim::DemoBridge demo{loop, sim::ConsoleConfig::treadmill()};
    engine::RecordingPlatform platform;
    App app{AppEnv{loop, clock, log, platform, demo, "", {}}};

    Rig() {
        app.start();
        demo.connect();
        loop.advance(3000);
        app.chooseStrap(StrapChoice{"AA:BB:CC:DD:EE:FF", "bench strap"});
        app.ui.gotoScene("scene.quick");
        loop.advance(1500);
        app.play.startPressed();
        loop.advance(6000);
    }
};

void BM_StrapPacketOnTheWorkout(benchmark::State& state) {
    Rig r;
    const ftms::Bytes value = ftms::encodeHeartRate({120, ftms::SensorContact::Detected, {}, {0.5}});
    for (auto _ : state) {
        // A strap's pace, so each one is read whole; the second of workout between is not timed.
        state.PauseTiming();
        r.loop.advance(1000);
        state.ResumeTiming();
        r.app.heart.packet(value);
    }
    state.counters["us_per_packet"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StrapPacketOnTheWorkout)->Iterations(2000);

void BM_StrapFlood(benchmark::State& state) {
    Rig r;
    const ftms::Bytes value = ftms::encodeHeartRate({120, {}, {}, {}});
    for (auto _ : state) r.app.heart.packet(value);
    state.counters["ns_per_packet"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StrapFlood);

}  // namespace

BENCHMARK_MAIN();
