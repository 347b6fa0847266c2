// A ten-hour workout's export: its history row and per-second samples read from data.db and written
// as a FIT or a TCX file, as the history screen and --export do.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/NumberText.h"
#include "export/Export.h"
#include "export/Samples.h"
#include "plugins/database.h"

namespace {

constexpr std::int64_t kStart = 1797999300;  // 2026-12-23 04:15:00 UTC
constexpr int kSeconds = 10 * 3600;

// The constructor writes one history row and 36,000 samples for it through the same Database that
// the benchmark later exports from.
struct Stored {
    Stored() {
        db.open("", clock);
        History row;
        row.programeName = "maps";
        row.distance = "100";
        row.time = engine::intText(kSeconds);
        row.calories = "5000";
        row.speed = "10";
        row.detail = "12/23/2026,04:15:05,B,120,1,0,10,00,100,,M\r\n";
        row.currentUserId = "1";
        // A failed insert becomes id 0, which the check after the loop treats as failure, so no
        // samples are stored under it.
        id = db.insertHistory(row).value_or(0);
        exporting::SampleLog log;
        for (int i = 0; i < kSeconds; ++i) {
            exporting::Sample s;
            s.utc = kStart + i;
            s.elapsed = static_cast<std::uint32_t>(i);
            // 2.78 m/s is 10 km/h, so the last sample stands at 35,999 * 2.78, about 100,077 m, in
            // line with the row's distance of 100.
            s.distanceM = i * 2.78;
            s.speedKmh = 10;
            s.level = 5;
            s.heart = 120 + i % 30;
            s.cadence = 80;
            s.power = 150 + i % 50;
            s.calories = i / 7;
            // Position and height change from second to second, so the track points differ; the
            // height swings between 350 and 450 m.
            s.lat = 47.3 + 0.00002 * std::sin(i / 600.0);
            s.lng = 11.2 + 0.00002 * i / 100.0;
            s.elevationM = 400 + 50 * std::sin(i / 900.0);
            log.add(s);
        }
        if (!id || !db.insertSamples(id, log.blob())) std::abort();
    }
    // These members are ready before the constructor's body runs, in this order: clock refers to
    // loop, and db to logSink.
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, kStart, 0};
    engine::Log logSink;
    Database db{logSink};
    std::int64_t id = 0;
};

void BM_ExportTenHours(benchmark::State& state) {
    // Static, so the rows are made once, outside the timed loop, and serve both formats and every
    // repeated call.
    static Stored stored;
    const auto format = state.range(0) == 0 ? exporting::Format::Fit : exporting::Format::Tcx;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        const auto file = exporting::exportHistory(stored.db, stored.id, format, &error);
        if (!file) std::abort();
        bytes = file->bytes.size();
        benchmark::DoNotOptimize(file->bytes.data());
    }
    state.counters["file_kB"] = static_cast<double>(bytes) / 1024;
    state.SetLabel(format == exporting::Format::Fit ? "fit" : "tcx");
}
BENCHMARK(BM_ExportTenHours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
