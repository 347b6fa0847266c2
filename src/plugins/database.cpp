/*
 * Stores and reads users, the setting row, custom programs, workout history and map roads in
 * SQLite. Most operations pass a label, an SQL text and a lambda to run, which hands the lambda a
 * cached statement; the lambda binds, steps and fills a local that stays empty when anything
 * throws. History rows are read through historyRows instead, on two bare statements kept in their
 * own slots. Both kinds of statement belong to the connection in db_, so close drops them first. A
 * workout or upload mark that did not reach the file goes as a line into the file at
 * unstoredPath_, which the next open reads back.
 */
#include "plugins/database.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <SQLiteCpp/VariadicBind.h>
#include <sqlite3.h>
#include <unistd.h>

#include <utility>

#include "engine/NumberText.h"
#include "plugins/databaseRun.h"
#include "plugins/unstored.h"

namespace {

// The readers below fetch cells by position, so a column added, removed or moved in one of these
// lists must change in its reader too: nickname is second here and is column 1 in readUser.
const std::string kUserColumns =
    "id, nickname, age, sex, mhigh, mweight, imhigh, imweight, ovyUserId, ovyPassword";
const std::string kHistoryColumns =
    "id, programeName, distance, time, calories, speed, step, rpm, watt, heart, detail, isUploaded, "
    "savetime, currentUserId";
// Built at start-up from kHistoryColumns, so it must stay below that list: constants in one source
// file are initialized in the order they are written.
const std::string kGetHistorySql = "SELECT " + kHistoryColumns + " FROM history WHERE id = ?";
const std::string kCustomColumns = "id, num, isMetric, Speeds, Inclines, Resistances";
const std::string kRoadColumns = "id, jsonData, name";

// The statement must stand on a row, so callers call this only after executeStep gave true. A NULL
// cell reads as 0 or as an empty string.
User readUser(SQLite::Statement& s) {
    User u;
    u.id = s.getColumn(0).getInt64();
    u.nickname = s.getColumn(1).getString();
    u.age = s.getColumn(2).getInt();
    u.sex = s.getColumn(3).getInt();
    u.mhigh = s.getColumn(4).getInt();
    u.mweight = s.getColumn(5).getInt();
    u.imhigh = s.getColumn(6).getInt();
    u.imweight = s.getColumn(7).getInt();
    u.ovyUserId = s.getColumn(8).getString();
    u.ovyPassword = s.getColumn(9).getString();
    return u;
}

std::string text(sqlite3_stmt* s, int column) {
    // As SQLiteCpp reads a cell as text: its bytes as stored, a number in SQLite's text for it.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, column));
    // SQLite gives a null pointer for a NULL cell and for an empty one, so both become an empty
    // string. The length is asked after the pointer, because fetching a number this way first
    // turns it into text, and the count must be of that text.
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

// The measurements stay text, as they are stored; only the id and isUploaded are read as integers,
// and a NULL isUploaded counts as 0.
History readHistory(sqlite3_stmt* s) {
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
    return h;
}

Custom readCustom(SQLite::Statement& s) {
    Custom c;
    c.id = s.getColumn(0).getInt64();
    c.num = s.getColumn(1).getInt();
    c.isMetric = s.getColumn(2).getInt();
    c.Speeds = s.getColumn(3).getString();
    c.Inclines = s.getColumn(4).getString();
    c.Resistances = s.getColumn(5).getString();
    return c;
}

MapRoad readRoad(SQLite::Statement& s) {
    MapRoad r;
    r.id = s.getColumn(0).getInt64();
    r.jsonData = s.getColumn(1).getString();
    r.name = s.getColumn(2).getString();
    return r;
}

}  // namespace

// Only a reference is kept, so log must outlive every call that may write to it.
Database::Database(engine::Log& log) : log_(log) {}

// Defined here because the header only declares the SQLite classes, and their unique pointers need
// the full types to destroy them.
Database::~Database() {
    close();
}

void Database::Finalize::operator()(sqlite3_stmt* s) const {
    sqlite3_finalize(s);
}

// Harmless when nothing is open; open calls it first, and so does the destructor. Problems not yet
// taken stay in the queue, and it is open that clears them.
void Database::close() {
    // Statements must go before their connection.
    searchHistory_.reset();
    getHistory_.reset();
    statements_.clear();
    db_.reset();
    onDisk_ = false;
}

std::optional<StorageProblem> Database::takeStorageProblem() {
    if (problems_.empty()) return std::nullopt;
    StorageProblem first = std::move(problems_.front());
    problems_.pop_front();
    return first;
}

void Database::tell(StorageProblem problem) {
    problems_.push_back(std::move(problem));
}

// Needs an open connection. Statements are cached by their exact SQL text and compiled on first
// use; if compiling throws, nothing is cached and the next call tries again. A lambda given to run
// must not run the same SQL inside itself, as that would reset the statement it is stepping.
SQLite::Statement& Database::statement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        it = statements_.emplace(sql, std::make_unique<SQLite::Statement>(*db_, sql)).first;
    }
    SQLite::Statement& s = *it->second;
    // Resetting reports again the error of the statement's last failed step, and reset would throw
    // it here; tryReset lets one failure pass without spoiling the next use.
    s.tryReset();
    // A reset keeps the old bindings, so without this a parameter left unbound would carry over
    // the value of an earlier call.
    s.clearBindings();
    return s;
}

