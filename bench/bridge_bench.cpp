// The training-app bridge on the simulated treadmill: how long a control-point write takes to reach
// the console as a set-point frame, against the polling chain's slot (the time between two frames),
// and the core time the once-a-second data notifications cost.

#include <benchmark/benchmark.h>

#include <chrono>

#include "App.h"
#include "bridge/TrainingBridge.h"
#include "console/DemoBridge.h"
#include "ftms/LocalGatt.h"

namespace {

constexpr ftms::CentralId kApp = 1;

struct Rig {
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    sim::DemoBridge demo{loop, sim::ConsoleConfig::treadmill()};
    engine::RecordingPlatform platform;
    App app{AppEnv{loop, clock, log, platform, demo, "", {}}};
    ftms::LocalGatt gatt;
    bridge::TrainingBridge bridge{app, gatt};

    Rig() {
        app.start();
        demo.connect();
        loop.advance(3000);
        bridge.start(nullptr);
        gatt.connect(kApp);
        for (auto ch : {ftms::uuid::controlPoint, ftms::uuid::machineStatus, ftms::uuid::treadmillData,
                        ftms::uuid::heartRateMeasurement})
            gatt.subscribe(kApp, ch);
        gatt.writeControl(kApp, "00");
        gatt.writeControl(kApp, "07");
        loop.advance(8000);
    }
    std::size_t frames() { return demo.console().framesReceived().size(); }
};

void BM_ControlPointToFrame(benchmark::State& state) {
    Rig r;
    double latency = 0, slot = 0;
    int n = 0;
    for (auto _ : state) {
        // Alternate between two speeds, so every write is a change to push.
        const bool odd = n % 2;
        const std::string write = odd ? "025203" : "02E803";  // 8.5 or 10 km/h
        const std::string frame = odd ? "D008320000" : "D00A000000";
        const auto before = r.frames();
        const auto start = r.loop.nowMs();
        r.gatt.writeControl(kApp, write);
        std::int64_t pushedAt = -1;
        for (int ms = 0; ms < 1000 && pushedAt < 0; ++ms) {
            r.loop.advance(1);
            const auto& all = r.demo.console().framesReceived();
            for (auto i = before; i < all.size(); ++i)
                if (all[i] == frame) pushedAt = r.loop.nowMs();
        }
        latency += static_cast<double>(pushedAt - start);
        // The slot: the mean time between frames over the next second.
        const auto mark = r.frames();
        r.loop.advance(1000);
        slot += 1000.0 / static_cast<double>(std::max<std::size_t>(1, r.frames() - mark));
        ++n;
    }
    state.counters["ms_to_frame"] = latency / n;
    state.counters["slot_ms"] = slot / n;
    state.counters["slots"] = latency / slot;
}
BENCHMARK(BM_ControlPointToFrame)->Iterations(40);

void BM_NotificationsPerSecond(benchmark::State& state) {
    Rig r;
    r.loop.advance(20'000);  // readings on every field
    for (auto _ : state) {
        r.bridge.notify();
        benchmark::DoNotOptimize(r.gatt.takeAll(kApp));
    }
    state.counters["us_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1e6,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NotificationsPerSecond);

}  // namespace

BENCHMARK_MAIN();
