// A standard fitness machine's client in the core: what one data record costs that comes in two
// "more data" parts (decoded, put together, checked, handed on), what each part of a flood beyond a
// machine's pace costs, and a whole workout on the demo smart bike in virtual time.

#include <benchmark/benchmark.h>

#include "App.h"
#include "console/DemoBridge.h"
#include "ftms/MachineClient.h"

namespace {

// A bike that offers its data, the control point and its status; it answers nothing by itself.
class QuietCentral final : public ftms::Central {
  public:
    void setEvents(ftms::CentralEvents e) override { events = std::move(e); }
    void connect() override { events.ready(); }
    bool has(std::uint16_t ch) const override {
        return ch == ftms::uuid::indoorBikeData || ch == ftms::uuid::controlPoint ||
               ch == ftms::uuid::machineStatus;
    }
    void read(std::uint16_t, ReadFn done) override { done(std::nullopt); }
    void subscribe(std::uint16_t, DoneFn done) override { done(true); }
    void write(std::uint16_t, const ftms::Bytes&, DoneFn done) override { done(true); }
    void disconnect() override {}
    std::string name() const override { return "bench"; }

    ftms::CentralEvents events;
};

struct ClientRig {
    ClientRig() {
        client.open();
        ftms::MachineData d;
        d.set(ftms::Field::InstSpeed, 24.5);
        d.set(ftms::Field::InstCadence, 70);
        d.set(ftms::Field::TotalDistance, 1234);
        d.set(ftms::Field::Resistance, 8);
        d.set(ftms::Field::InstPower, 160);
        d.set(ftms::Field::TotalEnergy, 42);
        d.set(ftms::Field::EnergyPerHour, 0);
        d.set(ftms::Field::EnergyPerMinute, 0);
        d.set(ftms::Field::HeartRate, 120);
        d.set(ftms::Field::ElapsedTime, 600);
        parts = ftms::encodeData(ftms::MachineKind::IndoorBike, d);
    }
    void notify() {
        for (const auto& p : parts) central.events.notified(ftms::uuid::indoorBikeData, p);
    }

    engine::VirtualLoop loop;
    QuietCentral central;
    long records = 0;
    ftms::MachineClient client{loop, central, {.data = [this](const ftms::MachineData&) { ++records; }}};
    std::vector<ftms::Bytes> parts;
};

void BM_MachineRecordInParts(benchmark::State& state) {
    ClientRig r;
    if (r.parts.size() < 2) state.SkipWithError("the record fits one notification");
    for (auto _ : state) {
        // A machine's pace, so each record is read whole; the time between is not timed.
        state.PauseTiming();
        r.loop.advance(250);
        state.ResumeTiming();
        r.notify();
    }
    if (r.records != static_cast<long>(state.iterations())) state.SkipWithError("records were dropped");
    state.counters["us_per_record"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MachineRecordInParts)->Iterations(20000);

void BM_MachineFloodPart(benchmark::State& state) {
    ClientRig r;
    for (auto _ : state)
        r.central.events.notified(ftms::uuid::indoorBikeData, r.parts[state.iterations() % 2]);
    state.counters["ns_per_part"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MachineFloodPart);

// A 30-minute quick start on the demo smart bike, from the start press to the stored row: the
// app's polling through the machine's adapter, the client, and the demo machine itself.
void BM_WorkoutOnTheDemoBike(benchmark::State& state) {
    constexpr std::int64_t kWorkoutMs = 30 * 60'000;
    for (auto _ : state) {
        state.PauseTiming();
        engine::VirtualLoop loop;
        engine::LoopClock clock{loop, 1798000000, 0};
        engine::Log log{0};
        sim::DemoBridge bridge{loop, sim::MachineConfig::bike()};
        engine::RecordingPlatform platform;
        App app{AppEnv{loop, clock, log, platform, bridge, "", {}}};
        app.start();
        bridge.connect();
        loop.advance(3000);
        app.ui.gotoScene("scene.quick");
        loop.advance(1500);
        state.ResumeTiming();
        app.play.startPressed();
        loop.advance(kWorkoutMs);
        app.play.pauseAction();
        loop.advance(3000);
        app.play.finishWorkout(WorkoutExit::Back, 500);
        loop.advance(2000);
        state.PauseTiming();
        if (!app.db.newestHistoryId()) state.SkipWithError("the workout was not stored");
        state.ResumeTiming();
    }
    state.counters["us_per_workout_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kWorkoutMs / 1000) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorkoutOnTheDemoBike)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