// Gives the first column of the first row. It is absent when there is no row, when the query
// failed, or when the cell is NULL, which is what max(id) gives on an empty table; count(*) gives
// 0 there.
std::optional<std::int64_t> Database::singleId(std::string_view what, const std::string& sql) {
    std::optional<std::int64_t> out;
    run(what, sql, [&](SQLite::Statement& s) {
        if (s.executeStep() && !s.getColumn(0).isNull()) out = s.getColumn(0).getInt64();
    });
    return out;
}

// --- user ---

void Database::checkHasUser() {
    // A failed count is absent, which is not equal to 0, so a read error does not add a profile.
    if (singleId("count users", "SELECT count(*) FROM user") == 0) addNewUser();
}

void Database::addNewUser() {
    const User d;
    addNewUserFromOVY(d.nickname, d.age, d.sex, d.mhigh, d.mweight, d.imhigh, d.imweight, "");
}

// Inserts the profile with an empty ovyPassword and makes it the current user, through
// newestUserId and setCurrentUserId. When the insert fails, the current user stays as it was.
void Database::addNewUserFromOVY(const std::string& nickname, int age, int sex, int mhigh, int mweight,
                                 int imhigh, int imweight, const std::string& ovyUserId) {
    const bool inserted = run(
        "insert user",
        "INSERT INTO user (nickname, age, sex, mhigh, mweight, imhigh, imweight, ovyUserId, ovyPassword) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        [&](SQLite::Statement& s) {
            SQLite::bind(s, nickname, age, sex, mhigh, mweight, imhigh, imweight, ovyUserId, std::string());
            s.exec();
        });
    if (!inserted) return;
    // Ids only grow, so the greatest one is the row just inserted.
    if (auto id = newestUserId()) setCurrentUserId(*id);
}

std::vector<User> Database::users() {
    std::vector<User> out;
    run("read users", "SELECT " + kUserColumns + " FROM user ORDER BY id DESC", [&](SQLite::Statement& s) {
        while (s.executeStep()) out.push_back(readUser(s));
    });
    return out;
}

std::optional<User> Database::getUser(std::int64_t id) {
    std::optional<User> out;
    run("read user", "SELECT " + kUserColumns + " FROM user WHERE id = ?", [&](SQLite::Statement& s) {
        s.bind(1, id);
        if (s.executeStep()) out = readUser(s);
    });
    return out;
}

std::optional<std::int64_t> Database::newestUserId() {
    return singleId("find newest user", "SELECT max(id) FROM user");
}

void Database::saveUser(const User& user) {
    run("save user",
        "UPDATE user SET nickname = ?, age = ?, sex = ?, mhigh = ?, mweight = ?, imhigh = ?, imweight = ?, "
        "ovyUserId = ?, ovyPassword = ? WHERE id = ?",
        [&](SQLite::Statement& s) {
            // The values follow the order of the placeholders, so the id comes last, for the WHERE
            // clause. An id without a row changes nothing and is not an error.
            SQLite::bind(s, user.nickname, user.age, user.sex, user.mhigh, user.mweight, user.imhigh,
                         user.imweight, user.ovyUserId, std::string(), user.id);
            s.exec();
        });
}

// The user's history rows stay; deleteHistoryOfUser removes those. The setting row is not touched
// either, so after deleting the current user getCurrentUser is absent until another id is set.
void Database::deleteUser(std::int64_t id) {
    run("delete user", "DELETE FROM user WHERE id = ?", [&](SQLite::Statement& s) {
        s.bind(1, id);
        s.exec();
    });
    saveStrap(id, std::nullopt);
}

// --- setting ---

