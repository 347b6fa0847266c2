// Opening data.db: the tables in their order, the first-start rows, and recovering from storage that
// cannot be used, with nothing lost.

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <SQLiteCpp/VariadicBind.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "engine/NumberText.h"
#include "plugins/database.h"
#include "plugins/databaseRun.h"
#include "plugins/unstored.h"

namespace fs = std::filesystem;

namespace {

// Column order matters: old files were filled by position, and they must stay readable as they are.
const std::array<const char*, 5> kTables = {
    "CREATE TABLE IF NOT EXISTS user (id INTEGER PRIMARY KEY autoincrement, nickname, age, sex, mhigh, "
    "mweight, imhigh, imweight, ovyUserId, ovyPassword)",
    "CREATE TABLE IF NOT EXISTS setting (id INTEGER PRIMARY KEY autoincrement, isMetric, currentUserId, "
    "isBLE)",
    "CREATE TABLE IF NOT EXISTS custom (id INTEGER PRIMARY KEY autoincrement, num, isMetric, Speeds, "
    "Inclines, "
    "Resistances)",
    "CREATE TABLE IF NOT EXISTS history (id INTEGER PRIMARY KEY autoincrement, programeName, distance, time, "
    "calories, speed, step, rpm, watt, heart, detail, isUploaded, savetime TIMESTAMP DEFAULT "
    "CURRENT_TIMESTAMP, currentUserId)",
    "CREATE TABLE IF NOT EXISTS mapRoad (id INTEGER PRIMARY KEY autoincrement, jsonData, name)",
};
// The history screen searches one user's rows by date.
const char* const kHistoryIndex =
    "CREATE INDEX IF NOT EXISTS history_user_savetime ON history (currentUserId, savetime)";

// One connection, used only from the event thread: SQLite's per-call locking would buy nothing.
const int kOpenFlags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX;

const std::string kZeroProfile = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";

enum class Header { Missing, Empty, Database, Foreign };

// The 100-byte file header, checked before SQLite sees the file: cheap, and it catches foreign files
// and files cut short inside the header.
Header readHeader(const std::string& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (!fs::exists(status)) return Header::Missing;
    // A FIFO would block the read below for good, a folder cannot be a database.
    if (!fs::is_regular_file(status)) return Header::Foreign;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Header::Database;  // unreadable: let SQLite give the reason
    std::array<unsigned char, 100> b{};
    in.read(reinterpret_cast<char*>(b.data()), b.size());
    const auto n = in.gcount();
    if (n == 0) return Header::Empty;  // SQLite treats an empty file as an empty database
    if (n < static_cast<std::streamsize>(b.size())) return Header::Foreign;
    if (std::memcmp(b.data(), "SQLite format 3", 16) != 0) return Header::Foreign;
    const unsigned raw = b[16] << 8 | b[17];
    const unsigned pageSize = raw == 1 ? 65536 : raw;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return Header::Foreign;
    return Header::Database;
}

std::string inQuotes(const std::string& s) {
    return "\"" + s + "\"";
}

// The column names of each of our tables, in order, as SQLite makes them from kTables.
const std::unordered_map<std::string, std::vector<std::string>>& ourLayout() {
    static const auto layout = [] {
        std::unordered_map<std::string, std::vector<std::string>> out;
        SQLite::Database mem(":memory:", kOpenFlags);
        for (const char* sql : kTables) mem.exec(sql);
        mem.exec(Database::kSamplesTable);
        mem.exec(Database::kPreferencesTable);
        mem.exec(Database::kUploadsTable);
        mem.exec(Database::kStrapTable);
        SQLite::Statement tables(
            mem, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        while (tables.executeStep()) {
            const std::string name = tables.getColumn(0).getString();
            SQLite::Statement cols(mem, "SELECT name FROM pragma_table_info(?)");
            cols.bind(1, name);
            while (cols.executeStep()) out[name].push_back(cols.getColumn(0).getString());
        }
        return out;
    }();
    return layout;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Whether ours appear in columns in this order (SQLite's names are case-blind), others anywhere.
bool holdsInOrder(const std::vector<std::string>& columns, const std::vector<std::string>& ours) {
    auto want = ours.begin();
    for (const auto& c : columns)
        if (want != ours.end() && lower(c) == lower(*want)) ++want;
    return want == ours.end();
}

// Why the file's schema is not ours (empty when it is). A later version may add tables, columns and
// indexes, and they are kept as they are; but each of our tables that exists holds our columns in our
// order, one of them at least is there, and no trigger or view sits on one of them: it would run in
// our statements.
std::string foreignSchema(SQLite::Database& db) {
    const auto& layout = ourLayout();
    bool anyOurs = false, anyOther = false;
    SQLite::Statement objects(db, "SELECT type, name, tbl_name FROM sqlite_master");
    while (objects.executeStep()) {
        const std::string type = objects.getColumn(0).getString();
        const std::string name = objects.getColumn(1).getString();
        const auto ours = layout.find(lower(type == "table" ? name : objects.getColumn(2).getString()));
        if (ours == layout.end()) {
            anyOther = anyOther || (type == "table" && lower(name).rfind("sqlite_", 0) != 0);
            continue;
        }
        if (type == "index") continue;
        if (type != "table") return type + " " + inQuotes(name) + " is on our table " + inQuotes(ours->first);
        anyOurs = true;
        std::vector<std::string> columns;
        SQLite::Statement cols(db, "SELECT name FROM pragma_table_info(?)");
        cols.bind(1, name);
        while (cols.executeStep()) columns.push_back(cols.getColumn(0).getString());
        if (!holdsInOrder(columns, ours->second))
            return "table " + inQuotes(name) + " lacks some of our columns";
    }
    if (anyOther && !anyOurs) return "none of its tables are ours";
    return {};
}

}  // namespace

void Database::open(const std::string& folder, const engine::Clock& clock) {
    close();
    clock_ = &clock;
    problems_.clear();
    unstoredPath_.clear();

    if (folder.empty()) {
        openMemory({});
        createTablesAndFirstRows();
        return;
    }

    const std::string path = (fs::path(folder) / "data.db").string();
    unstoredPath_ = path + ".unstored";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const bool writable = !ec && ::access(folder.c_str(), W_OK | X_OK) == 0;

    OpenResult result = writable ? openFile(path) : OpenResult::ReadOnly;
    if (result == OpenResult::Broken) {
        const std::string kept = moveAside(path, true);
        if (kept.empty()) {
            tell({"storageCannotMoveAside", {inQuotes(path)}});
            openMemory({});
        } else {
            log_.write("database: unreadable data.db kept as " + kept);
            result = openFile(path);
            tell({result == OpenResult::Ok ? "storageMovedAside" : "storageMovedAsideNewFailed",
                  {inQuotes(kept)}});
            if (result != OpenResult::Ok) openMemory({});
        }
    } else if (result == OpenResult::ReadOnly) {
        tell(writable ? StorageProblem{"storageFileReadOnly", {inQuotes(path)}}
                      : StorageProblem{"storageFolderReadOnly", {inQuotes(folder)}});
        // The saved profiles and history stay visible in a copy.
        openMemory(readHeader(path) == Header::Database ? path : std::string());
    } else if (result == OpenResult::Failed) {
        tell({"storageCannotOpen", {inQuotes(path)}});
        openMemory({});
    }
    if (!problems_.empty())
        log_.write("database: " + problems_.back().key + " " + problems_.back().args.front());
    createTablesAndFirstRows();
    takeUnstored();
}

// The workouts kept in data.db.unstored: stored in data.db when it is open, otherwise only shown from
// the in-memory copy and left in the file. Whatever cannot be taken (not a regular file, beyond the
// bounds, a line that is not a workout) is kept aside whole, and the user told.
void Database::takeUnstored() {
    if (!db_ || unstoredPath_.empty()) return;
    std::string kept;
    int stored = 0;
    // One transaction: thousands of rows each with its own sync would hold up the start for minutes.
    bool inTransaction = false;
    if (onDisk_) {
        try {
            db_->exec("BEGIN IMMEDIATE");
            inTransaction = true;
        } catch (const std::exception& e) {
            log_.write(std::string("database: storing the kept workouts failed: ") + e.what());
            return;
        }
    }
    const unstored::Read read =
        unstored::readFile(unstoredPath_, unstored::Limits{}, [&](unstored::Kept&& k) {
            // Stored already when a kill came between storing and rewriting the file, or when the line is
            // the upload mark of a workout kept before it.
            auto id = findHistory(k.row, k.savetime);
            if (!id) id = insertHistoryRow(k.row, k.savetime);
            if (id && k.row.isUploaded == 1) setUploaded(*id);
            if (onDisk_ && id) {
                ++stored;
            } else {
                kept.append(k.line).append("\n");
            }
        });
    if (inTransaction) {
        try {
            db_->exec("COMMIT");
        } catch (const std::exception& e) {
            // Perhaps some rows were stored: the file stays as it is, and the next start finds them.
            log_.write(std::string("database: storing the kept workouts failed: ") + e.what());
            if (!sqlite3_get_autocommit(db_->getHandle())) db_->tryExec("ROLLBACK");
            return;
        }
    }
    if (read.found == unstored::Read::Found::Unopenable)
        log_.write("database: data.db.unstored cannot be opened");
    if (read.found != unstored::Read::Found::File && read.found != unstored::Read::Found::NotAFile) return;

    std::error_code ec;
    if (read.leftSomething()) {
        setUnstoredAside(kept);
    } else if (kept.empty()) {
        fs::remove(unstoredPath_, ec);
    } else if (stored > 0) {
        const std::string tmp = unstoredPath_ + ".tmp";
        if (!writeDurably(tmp, kept, false)) ec = std::make_error_code(std::errc::io_error);
        if (!ec) fs::rename(tmp, unstoredPath_, ec);
        if (ec) log_.write("database: rewriting data.db.unstored failed: " + ec.message());
    }
    if (stored > 0)
        log_.write("database: stored " + engine::intText(stored) + " workout(s) kept from before");
}

// The file is kept whole under another name; what was read of it and not stored starts a new one.
void Database::setUnstoredAside(const std::string& kept) {
    const std::string tmp = unstoredPath_ + ".tmp";
    if (!kept.empty() && !writeDurably(tmp, kept, false)) {
        log_.write("database: data.db.unstored could not be rewritten; it stays as it is");
        return;
    }
    const std::string aside = moveAside(unstoredPath_, false);
    std::error_code ec;
    if (aside.empty()) {  // it stays where it is, and so do its workouts
        fs::remove(tmp, ec);
        return;
    }
    if (!kept.empty()) fs::rename(tmp, unstoredPath_, ec);
    if (ec) log_.write("database: rewriting data.db.unstored failed: " + ec.message());
    log_.write("database: data.db.unstored kept as " + aside);
    tell({"storageUnstoredSetAside", {inQuotes(unstoredPath_), inQuotes(aside)}});
}

Database::OpenResult Database::openFile(const std::string& path) {
    if (readHeader(path) == Header::Foreign) return OpenResult::Broken;
    try {
        auto db = std::make_unique<SQLite::Database>(path, kOpenFlags);
        // Reading the schema makes SQLite check page 1 and the file length against the header, and
        // rolls back a journal left by a crash.
        db->execAndGet("SELECT count(*) FROM sqlite_master");
        // Damage beyond page 1 shows only here; found later, it would fail every insert.
        const std::string check = db->execAndGet("PRAGMA quick_check").getString();
        if (check != "ok") {
            log_.write("database: damaged: " + check);
            return OpenResult::Broken;
        }
        if (const std::string why = foreignSchema(*db); !why.empty()) {
            log_.write("database: not our data: " + why);
            return OpenResult::Broken;
        }
        if (sqlite3_db_readonly(db->getHandle(), "main") == 1) return OpenResult::ReadOnly;
        db_ = std::move(db);
        onDisk_ = true;
        return OpenResult::Ok;
    } catch (const SQLite::Exception& e) {
        log_.write(std::string("database: open failed: ") + e.what());
        switch (e.getErrorCode()) {
            case SQLITE_NOTADB:
            case SQLITE_CORRUPT:
                return OpenResult::Broken;
            case SQLITE_READONLY:
            case SQLITE_PERM:
                return OpenResult::ReadOnly;
            default:
                return OpenResult::Failed;
        }
    } catch (const std::exception& e) {
        log_.write(std::string("database: open failed: ") + e.what());
        return OpenResult::Failed;
    }
}

void Database::openMemory(const std::string& copyFrom) {
    db_.reset();
    onDisk_ = false;
    try {
        db_ = std::make_unique<SQLite::Database>(":memory:", kOpenFlags);
    } catch (const std::exception& e) {
        log_.write(std::string("database: open failed: ") + e.what());
        return;
    }
    if (copyFrom.empty()) return;
    try {
        SQLite::Database source(copyFrom, SQLite::OPEN_READONLY);
        SQLite::Backup backup(*db_, source);
        backup.executeStep();
    } catch (const std::exception& e) {
        log_.write(std::string("database: reading the saved data failed: ") + e.what());
        openMemory({});  // a half-made copy would be worse than none
    }
}

std::string Database::moveAside(const std::string& path, bool withJournals) {
    char stamp[32];
    const engine::CivilTime t = clock_->utcNow();
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    const std::string base = path + ".broken-" + stamp;
    std::string kept = base;
    std::error_code ec;
    for (int n = 2; fs::exists(kept, ec) || fs::is_symlink(kept, ec); ++n)
        kept = base + "-" + engine::intText(n);

    fs::rename(path, kept, ec);
    if (ec) {
        log_.write("database: moving " + fs::path(path).filename().string() +
                   " aside failed: " + ec.message());
        return {};
    }
    if (!withJournals) return kept;
    // A journal left beside the broken file belongs to it; a fresh file must not pick it up.
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        if (!fs::exists(path + companion, ec)) continue;
        fs::rename(path + companion, kept + companion, ec);
        if (ec)
            log_.write("database: moving data.db" + std::string(companion) +
                       " aside failed: " + ec.message());
    }
    return kept;
}

void Database::createTablesAndFirstRows() {
    if (!db_) return;
    for (const char* sql : kTables) {
        try {
            db_->exec(sql);
        } catch (const std::exception& e) {
            log_.write(std::string("database: creating tables failed: ") + e.what());
        }
    }
    try {
        db_->exec(kHistoryIndex);
    } catch (const std::exception& e) {
        log_.write(std::string("database: creating the history index failed: ") + e.what());
    }
    migrate();

    // Every update of the setting row addresses id 1, so the first row is given that id outright.
    if (singleId("count settings", "SELECT count(*) FROM setting") == 0) {
        run("insert first setting",
            "INSERT INTO setting (id, isMetric, currentUserId, isBLE) VALUES (?, ?, ?, ?)",
            [](SQLite::Statement& s) {
                SQLite::bind(s, 1, 1, 1, 0);
                s.exec();
            });
    }
    if (singleId("count custom programs", "SELECT count(*) FROM custom") == 0) {
        const std::pair<int, int> rows[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
        for (const auto& [num, isMetric] : rows)
            insertCustom(num, isMetric, kZeroProfile, kZeroProfile, kZeroProfile);
    }
    checkHasUser();
}
