// The start that stores what data.db.unstored kept: a thousand half-hour workouts, one a day (about
// 20 MB of detail logs), each iteration on fresh copies of the files.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "plugins/database.h"
#include "plugins/unstored.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWorkouts = 1000;

// 360 log lines at one per five seconds make the 1,800 s in time. The number n goes into every
// line, so the logs of different workouts differ.
History halfHour(int n) {
    History h;
    h.programeName = "quick";
    h.time = "1800";
    h.currentUserId = "1";
    for (int line = 0; line < 360; ++line)
        h.detail += "12/23/2026,04:15:05,T,72," + std::to_string(n) + ",1200,05.5,01.2,000,,M\r\n";
    return h;
}

// Prepares the "made" folder, which holds an empty database and the file of kept workouts; the
// iterations work on copies of it.
struct Folders {
    Folders() {
        std::string tmpl = (fs::temp_directory_path() / "unstoredbenchXXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        fs::create_directory(root / "made");
        engine::Log log;
        Database db(log);
        db.open((root / "made").string(), clock);
        // Closed before the kept file is written, so this open finds nothing to store and the
        // database stays empty for the timed one.
        db.close();
        std::ofstream out(root / "made" / "data.db.unstored", std::ios::binary);
        // One a day, as a user keeps them: each ended at its own moment.
        for (int n = 0; n < kWorkouts; ++n)
            out << unstored::lineFor(halfHour(n),
                                     engine::formatDateTime(engine::civilFromEpoch(1735689600 + n * 86400LL)))
                << "\n";
    }
    ~Folders() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    // Both are initialised before the constructor's body, which already uses clock.
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
};

void BM_StartStoringKeptWorkouts(benchmark::State& state) {
    Folders folders;
    const fs::path run = folders.root / "run";
    engine::Log log;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(run);
        // Copies the files straight inside "made" into a new "run" folder. The old one must go
        // first, or its already filled database would be in the way.
        fs::copy(folders.root / "made", run);
        state.ResumeTiming();
        // The timed part is constructing and opening the database, and also its destruction, since
        // timing is resumed before the scope ends.
        Database db(log);
        db.open(run.string(), folders.clock);
        state.PauseTiming();
        // Success needs both signs: the kept file is gone, and the newest id is 1,000, as ids
        // count up from 1 in a table that began empty.
        if (fs::exists(run / "data.db.unstored") || db.newestHistoryId() != kWorkouts) {
            state.SkipWithError("the kept workouts were not all stored");
            break;
        }
        state.ResumeTiming();
    }
    // Measured on the "made" original, because storing removes the copy in "run".
    state.counters["MB"] =
        static_cast<double>(fs::file_size(folders.root / "made" / "data.db.unstored")) / 1e6;
}

BENCHMARK(BM_StartStoringKeptWorkouts)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
