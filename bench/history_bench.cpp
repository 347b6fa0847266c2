// The history screen's search (one user, a date range, newest first) over 100,000 rows of ten users:
// through Database, and Database's own statement straight on the sqlite3 C API, every row read out
// into the same record, to see what the app adds to the query.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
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

// The search on the bare C API: the app's own statement on a connection opened with the app's flags,
// every row read out into the app's record. Only the wrapper around the statement differs.
class RawSearch {
  public:
    RawSearch() {
        check(sqlite3_open_v2((store().folder + "/data.db").c_str(), &db_,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
              db_, "open");
        check(sqlite3_prepare_v2(db_, Database::kSearchHistorySql.c_str(), -1, &s_, nullptr), db_, "prepare");
    }
    ~RawSearch() {
        sqlite3_finalize(s_);
        sqlite3_close(db_);
    }
    RawSearch(const RawSearch&) = delete;
    RawSearch& operator=(const RawSearch&) = delete;

    std::vector<History> operator()(std::int64_t userId, const char* from, const char* to) {
        std::vector<History> found;
        const std::string user = std::to_string(userId);
        sqlite3_bind_text(s_, 1, user.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s_, 2, from, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s_, 3, to, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s_) == SQLITE_ROW) {
            History h;
            h.id = sqlite3_column_int64(s_, 0);
            h.programeName = text(s_, 1);
            h.distance = text(s_, 2);
            h.time = text(s_, 3);
            h.calories = text(s_, 4);
            h.speed = text(s_, 5);
            h.step = text(s_, 6);
            h.rpm = text(s_, 7);
            h.watt = text(s_, 8);
            h.heart = text(s_, 9);
            h.detail = text(s_, 10);
            h.isUploaded = sqlite3_column_int(s_, 11);
            h.savetime = text(s_, 12);
            h.currentUserId = text(s_, 13);
            found.push_back(std::move(h));
        }
        check(sqlite3_reset(s_), db_, "search");
        return found;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* s_ = nullptr;
};

bool same(const History& a, const History& b) {
    return a.id == b.id && a.programeName == b.programeName && a.distance == b.distance && a.time == b.time &&
           a.calories == b.calories && a.speed == b.speed && a.step == b.step && a.rpm == b.rpm &&
           a.watt == b.watt && a.heart == b.heart && a.detail == b.detail && a.isUploaded == b.isUploaded &&
           a.savetime == b.savetime && a.currentUserId == b.currentUserId;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figure: many pairs of one search each way, back to back, which goes first alternating, and the
// median of the pairs' ratios. A pair shares the machine's state of the moment (other work, clock
// speed, the file's pages in the kernel's cache), so the ratio of a pair is fair where the times of
// separate runs are not; the median drops the pairs that a burst of other work split.
void BM_SearchSideBySide(benchmark::State& state) {
    const Range& r = kRanges[state.range(0)];
    const int pairs = static_cast<int>(state.range(1));
    engine::Log log;
    Database db(log);
    db.open(store().folder, store().clock);
    RawSearch raw;

    const auto app = db.searchHistory(kUser, r.from, r.to);
    const auto bare = raw(kUser, r.from, r.to);
    if (app.empty() || app.size() != bare.size() || !std::equal(app.begin(), app.end(), bare.begin(), same)) {
        state.SkipWithError("the app's search and the bare query found different rows");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto timed = [](auto&& search) {  // the rows freed again included, as the screen frees them
        const auto t0 = Clock::now();
        {
            auto found = search();
            benchmark::DoNotOptimize(found.data());
        }
        const auto t1 = Clock::now();
        return std::chrono::duration<double, std::micro>(t1 - t0).count();
    };
    const auto throughApp = [&] { return db.searchHistory(kUser, r.from, r.to); };
    const auto throughRaw = [&] { return raw(kUser, r.from, r.to); };
    for (int i = 0; i < 3; ++i) timed(throughApp), timed(throughRaw);  // both connections' caches warm

    std::vector<double> appUs, rawUs, ratios;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            double a = 0, b = 0;
            if (i % 2) {
                b = timed(throughRaw);
                a = timed(throughApp);
            } else {
                a = timed(throughApp);
                b = timed(throughRaw);
            }
            appUs.push_back(a);
            rawUs.push_back(b);
            ratios.push_back(a / b);
        }
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    state.SetLabel(r.name);
    state.counters["rows"] = static_cast<double>(app.size());
    state.counters["pairs"] = static_cast<double>(ratios.size());
    state.counters["app_us"] = median(appUs);
    state.counters["raw_us"] = median(rawUs);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_q1"] = sorted[sorted.size() / 4];
    state.counters["ratio_q3"] = sorted[sorted.size() * 3 / 4];
}

// Each side alone, for a profiler.
void BM_SearchThroughDatabase(benchmark::State& state) {
    const Range& r = kRanges[state.range(0)];
    engine::Log log;
    Database db(log);
    db.open(store().folder, store().clock);
    for (auto _ : state) {
        auto found = db.searchHistory(kUser, r.from, r.to);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(r.name);
}

void BM_SearchRawSqlite(benchmark::State& state) {
    const Range& r = kRanges[state.range(0)];
    RawSearch raw;
    for (auto _ : state) {
        auto found = raw(kUser, r.from, r.to);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(r.name);
}

// Pairs: a month's search takes about half a millisecond, a year's about 12.
BENCHMARK(BM_SearchSideBySide)->Args({0, 2000})->Args({1, 200})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchThroughDatabase)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchRawSqlite)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