std::optional<Setting> Database::getSetting() {
    std::optional<Setting> out;
    run("read setting", "SELECT id, isMetric, currentUserId, isBLE FROM setting ORDER BY id LIMIT 1",
        [&](SQLite::Statement& s) {
            if (!s.executeStep()) return;
            Setting st;
            st.id = s.getColumn(0).getInt64();
            st.isMetric = s.getColumn(1).getInt();
            st.currentUserId = s.getColumn(2).getInt64();
            st.isBLE = s.getColumn(3).getInt();
            out = st;
        });
    return out;
}

// Absent when there is no setting row, when a read failed, or when the stored id names a user that
// no longer exists.
std::optional<User> Database::getCurrentUser() {
    const auto setting = getSetting();
    if (!setting) return std::nullopt;
    return getUser(setting->currentUserId);
}

// Updates only the row with id 1, which createTablesAndFirstRows inserts under that id when the
// table is empty.
void Database::setCurrentUserId(std::int64_t id) {
    run("set current user", "UPDATE setting SET currentUserId = ? WHERE id = 1", [&](SQLite::Statement& s) {
        s.bind(1, id);
        s.exec();
    });
}

void Database::saveSetting(std::int64_t currentUserId, int isMetric, int isBLE) {
    run("save setting", "UPDATE setting SET currentUserId = ?, isMetric = ?, isBLE = ? WHERE id = 1",
        [&](SQLite::Statement& s) {
            SQLite::bind(s, currentUserId, isMetric, isBLE);
            s.exec();
        });
}

// --- custom ---

std::optional<Custom> Database::getCustom(int num, int isMetric) {
    // If several rows share num and isMetric, the newest one is used.
    std::optional<Custom> out;
    run("read custom program",
        "SELECT " + kCustomColumns + " FROM custom WHERE num = ? AND isMetric = ? ORDER BY id DESC LIMIT 1",
        [&](SQLite::Statement& s) {
            SQLite::bind(s, num, isMetric);
            if (s.executeStep()) out = readCustom(s);
        });
    return out;
}

// Changes every row with this num and isMetric, and does nothing when there is none; insertCustom
// is for that case.
void Database::saveCustom(int num, int isMetric, const std::string& speeds, const std::string& inclines,
                          const std::string& resistances) {
    run("save custom program",
        "UPDATE custom SET Speeds = ?, Inclines = ?, Resistances = ? WHERE num = ? AND isMetric = ?",
        [&](SQLite::Statement& s) {
            SQLite::bind(s, speeds, inclines, resistances, num, isMetric);
            s.exec();
        });
}

// Does not look for an existing row: a second call with the same num and isMetric adds a second
// one, and getCustom then reads the later.
void Database::insertCustom(int num, int isMetric, const std::string& speeds, const std::string& inclines,
                            const std::string& resistances) {
    run("insert custom program",
        "INSERT INTO custom (num, isMetric, Speeds, Inclines, Resistances) VALUES (?, ?, ?, ?, ?)",
        [&](SQLite::Statement& s) {
            SQLite::bind(s, num, isMetric, speeds, inclines, resistances);
            s.exec();
        });
}

// --- history ---

std::optional<std::int64_t> Database::insertHistory(const History& row) {
    // The injected clock, not SQLite's, so that pinned time in tests reaches the stored rows.
    const std::string savetime = engine::formatDateTime(clock_ ? clock_->utcNow() : engine::CivilTime{});
    // The same savetime goes into the table and into the kept line, so that findHistory can
    // recognise the row at the next open. A row stored on disk is not kept; one stored only in the
    // copy of an unusable file gives an id and is kept as well; a refused one gives no id and goes
    // to keepUnstored.
    const auto id = insertHistoryRow(row, savetime);
    // In the in-memory copy the row is only seen until the app ends: it is kept beside the file too.
    if (!id || (!onDisk_ && !unstoredPath_.empty())) keepUnstored(row, savetime);
    return id;
}

// Binds isUploaded as 0 whatever row says; takeUnstored sets the mark afterwards through
// setUploaded. The id is read right after exec, inside the lambda, so it stays absent when the
// insert throws and cannot be that of an earlier insert.
std::optional<std::int64_t> Database::insertHistoryRow(const History& row, const std::string& savetime) {
    std::optional<std::int64_t> id;
    run("insert history",
        "INSERT INTO history (programeName, distance, time, calories, speed, step, rpm, watt, heart, detail, "
        "isUploaded, savetime, currentUserId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        [&](SQLite::Statement& s) {
            SQLite::bind(s, row.programeName, row.distance, row.time, row.calories, row.speed, row.step,
                         row.rpm, row.watt, row.heart, row.detail, 0, savetime, row.currentUserId);
            s.exec();
            id = db_->getLastInsertRowid();
        });
    return id;
}

