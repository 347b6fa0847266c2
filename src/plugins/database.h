#pragma once
// The local database "data.db": profiles, the settings row, the user programs, the workout history and
// the favourite roads. Every operation binds its values, logs one line when it fails and never throws;
// a failed read gives absent or an empty list.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "records.h"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite
struct sqlite3_stmt;

// Something the user must know about storage: a sentence of the string table, with what its %1 and %2
// stand for.
struct StorageProblem {
    std::string key;
    std::vector<std::string> args;
    bool operator==(const StorageProblem&) const = default;
};

class Database {
  public:
    explicit Database(engine::Log& log);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens folder/data.db (folder and file are created when missing; an empty folder means an
    // in-memory database), creates the tables, the first-start rows and a current user. A file that is
    // not a readable database is moved aside, never deleted; an unwritable folder leaves the app running
    // on an in-memory copy. clock dates the history rows and names a file moved aside; it must outlive
    // the open connection.
    void open(const std::string& folder, const engine::Clock& clock);
    void close();
    // What the user must be told (at open, or about a workout just stored), oldest first; each once.
    std::optional<StorageProblem> takeStorageProblem();
    // Whether the connection writes to a file (false when running in memory).
    bool onDisk() const { return onDisk_; }

    void checkHasUser();
    void addNewUser();
    void addNewUserFromOVY(const std::string& nickname, int age, int sex, int mhigh, int mweight, int imhigh,
                           int imweight, const std::string& ovyUserId);

    std::vector<User> users();  // newest first
    std::optional<User> getUser(std::int64_t id);
    std::optional<std::int64_t> newestUserId();
    void saveUser(const User& user);  // ovyPassword is always written empty
    void deleteUser(std::int64_t id);

    std::optional<Setting> getSetting();
    std::optional<User> getCurrentUser();
    void setCurrentUserId(std::int64_t id);
    void saveSetting(std::int64_t currentUserId, int isMetric, int isBLE);

    std::optional<Custom> getCustom(int num, int isMetric);
    void saveCustom(int num, int isMetric, const std::string& speeds, const std::string& inclines,
                    const std::string& resistances);
    // For a program whose row went missing from the file.
    void insertCustom(int num, int isMetric, const std::string& speeds, const std::string& inclines,
                      const std::string& resistances);

    // Stores every field as text except isUploaded (0) and savetime (the clock's UTC time in the form
    // of DATETIME('now')). Gives the new row's id, so an upload can mark exactly this row. A row that
    // does not reach the file (refused, or the file could not be used at open and the row went into the
    // in-memory copy) is kept in data.db.unstored beside it, which the next open that can stores, and
    // takeStorageProblem says so.
    std::optional<std::int64_t> insertHistory(const History& row);
    std::optional<History> getHistory(std::int64_t id);
    // Rows of one user whose savetime lies in [from, to] (texts compared as stored), newest first.
    std::vector<History> searchHistory(std::int64_t userId, std::string_view from, std::string_view to);
    // Its statement (user id as text, from, to), so that a benchmark can run the very same one bare.
    static const std::string kSearchHistorySql;
    std::optional<std::int64_t> newestHistoryId();
    void markHistoryUploaded(std::int64_t id);  // kept beside the file too, as insertHistory keeps a row
    void deleteHistory(std::int64_t id);
    void deleteHistoryOfUser(std::int64_t userId);
    // Every history row's id, oldest first.
    std::vector<std::int64_t> historyIds();

    // The per-second record of a history row (exporting/Samples.h); deleted with its row.
    bool insertSamples(std::int64_t historyId, const std::string& blob);
    std::optional<std::string> getSamples(std::int64_t historyId);
    static const char* const kSamplesTable;

    // App-wide choices kept by name (the training-app bridge's); absent when never stored.
    std::optional<std::string> getPreference(std::string_view key);
    void setPreference(std::string_view key, std::string_view value);
    static const char* const kPreferencesTable;

    // Where a history row went on a training platform (table uploads, keyed by row and platform);
    // deleted with its row.
    std::optional<UploadRecord> getUpload(std::int64_t historyId, std::string_view platform);
    bool setUpload(std::int64_t historyId, std::string_view platform, const UploadRecord& record);
    void deleteUpload(std::int64_t historyId, std::string_view platform);
    static const char* const kUploadsTable;
    // The heart-rate strap a profile reads; none when it reads the console's. Deleted with the profile.
    std::optional<StrapChoice> getStrap(std::int64_t userId);
    void saveStrap(std::int64_t userId, const std::optional<StrapChoice>& strap);
    static const char* const kStrapTable;

    std::vector<MapRoad> mapRoads();  // newest first
    std::optional<MapRoad> getMapRoad(std::int64_t id);
    void insertMapRoad(const std::string& jsonData, const std::string& name);
    void deleteMapRoad(std::int64_t id);

  private:
    enum class OpenResult { Ok, Broken, ReadOnly, Failed };
    // History rows are read on the bare C API: a search reads thousands of cells, and SQLiteCpp's
    // cell reader copies a shared pointer for each.
    struct Finalize {
        void operator()(sqlite3_stmt* s) const;
    };
    using BareStatement = std::unique_ptr<sqlite3_stmt, Finalize>;

    OpenResult openFile(const std::string& path);
    void openMemory(const std::string& copyFrom);
    void createTablesAndFirstRows();
    // The schema version steps after the tables of the first version.
    void migrate();
    std::string moveAside(const std::string& path, bool withJournals);
    void takeUnstored();
    void setUnstoredAside(const std::string& kept);
    std::optional<std::int64_t> insertHistoryRow(const History& row, const std::string& savetime);
    std::optional<std::int64_t> findHistory(const History& row, const std::string& savetime);
    void setUploaded(std::int64_t id);
    void keepUnstored(const History& row, const std::string& savetime);
    static bool writeDurably(const std::string& path, const std::string& bytes, bool append);

    // Runs fn with the cached statement for sql, reset and unbound; catches and logs every failure.
    template <class Fn>
    bool run(std::string_view what, const std::string& sql, Fn&& fn);
    SQLite::Statement& statement(const std::string& sql);
    // The rows of the statement in slot (prepared from sql the first time), after bind(statement)
    // gave SQLITE_OK; empty when anything failed, which is logged.
    template <class Bind>
    std::vector<History> historyRows(std::string_view what, BareStatement& slot, const std::string& sql,
                                     Bind&& bind);
    std::optional<std::int64_t> singleId(std::string_view what, const std::string& sql);

    engine::Log& log_;
    const engine::Clock* clock_ = nullptr;
    std::unique_ptr<SQLite::Database> db_;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
    BareStatement searchHistory_, getHistory_;
    void tell(StorageProblem problem);
    std::deque<StorageProblem> problems_;
    std::string unstoredPath_;  // data.db.unstored beside a file; empty in memory
    bool onDisk_ = false;
};
