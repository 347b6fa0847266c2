// What is stored survives the app being killed at any moment, a full disk and a data.db that cannot
// be written: the file stays whole, every row stored before is there as it was, and the next start
// works. Each run is a child process of its own in a folder of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <vector>

#include "engine/Loop.h"
#include "plugins/database.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// What the child reports after each row it stored: its sequence number, and whether it was marked.
struct Stored {
    std::int64_t id;
    int seq;
    int marked;
};

History workoutNumber(int seq) {
    History h;
    h.programeName = "quick";
    h.time = std::to_string(60 + seq);
    h.currentUserId = "1";
    // A detail log of a few pages, so a row spans pages and a torn write would show.
    for (int line = 0; line < 40 + seq % 50; ++line)
        h.detail += "12/23/2026,04:15:" + std::to_string(line % 60) + ",T,72," + std::to_string(seq) + ",0,05.5,01.2,000,,M\r\n";
    return h;
}

// Stores workouts one after another, marking every third as uploaded, and reports each on fd.
[[noreturn]] void storeUntilKilled(const std::string& dir, int fd, int firstSeq) {
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    Database db(log);
    db.open(dir, clock);
    for (int seq = firstSeq;; ++seq) {
        const auto id = db.insertHistory(workoutNumber(seq));
        if (!id) _exit(3);
        const int marked = seq % 3 == 0;
        if (marked) db.markHistoryUploaded(*id);
        const Stored s{*id, seq, marked};
        if (::write(fd, &s, sizeof s) != sizeof s) _exit(4);
        loop.advance(1000);
    }
}

