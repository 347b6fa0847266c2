// What is stored survives the app being killed at any moment, a full disk and a data.db that cannot
// be written: the file stays whole, every row stored before is there as it was, and the next start
// works. The storage code runs in forked children; the whole app (trelvo-headless) is killed too.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/Loop.h"
#include "plugins/database.h"
#include "plugins/i18n.h"
#include "support/TempDir.h"

extern char** environ;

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
        h.detail += "12/23/2026,04:15:" + std::to_string(line % 60) + ",T,72," + std::to_string(seq) +
                    ",0,05.5,01.2,000,,M\r\n";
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
    explicit Raw(const fs::path& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Raw() { sqlite3_close(db_); }
    std::vector<std::string> row(const std::string& sql, std::int64_t id = 0) {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            return {"<" + std::string(sqlite3_errmsg(db_)) + ">"};
        if (id) sqlite3_bind_int64(s, 1, id);
        if (sqlite3_step(s) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* t = sqlite3_column_text(s, i);
                out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
        sqlite3_finalize(s);
        return out;
    }
    // Every row, each cell as text.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            return {{"<" + std::string(sqlite3_errmsg(db_)) + ">"}};
        while (sqlite3_step(s) == SQLITE_ROW) {
            auto& row = out.emplace_back();
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* t = sqlite3_column_text(s, i);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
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
        EXPECT_EQ(got, (std::vector<std::string>{want.time, want.detail, s.marked ? "1" : "0"}))
            << "row " << s.id;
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

// A child process that stores n workouts and reports what it was told, with its storage set up first.
struct Child {
    std::vector<Stored> stored;
    std::optional<std::string> problem;
    std::string filledBy;      // how the storage was limited, when it was
    bool sawFull = false;      // SQLite said the disk is full (SQLITE_FULL, from ENOSPC)
    long long freeBytes = -1;  // room left in the data folder at the end, by statvfs
    int exitCode = -1;
};

// What a child's setup did to its storage; finish runs after the database is closed, before it exits.
struct Limits {
    std::string filledBy;
    std::function<void()> finish = [] {};
};

bool writeWhole(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

template <class Setup>
Child runChild(const std::string& dir, int workouts, Setup setup, int firstSeq = 0) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        Limits limits = setup();
        std::string problems;
        bool sawFull = false;
        {
            engine::VirtualLoop loop;
            engine::LoopClock clock{loop, 1798000000, 0};
            engine::Log log;
            log.setSink([&sawFull](std::string_view line) {
                if (line.find("database or disk is full") != std::string_view::npos) sawFull = true;
            });
            Database db(log);
            db.open(dir, clock);
            for (int seq = firstSeq; seq < firstSeq + workouts; ++seq) {
                const auto id = db.insertHistory(workoutNumber(seq));
                if (id) {
                    const Stored s{*id, seq, 0};
                    if (::write(fds[1], &s, sizeof s) != sizeof s) _exit(4);
                }
                while (auto p = db.takeStorageProblem())
                    problems += i18n::Strings().fill(p->key, p->args) + "\n";
            }
        }
        struct statvfs fsInfo {};
        const long long freeBytes =
            ::statvfs(dir.c_str(), &fsInfo) == 0
                ? static_cast<long long>(fsInfo.f_bavail) * static_cast<long long>(fsInfo.f_frsize)
                : -1;
        limits.finish();
        const Stored end{0, -1, 0};
        (void)!::write(fds[1], &end, sizeof end);
        writeWhole(fds[1], limits.filledBy + "\n" + (sawFull ? "1" : "0") + "\n" + std::to_string(freeBytes) +
                               "\n" + problems);
        _exit(0);
    }
    ::close(fds[1]);
    Child c;
    Stored s{};
    while (::read(fds[0], &s, sizeof s) == sizeof s && s.seq >= 0) c.stored.push_back(s);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    std::istringstream fields(text);
    std::string full, freeBytes, problem;
    std::getline(fields, c.filledBy);
    std::getline(fields, full);
    std::getline(fields, freeBytes);
    std::getline(fields, problem, '\0');
    c.sawFull = full == "1";
    c.freeBytes = freeBytes.empty() ? -1 : std::stoll(freeBytes);
    if (!problem.empty()) c.problem = problem;
    int status = 0;
    ::waitpid(child, &status, 0);
    c.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return c;
}

Limits noLimits() {
    return {};
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A mount namespace of the child's own, so that what it mounts is seen by nobody else. Root makes one
// outright; anyone else makes it inside a user namespace of their own, where they are root (as
// "unshare -rm" does).
std::string privateMountNamespace() {
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) {
        // Mounts under a shared "/" would reach the parent's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return errnoText("making / private");
        return {};
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return errnoText("unshare");
    const std::pair<const char*, std::string> maps[] = {
        {"/proc/self/setgroups", "deny"},
        {"/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"},
        {"/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"},
    };
    for (const auto& [file, line] : maps) {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && writeWhole(fd, line);
        if (fd >= 0) ::close(fd);
        if (!ok) return errnoText(file);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return errnoText("making / private");
    return {};
}

std::string readWhole(int fd) {
    std::string out;
    char buf[8192];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// The regular files directly in a folder, by name, with what they hold.
std::map<std::string, std::string> filesIn(int dirFd) {
    std::map<std::string, std::string> out;
    DIR* d = ::fdopendir(::dup(dirFd));
    if (!d) return out;
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out[e->d_name] = readWhole(fd);
        ::close(fd);
    }
    ::closedir(d);
    return out;
}

// A really full disk: a tmpfs of `bytes` mounted over the child's data folder, in a mount namespace of
// its own, holding what the folder held. When the child is done its files go back to the folder
// underneath, which is what the parent sees. Where mounting is refused, a file size limit stands in for
// it (SQLite then reports an I/O error instead of a full disk).
Limits smallDisk(const std::string& dir, std::uintmax_t bytes) {
    const int below = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::map<std::string, std::string> before = filesIn(below);
    std::string refused = privateMountNamespace();
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (refused.empty() && ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        refused = errnoText("mounting a tmpfs");
    if (!refused.empty()) {
        ::close(below);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return {"a file size limit of " + std::to_string(bytes / 1024) + " kB (" + refused + ")"};
    }
    const int above = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto& [name, bytesOfFile] : before) {
        const int fd = ::openat(above, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !writeWhole(fd, bytesOfFile)) _exit(6);  // the copy in must fit
        ::close(fd);
    }
    return {"a tmpfs of " + std::to_string(bytes / 1024) + " kB in a private mount namespace",
            [below, above, before] {
                const auto after = filesIn(above);
                for (const auto& [name, unused] : before)
                    if (!after.count(name)) ::unlinkat(below, name.c_str(), 0);
                for (const auto& [name, bytesOfFile] : after) {
                    const int fd =
                        ::openat(below, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    if (fd < 0 || !writeWhole(fd, bytesOfFile)) _exit(7);
                    ::close(fd);
                }
            }};
}

TEST(Durability, AFullDiskLosesNothingStoredAndSaysSo) {
    TempDir dir;
    const Child before = runChild(dir.str(), 5, noLimits);
    ASSERT_EQ(before.exitCode, 0);
    ASSERT_EQ(before.stored.size(), 5u);
    const auto size = fs::file_size(dir.path / "data.db");
    // Room for a few more pages only: the disk fills up while workouts are being stored.
    const Child full = runChild(dir.str(), 40, [&] { return smallDisk(dir.str(), size + 8 * 4096); });
    std::cout << "durability: the disk was filled by " << full.filledBy << "\n";
    EXPECT_EQ(full.exitCode, 0) << "no crash";
    EXPECT_LT(full.stored.size(), 40u) << "the limit was never reached";
    if (full.filledBy.find("tmpfs") != std::string::npos) {
        EXPECT_TRUE(full.sawFull) << "SQLite never said the disk is full";
        EXPECT_LT(full.freeBytes, 4096) << "the disk was not full at the end";
    }
    ASSERT_TRUE(full.problem);
    EXPECT_NE(full.problem->find("could not be stored"), std::string::npos) << *full.problem;
    std::vector<Stored> all = before.stored;
    all.insert(all.end(), full.stored.begin(), full.stored.end());
    const std::size_t checked = expectRowsWhole(dir.path / "data.db", all);
    // The first workouts refused for want of room were kept beside (until that file was full too), and
    // the next start stores them.
    ASSERT_TRUE(fs::exists(dir.path / "data.db.unstored")) << "nothing was kept aside";
    // A write cut short by the full disk is taken back: a torn line would swallow the next one kept.
    std::ifstream kept(dir.path / "data.db.unstored", std::ios::binary);
    int keptLines = 0;
    for (std::string line; std::getline(kept, line); ++keptLines)
        EXPECT_TRUE(nlohmann::json::accept(line))
            << "line " << keptLines + 1 << " of data.db.unstored is torn";
    EXPECT_GT(keptLines, 0);
    expectNextStartWorks(dir.str());
    const auto rows = Raw(dir.path / "data.db").row("SELECT count(*) FROM history");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GT(std::stoul(rows[0]), all.size() + 1);
    std::cout << "durability: full disk, " << full.stored.size() << " of 40 stored, " << checked
              << " rows checked\n";
}

// Starts that each store what data.db.unstored holds, killed at random moments; gives how many kills
// came before that start was done with the file.
int startsKilledWhileStoringWhatWasKept(const std::string& dir, int runs, std::mt19937& random) {
    int early = 0;
    for (int run = 0; run < runs; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            engine::VirtualLoop loop;
            engine::LoopClock clock{loop, 1798000000, 0};
            engine::Log log;
            Database db(log);
            db.open(dir, clock);
            _exit(0);
        }
        // The first starts store everything before their kill, or are killed on the way; once all are
        // stored the others find nothing to do.
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 500 + 1'500 * run)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        early += WIFSIGNALED(status) && fs::exists(fs::path(dir) / "data.db.unstored");
    }
    return early;
}

// data.db cannot be written, or cannot be reached: the session goes on in memory, every workout is
// kept beside it and the user told, and the next start that can stores each exactly once, even when
// starts are killed while they store them.
TEST(Durability, AReadOnlyOrUnreachableDataFileLosesNoWorkout) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil, mend;
        const char* told;
        const char* heldAt;  // where the file is while it cannot be used
    };
    const Case cases[] = {
        {"a read-only data.db",
         [](const fs::path& dir) {
             fs::permissions(dir / "data.db",
                             fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         [](const fs::path& dir) {
             fs::permissions(dir / "data.db", fs::perms::owner_read | fs::perms::owner_write,
                             fs::perm_options::add);
         },
         "cannot be written", "data.db"},
        {"a link to a folder that is gone",
         [](const fs::path& dir) {
             fs::create_directory(dir / "away");
             fs::rename(dir / "data.db", dir / "away" / "data.db");
             fs::create_symlink(dir / "elsewhere" / "data.db", dir / "data.db");
         },
         [](const fs::path& dir) { fs::rename(dir / "away", dir / "elsewhere"); }, "could not be opened",
         "away/data.db"},
    };
    std::mt19937 random(2525);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Child before = runChild(dir.str(), 3, noLimits);
        ASSERT_EQ(before.stored.size(), 3u);
        const fs::path file = dir.path / "data.db";
        const auto sizeBefore = fs::file_size(file);
        c.spoil(dir.path);
        fs::permissions(dir.path, fs::perms::all);
        const bool root = ::geteuid() == 0;
        const Child spoiled = runChild(
            dir.str(), 5,
            [root] {
                // Root writes whatever the permissions say; the app never runs as root, so neither does this.
                if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(5);
                return Limits{};
            },
            100);
        ASSERT_EQ(spoiled.exitCode, 0) << "no crash";
        ASSERT_TRUE(spoiled.problem);
        EXPECT_NE(spoiled.problem->find(c.told), std::string::npos) << *spoiled.problem;
        EXPECT_NE(spoiled.problem->find("kept in \"" + (dir.path / "data.db.unstored").string()),
                  std::string::npos)
            << "the user is told where each workout went:\n"
            << *spoiled.problem;
        EXPECT_EQ(spoiled.stored.size(), 5u) << "the session goes on in memory";
        EXPECT_EQ(fs::file_size(dir.path / c.heldAt), sizeBefore);

        c.mend(dir.path);
        const int early = startsKilledWhileStoringWhatWasKept(dir.str(), 20, random);
        std::cout << "durability: " << c.what << ", " << early
                  << " of 20 starts killed before they were done\n";
        EXPECT_GT(early, 0) << "no kill came while the kept workouts were being stored";
        const Child next = runChild(dir.str(), 0, noLimits);
        ASSERT_EQ(next.exitCode, 0);
        EXPECT_FALSE(next.problem) << *next.problem;
        expectRowsWhole(file, before.stored);
        Raw raw(file);
        for (int seq = 100; seq < 105; ++seq) {
            const History want = workoutNumber(seq);
            EXPECT_EQ(raw.row("SELECT count(*), min(detail) FROM history WHERE time = '" + want.time + "'"),
                      (std::vector<std::string>{"1", want.detail}))
                << "workout " << seq << " stored exactly once, whole";
        }
        EXPECT_EQ(raw.row("SELECT count(*) FROM history"), std::vector<std::string>{"8"});
        EXPECT_FALSE(fs::exists(dir.path / "data.db.unstored"));
    }
}

// --- the whole app ---

// trelvo-headless logs in at the cloud stand-in and runs short quick starts, each stored and then
// uploaded, which marks its row. Virtual time runs the script as fast as the process computes, so a
// kill at a random moment of the run's wall-clock time lands anywhere in its work, storing and
// marking included (on real time nearly every kill would land in a wait).
constexpr int kWorkoutsPerRun = 10;

std::string appScript(int workouts) {
    std::string script = "login demo demo\nwait 1000\n";
    for (int i = 0; i < workouts; ++i)
        script +=
            "tap quick\nwait 1000\ntap quick\nwait 1500\ntap startBtn\nwait 12000\ntap backBtn\nwait 1500\n"
            "press alert OK\ntap backBtn\nwait 1500\n";  // the alert over the workout's summary
    return script + "history\n";
}

struct AppRun {
    pid_t pid = -1;
    std::chrono::steady_clock::time_point started;
};

// The app on folder data with the script; its output and its log (--verbose, unbuffered) go to files.
AppRun startApp(const fs::path& data, const fs::path& script, const fs::path& out, const fs::path& err) {
    const std::string binary = TRELVO_BINARY_DIR "/trelvo-headless";
    std::vector<std::string> args = {binary,      "--console", "sim:treadmill", "--stand-ins",
                                     "--verbose", "--data",    data.string(),   script.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    AppRun run;
    run.started = std::chrono::steady_clock::now();
    if (posix_spawn(&run.pid, binary.c_str(), &fa, nullptr, argv.data(), environ) != 0) run.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return run;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the app's log about storage: none are written while all goes well.
std::string storageLines(const fs::path& err) {
    std::istringstream in(fileText(err));
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("database:", 0) == 0 || line.rfind("storage:", 0) == 0) out += line + "\n";
    return out;
}

// What the folder's data.db holds, read from a copy (with its journal), so that the app's next start
// is the one that finds a journal left by a kill and rolls it back.
struct Snapshot {
    std::string integrity;
    // By id; a history row's last cell is isUploaded.
    std::map<std::string, std::vector<std::string>> history, users;
    bool hotJournal = false;
};

Snapshot snapshot(const fs::path& data, const fs::path& scratch) {
    Snapshot shot;
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    for (const char* name : {"data.db", "data.db-journal"}) {
        std::error_code ec;
        if (fs::exists(data / name)) fs::copy_file(data / name, scratch / name, ec);
    }
    shot.hotJournal = fs::exists(data / "data.db-journal") && fs::file_size(data / "data.db-journal") > 0;
    Raw raw(scratch / "data.db");
    const auto check = raw.row("PRAGMA integrity_check");
    shot.integrity = check.empty() ? "" : check[0];
    for (auto& row :
         raw.rows("SELECT id, programeName, distance, time, calories, speed, step, rpm, watt, heart, "
                  "detail, savetime, currentUserId, isUploaded FROM history")) {
        const std::string id = row[0];
        shot.history[id] = std::move(row);
    }
    for (auto& row :
         raw.rows("SELECT id, nickname, age, sex, mhigh, mweight, imhigh, imweight, ovyUserId FROM user")) {
        const std::string id = row[0];
        shot.users[id] = std::move(row);
    }
    return shot;
}

// Every row seen before is there as it was; a workout's upload mark only ever goes from 0 to 1.
std::size_t expectSeenRowsWhole(const Snapshot& before, const Snapshot& now, int run) {
    std::size_t checked = 0;
    for (const auto& [id, was] : before.history) {
        const auto it = now.history.find(id);
        if (it == now.history.end()) {
            ADD_FAILURE() << "run " << run << ": workout " << id << " is gone";
            continue;
        }
        const auto& is = it->second;
        EXPECT_TRUE(std::equal(was.begin(), was.end() - 1, is.begin(), is.end() - 1))
            << "run " << run << ": workout " << id << " changed";
        EXPECT_GE(is.back(), was.back()) << "run " << run << ": workout " << id << " lost its upload mark";
        ++checked;
    }
    for (const auto& [id, was] : before.users) {
        const auto it = now.users.find(id);
        EXPECT_TRUE(it != now.users.end() && it->second == was)
            << "run " << run << ": profile " << id << " changed or is gone";
        ++checked;
    }
    return checked;
}

// How many journals for data.db were made since the last call: SQLite makes one for every write.
int journalsMade(int inotify) {
    int made = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(inotify, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len && std::strcmp(e->name, "data.db-journal") == 0) ++made;
            p += sizeof(inotify_event) + e->len;
        }
    }
    return made;
}

TEST(Durability, TheAppKilledAtRandomMomentsWhileStoringAndUploading) {
    constexpr int kRuns = 100;
    TempDir data, work;
    const fs::path script = work.path / "workouts.run", out = work.path / "out.txt",
                   err = work.path / "err.txt";
    std::ofstream(script) << appScript(kWorkoutsPerRun);
    std::mt19937 random(4321);
    struct Watch {
        int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ~Watch() { ::close(fd); }
    } watch;
    const int inotify = watch.fd;
    ASSERT_GE(inotify, 0);
    ASSERT_GE(::inotify_add_watch(inotify, data.path.c_str(), IN_CREATE), 0);
    Snapshot seen;
    int kills = 0, aimedKills = 0, storedNothing = 0, storedSome = 0, storedAll = 0, journals = 0,
        aimedJournals = 0;
    std::size_t checked = 0;
    // How long a whole run takes; the first run is let finish to learn it.
    auto runLength = std::chrono::microseconds(0);
    for (int run = 0; run < kRuns; ++run) {
        journalsMade(inotify);
        const AppRun app = startApp(data.path, script, out, err);
        ASSERT_GT(app.pid, 0) << "cannot run " TRELVO_BINARY_DIR "/trelvo-headless";
        // Half the kills come at a random moment of the run, which mostly falls between writes; the
        // other half a few milliseconds after the app began a write (its login's, a workout's or a mark's),
        // which falls inside that write or just after it.
        const bool aimed = run % 2 == 1;
        int writesToPass = aimed ? std::uniform_int_distribution<int>(1, 2 * kWorkoutsPerRun + 4)(random) : 0;
        auto killAt = run == 0 || aimed
                          ? std::chrono::steady_clock::time_point::max()
                          : app.started + std::chrono::microseconds(std::uniform_int_distribution<long long>(
                                              0, runLength.count())(random));
        int status = 0;
        for (;;) {
            if (::waitpid(app.pid, &status, WNOHANG) == app.pid) {
                runLength = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - app.started);
                break;
            }
            if (std::chrono::steady_clock::now() >= killAt) {
                ::kill(app.pid, SIGKILL);
                ::waitpid(app.pid, &status, 0);
                break;
            }
            pollfd events{inotify, POLLIN, 0};
            ::poll(&events, 1, 1);
            if (aimed && writesToPass > 0 && (writesToPass -= journalsMade(inotify)) <= 0) {
                // A write takes well under a millisecond here: the kill must not wait for the next poll.
                killAt = std::chrono::steady_clock::now() +
                         std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1000)(random));
                std::this_thread::sleep_until(killAt);
            }
        }
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        kills += killed;
        aimedKills += killed && aimed;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "run " << run << " ended by itself with status " << status << ":\n"
            << fileText(out) << fileText(err);
        // Up to the kill, the app's log says nothing about storage.
        EXPECT_EQ(storageLines(err), "") << "run " << run;
        const Snapshot now = snapshot(data.path, work.path / "copy");
        journals += now.hotJournal;
        aimedJournals += now.hotJournal && aimed;
        ASSERT_EQ(now.integrity, "ok") << "run " << run;
        checked += expectSeenRowsWhole(seen, now, run);
        std::size_t added = 0;
        for (const auto& [id, row] : now.history) added += !seen.history.count(id);
        if (killed) {
            (added == 0 ? storedNothing : added < kWorkoutsPerRun ? storedSome : storedAll) += 1;
        } else {
            EXPECT_EQ(added, static_cast<std::size_t>(kWorkoutsPerRun)) << "run " << run << ":\n"
                                                                        << fileText(out);
        }
        seen = now;
    }
    for (const auto& entry : fs::directory_iterator(data.path)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "data.db" || name == "data.db-journal" || name == "stand-ins")
            << name << ": the app moved its data aside or kept a workout out of it";
    }
    std::size_t unmarked = 0;
    for (const auto& [id, row] : seen.history) unmarked += row.back() == "0";

    // The next start rolls back whatever the last kill left, stores a workout, uploads it and exits.
    const fs::path once = work.path / "once.run";
    std::ofstream(once) << appScript(1);
    const AppRun last = startApp(data.path, once, out, err);
    int status = 0;
    ASSERT_EQ(::waitpid(last.pid, &status, 0), last.pid);
    const std::string output = fileText(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ":\n" << output;
    EXPECT_EQ(output.find("error:"), std::string::npos) << output;
    EXPECT_NE(output.find(" uploaded\n"), std::string::npos) << output;
    EXPECT_EQ(storageLines(err), "");
    const Snapshot after = snapshot(data.path, work.path / "copy");
    EXPECT_EQ(after.integrity, "ok");
    checked += expectSeenRowsWhole(seen, after, kRuns);
    EXPECT_EQ(after.history.size(), seen.history.size() + 1);
    EXPECT_FALSE(after.hotJournal);

    std::cout << "durability (app): " << kRuns << " runs, " << kills << " kills, " << checked
              << " rows checked\n"
              << "durability (app): " << aimedKills << " kills within a millisecond after a write began, "
              << kills - aimedKills << " at any moment; " << journals
              << " inside a write (a journal left to roll back), " << aimedJournals << " of them aimed; "
              << storedNothing << " before a workout was stored, " << storedSome << " after some of the "
              << kWorkoutsPerRun << ", " << storedAll << " after all; " << unmarked << " of "
              << seen.history.size() << " workouts stored but not marked uploaded\n";
    EXPECT_GT(kills, kRuns / 2);
    EXPECT_GT(storedSome, 0) << "no kill came between two workouts";
    EXPECT_GT(journals, 0) << "no kill came inside a write";
    EXPECT_LT(unmarked, seen.history.size()) << "nothing was ever marked uploaded";
}

}  // namespace
