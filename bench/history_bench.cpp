// The history screen's search (one user, a date range, newest first) over 100,000 rows of ten users:
// through Database, and the same query straight on the sqlite3 C API, to see what the wrapper costs.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "plugins/database.h"

namespace {

constexpr int kRows = 100'000;
constexpr int kUsers = 10;
constexpr std::int64_t kFirst = 1735689600;              // 2025-01-01 00:00:00 UTC
constexpr std::int64_t kStep = 3 * 365 * 86400 / kRows;  // three years of workouts

struct Range {
    const char* name;
    const char* from;
    const char* to;
};
// A month is what the history screen usually shows; a year is its widest common view.
const Range kRanges[] = {{"month", "2026-03-01", "2026-04-01"}, {"year", "2026-01-01", "2027-01-01"}};
constexpr std::int64_t kUser = 3;

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

// The data folder with its 100,000 rows, made once per run and removed at exit.
struct Store {
    Store() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "historybenchXXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        folder = tmpl;
        {
            engine::Log log;
            Database db(log);
            db.open(folder, clock);  // the real schema and index
        }
        sqlite3* db = nullptr;
        check(sqlite3_open((folder + "/data.db").c_str(), &db), db, "open");
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO history (programeName, distance, time, calories, speed, step, rpm, "
                  "watt, heart, detail, isUploaded, savetime, currentUserId) "
                  "VALUES ('quick', '3.2', '1800', '210', '6.4', '4100', '0', '0', '118', ?, 0, ?, ?)",
                  -1, &s, nullptr),
              db, "prepare");
        std::string detail;
        for (int i = 0; i < 8; ++i) detail += "03/01/2026,07:30:05,T,118,210,4100,06.4,03.2,000,,M\r\n";
        for (int i = 0; i < kRows; ++i) {
            const std::string savetime = engine::formatDateTime(engine::civilFromEpoch(kFirst + i * kStep));
            const std::string user = std::to_string(i % kUsers + 1);
            sqlite3_bind_text(s, 1, detail.c_str(), static_cast<int>(detail.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 2, savetime.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, user.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(s), db, "insert");
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        sqlite3_close(db);
    }
    ~Store() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string folder;
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, kFirst, 0};
};

Store& store() {
    static Store s;
    return s;
}

std::string text(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

void BM_SearchThroughDatabase(benchmark::State& state) {
    const Range& r = kRanges[state.range(0)];
    engine::Log log;
    Database db(log);
    db.open(store().folder, store().clock);
    std::size_t rows = 0;
    for (auto _ : state) {
        auto found = db.searchHistory(kUser, r.from, r.to);
        rows = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(r.name);
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_SearchRawSqlite(benchmark::State& state) {
    const Range& r = kRanges[state.range(0)];
    sqlite3* db = nullptr;
    // The flags Database opens with, so that only the wrapper differs.
    check(sqlite3_open_v2((store().folder + "/data.db").c_str(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
          db, "open");
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "SELECT id, programeName, distance, time, calories, speed, step, rpm, watt, heart, "
              "detail, isUploaded, savetime, currentUserId FROM history WHERE id IN (SELECT id FROM "
              "history WHERE currentUserId = ? AND savetime BETWEEN ? AND ?) ORDER BY id DESC",
              -1, &s, nullptr),
          db, "prepare");
    const std::string user = std::to_string(kUser);
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<History> found;
        sqlite3_bind_text(s, 1, user.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, r.from, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, r.to, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
            History h;
            h.id = sqlite3_column_int64(s, 0);
            h.programeName = text(s, 1);
            h.distance = text(s, 2);
            h.time = text(s, 3);
            h.calories = text(s, 4);
            h.speed = text(s, 5);
            h.step = text(s, 6);
            h.rpm = text(s, 7);
            h.watt = text(s, 8);
            h.heart = text(s, 9);
            h.detail = text(s, 10);
            h.isUploaded = sqlite3_column_int(s, 11);
            h.savetime = text(s, 12);
            h.currentUserId = text(s, 13);
            found.push_back(std::move(h));
        }
        sqlite3_reset(s);
        rows = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetLabel(r.name);
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_SearchThroughDatabase)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchRawSqlite)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