class Raw {
  public:
    // Read-write, as the app's next start opens it: a kill can leave a hot journal, which only a
    // writer may roll back (read-only, every query then fails with "attempt to write a readonly
    // database"). A write-protected file is still opened read-only.
    explicit Raw(const fs::path& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
    ~Raw() { sqlite3_close(db_); }
    std::vector<std::string> row(const std::string& sql, std::int64_t id = 0) {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return {"<" + std::string(sqlite3_errmsg(db_)) + ">"};
        if (id) sqlite3_bind_int64(s, 1, id);
        if (sqlite3_step(s) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* t = sqlite3_column_text(s, i);
                out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
        sqlite3_finalize(s);
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Every reported row is there whole, with its mark.
std::size_t expectRowsWhole(const fs::path& file, const std::vector<Stored>& stored) {
    Raw raw(file);
    EXPECT_EQ(raw.row("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    std::size_t checked = 0;
    for (const Stored& s : stored) {
        const History want = workoutNumber(s.seq);
        const auto got = raw.row("SELECT time, detail, isUploaded FROM history WHERE id = ?", s.id);
        EXPECT_EQ(got, (std::vector<std::string>{want.time, want.detail, s.marked ? "1" : "0"})) << "row " << s.id;
        ++checked;
    }
    return checked;
}

// The next start opens the file as it is and stores a workout.
void expectNextStartWorks(const std::string& dir) {
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    Database db(log);
    db.open(dir, clock);
    EXPECT_EQ(db.takeStorageProblem(), std::nullopt);
    EXPECT_TRUE(db.onDisk());
    EXPECT_TRUE(db.insertHistory(workoutNumber(0)));
}

std::vector<Stored> readReports(int fd) {
    std::vector<Stored> out;
    Stored s{};
    while (::read(fd, &s, sizeof s) == sizeof s) out.push_back(s);  // a torn last report is dropped
    return out;
}

TEST(Durability, KilledAtRandomMomentsWhileStoringAndMarking) {
    constexpr int kRuns = 200;
    TempDir dir;
    std::mt19937 random(1234);
    std::vector<Stored> all;
    int kills = 0;
    for (int run = 0; run < kRuns; ++run) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            storeUntilKilled(dir.str(), fds[1], run * 1000);
        }
        ::close(fds[1]);
        // From the open through the first few rows: every moment of a start and of storing.
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 30'000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++kills;
        ASSERT_FALSE(WIFEXITED(status)) << "the child stopped by itself: " << WEXITSTATUS(status);
        const auto reports = readReports(fds[0]);
        ::close(fds[0]);
        all.insert(all.end(), reports.begin(), reports.end());
    }
    const std::size_t checked = expectRowsWhole(dir.path / "data.db", all);
    expectNextStartWorks(dir.str());
    std::cout << "durability: " << kRuns << " runs, " << kills << " kills, " << checked << " rows checked\n";
    EXPECT_EQ(kills, kRuns);
    EXPECT_GT(checked, 0u);
}

// A child process that stores n workouts and reports what it was told, with its limits set first.
struct Child {
    std::vector<Stored> stored;
    std::optional<std::string> problem;
    int exitCode = -1;
};

template <class Setup>
Child runChild(const std::string& dir, int workouts, Setup setup) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        setup();
        engine::VirtualLoop loop;
        engine::LoopClock clock{loop, 1798000000, 0};
        engine::Log log;
        Database db(log);
        db.open(dir, clock);
        std::string problems;
        for (int seq = 0; seq < workouts; ++seq) {
            const auto id = db.insertHistory(workoutNumber(seq));
            if (id) {
                const Stored s{*id, seq, 0};
                if (::write(fds[1], &s, sizeof s) != sizeof s) _exit(4);
            }
            if (auto p = db.takeStorageProblem()) problems = *p;
        }
        const Stored end{0, -1, 0};
        (void)!::write(fds[1], &end, sizeof end);
        (void)!::write(fds[1], problems.data(), problems.size());
        _exit(0);
    }
    ::close(fds[1]);
    Child c;
    Stored s{};
    while (::read(fds[0], &s, sizeof s) == sizeof s && s.seq >= 0) c.stored.push_back(s);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    if (!text.empty()) c.problem = text;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    c.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return c;
}

TEST(Durability, AFullDiskLosesNothingStoredAndSaysSo) {
    TempDir dir;
    const Child before = runChild(dir.str(), 5, [] {});
    ASSERT_EQ(before.exitCode, 0);
    ASSERT_EQ(before.stored.size(), 5u);
    const auto size = fs::file_size(dir.path / "data.db");
    // Room for a few more pages only: the disk fills up while workouts are being stored.
    const Child full = runChild(dir.str(), 40, [size] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(size + 16 * 1024), static_cast<rlim_t>(size + 16 * 1024)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(full.exitCode, 0) << "no crash";
    EXPECT_LT(full.stored.size(), 40u) << "the limit was never reached";
    ASSERT_TRUE(full.problem);
    EXPECT_NE(full.problem->find("could not be stored"), std::string::npos) << *full.problem;
    std::vector<Stored> all = before.stored;
    all.insert(all.end(), full.stored.begin(), full.stored.end());
    const std::size_t checked = expectRowsWhole(dir.path / "data.db", all);
    // The first workouts refused for want of room were kept beside (until that file was full too), and
    // the next start stores them.
    expectNextStartWorks(dir.str());
    const auto rows = Raw(dir.path / "data.db").row("SELECT count(*) FROM history");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GT(std::stoul(rows[0]), all.size() + 1);
    std::cout << "durability: full disk, " << full.stored.size() << " of 40 stored, " << checked
              << " rows checked\n";
}

TEST(Durability, AReadOnlyDataFileStaysAsItWasAndSaysSo) {
    TempDir dir;
    const Child before = runChild(dir.str(), 3, [] {});
    ASSERT_EQ(before.stored.size(), 3u);
    const fs::path file = dir.path / "data.db";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path, fs::perms::all);
    const auto sizeBefore = fs::file_size(file);
    const bool root = ::geteuid() == 0;
    const Child ro = runChild(dir.str(), 5, [root] {
        // Root writes whatever the permissions say; the app never runs as root, so neither does this.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(5);
    });
    ASSERT_EQ(ro.exitCode, 0) << "no crash";
    ASSERT_TRUE(ro.problem);
    EXPECT_NE(ro.problem->find("cannot be written"), std::string::npos) << *ro.problem;
    EXPECT_EQ(ro.stored.size(), 5u) << "the session goes on in memory";
    EXPECT_EQ(fs::file_size(file), sizeBefore);
    expectRowsWhole(file, before.stored);
}

}  // namespace