// Recognises a kept workout already stored, by user, savetime, time and detail together. This
// keeps takeUnstored from storing it twice and lets a later line carry the upload mark for it.
std::optional<std::int64_t> Database::findHistory(const History& row, const std::string& savetime) {
    std::optional<std::int64_t> found;
    run("find history",
        "SELECT id FROM history WHERE currentUserId = ? AND savetime = ? AND time = ? AND detail = ?",
        [&](SQLite::Statement& s) {
            SQLite::bind(s, row.currentUserId, savetime, row.time, row.detail);
            if (s.executeStep()) found = s.getColumn(0).getInt64();
        });
    return found;
}

// A workout that did not reach data.db is written beside it, so the next open stores it; the user is
// told either way.
void Database::keepUnstored(const History& row, const std::string& savetime) {
    // The path is empty when the database was opened in memory on purpose; there is then nowhere
    // to keep the row, and it is told as lost.
    if (!unstoredPath_.empty() &&
        writeDurably(unstoredPath_, unstored::lineFor(row, savetime) + "\n", true)) {
        tell({"storageWorkoutKept", {"\"" + unstoredPath_ + "\""}});
    } else {
        tell({"storageWorkoutLost", {}});
    }
}

// True only when all the bytes were written and synced to disk. It logs nothing itself, so callers
// must act on the result.
bool Database::writeDurably(const std::string& path, const std::string& bytes, bool append) {
    const int fd = unstored::openRegularForWriting(path, append);
    if (fd < 0) return false;
    // Only this process appends, so the end now is where these bytes begin.
    const off_t start = append ? ::lseek(fd, 0, SEEK_END) : 0;
    // One write may take fewer bytes than asked. Of 100 bytes, 60 and then 40 bring done to 100;
    // if the disk fills after 60, done stays at 60 and the result is false.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    // A line cut short (a full disk) is taken back: the next one appended would join it, and both be
    // unreadable.
    if (!ok && append && start >= 0 && ::ftruncate(fd, start) == 0) ::fsync(fd);
    ::close(fd);
    return ok;
}

// Only the first call on a slot compiles sql; later ones reuse the statement, so a slot must be
// given the same text each time. bind has to set every parameter, as old bindings are not cleared
// here.
template <class Bind>
std::vector<History> Database::historyRows(std::string_view what, BareStatement& slot, const std::string& sql,
                                           Bind&& bind) {
    std::vector<History> out;
    if (!db_) {
        log_.write("database: " + std::string(what) + " failed: no database");
        return out;
    }
    sqlite3* db = db_->getHandle();
    if (!slot) {
        sqlite3_stmt* prepared = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &prepared, nullptr);
        slot.reset(prepared);
        if (rc != SQLITE_OK) {
            log_.write("database: " + std::string(what) + " failed: " + sqlite3_errmsg(db));
            // The slot stays empty, so the next call prepares the statement again.
            slot.reset();
            return out;
        }
    }
    sqlite3_stmt* s = slot.get();
    int rc = bind(s);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back(readHistory(s));
    }
    // Only SQLITE_DONE means that all rows were read. A failed bind skips the stepping and ends
    // here too, and an error partway drops the rows already read, so that a partial list is not
    // taken for the whole.
    if (rc != SQLITE_DONE) {
        log_.write("database: " + std::string(what) + " failed: " + sqlite3_errmsg(db));
        out.clear();
    }
    sqlite3_reset(s);  // ends the read, so the file is not held
    return out;
}

// A missing row and a failed read look the same to the caller: both are absent, and only the
// failure is logged.
std::optional<History> Database::getHistory(std::int64_t id) {
    auto rows = historyRows("read history", getHistory_, kGetHistorySql,
                            [&](sqlite3_stmt* s) { return sqlite3_bind_int64(s, 1, id); });
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// The user id is stored as text, and SQLite never finds text "7" equal to integer 7. The ids are picked
// from the index first, so only they are sorted, not whole rows with their detail logs.
const std::string Database::kSearchHistorySql =
    "SELECT " + kHistoryColumns +
    " FROM history WHERE id IN (SELECT id FROM history WHERE currentUserId = ? AND savetime BETWEEN ? AND ?)"
    " ORDER BY id DESC";

std::vector<History> Database::searchHistory(std::int64_t userId, std::string_view from,
                                             std::string_view to) {
    // The bounds are compared as text, and a bare day sorts before every savetime within that day.
    // As from it therefore includes the day, but as to it shuts the day out unless a time is
    // added.
    const std::string user = engine::intText(userId);
    const auto bindText = [](sqlite3_stmt* s, int i, std::string_view text) {
        // An empty view may have no data, and a null pointer would bind NULL, which matches nothing.
        return sqlite3_bind_text(s, i, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT);
    };
    // The statement outlives this call with its bindings, which is why the texts are copied into
    // it. The first bind that fails ends the chain, and its code makes historyRows log and return
    // nothing.
    return historyRows("search history", searchHistory_, kSearchHistorySql, [&](sqlite3_stmt* s) {
        int rc = bindText(s, 1, user);
        if (rc == SQLITE_OK) rc = bindText(s, 2, from);
        if (rc == SQLITE_OK) rc = bindText(s, 3, to);
        return rc;
    });
}

std::optional<std::int64_t> Database::newestHistoryId() {
    return singleId("find newest history", "SELECT max(id) FROM history");
}

void Database::setUploaded(std::int64_t id) {
    run("mark history uploaded", "UPDATE history SET isUploaded = ? WHERE id = ?", [&](SQLite::Statement& s) {
        // The 1 is the value for isUploaded, not a parameter index: this form of bind fills the
        // placeholders from the first.
        SQLite::bind(s, 1, id);
        s.exec();
    });
}

void Database::markHistoryUploaded(std::int64_t id) {
    setUploaded(id);
    // Marked only in the in-memory copy, it would be uploaded again after the next start.
    if (onDisk_ || unstoredPath_.empty()) return;
    // Reads the row back, so the line carries the new mark and the row's own savetime. At the next
    // open takeUnstored stores the workout from its first line, finds it again for this one and
    // marks it. If the row is missing or the mark did not take, nothing is written.
    if (auto row = getHistory(id); row && row->isUploaded == 1) {
        if (!writeDurably(unstoredPath_, unstored::lineFor(*row, row->savetime) + "\n", true))
            log_.write("database: keeping the upload mark beside data.db failed");
    }
}

// Each delete runs by itself, and a failure in one does not stop the next. The history row goes
// last, so an interruption before then leaves it in place and the call can be repeated.
void Database::deleteHistory(std::int64_t id) {
    run("delete samples", "DELETE FROM samples WHERE id = ?", [&](SQLite::Statement& s) {
        s.bind(1, id);
        s.exec();
    });
    run("delete uploads", "DELETE FROM uploads WHERE id = ?", [&](SQLite::Statement& s) {
        s.bind(1, id);
        s.exec();
    });
    run("delete history", "DELETE FROM history WHERE id = ?", [&](SQLite::Statement& s) {
        s.bind(1, id);
        s.exec();
    });
}

// The history rows must go last: both subqueries find the ids through them, and would match
// nothing once they were gone.
void Database::deleteHistoryOfUser(std::int64_t userId) {
    run("delete uploads of user",
        "DELETE FROM uploads WHERE id IN (SELECT id FROM history WHERE currentUserId = ?)",
        [&](SQLite::Statement& s) {
            // Bound as text, because the column holds the user id as text and an integer would
            // match no row.
            s.bind(1, engine::intText(userId));
            s.exec();
        });
    run("delete samples of user",
        "DELETE FROM samples WHERE id IN (SELECT id FROM history WHERE currentUserId = ?)",
        [&](SQLite::Statement& s) {
            s.bind(1, engine::intText(userId));
            s.exec();
        });
    run("delete history of user", "DELETE FROM history WHERE currentUserId = ?", [&](SQLite::Statement& s) {
        s.bind(1, engine::intText(userId));
        s.exec();
    });
}

// --- mapRoad ---

std::vector<MapRoad> Database::mapRoads() {
    std::vector<MapRoad> out;
    run("read roads", "SELECT " + kRoadColumns + " FROM mapRoad ORDER BY id DESC", [&](SQLite::Statement& s) {
        while (s.executeStep()) out.push_back(readRoad(s));
    });
    return out;
}

std::optional<MapRoad> Database::getMapRoad(std::int64_t id) {
    std::optional<MapRoad> out;
    run("read road", "SELECT " + kRoadColumns + " FROM mapRoad WHERE id = ?", [&](SQLite::Statement& s) {
        s.bind(1, id);
        if (s.executeStep()) out = readRoad(s);
    });
    return out;
}

// Gives nothing back; a failed insert shows only in the log.
void Database::insertMapRoad(const std::string& jsonData, const std::string& name) {
    run("insert road", "INSERT INTO mapRoad (jsonData, name) VALUES (?, ?)", [&](SQLite::Statement& s) {
        SQLite::bind(s, jsonData, name);
        s.exec();
    });
}

void Database::deleteMapRoad(std::int64_t id) {
    run("delete road", "DELETE FROM mapRoad WHERE id = ?", [&](SQLite::Statement& s) {
        s.bind(1, id);
        s.exec();
    });
}
