// The tables after the first version: the per-second record beside each history row (table
// samples, one blob per row, keyed by the row's id), the uploads table and each profile's heart-rate
// strap (table heartStrap), and the schema version steps that add them to files made before them.

#include <SQLiteCpp/SQLiteCpp.h>

#include "plugins/database.h"
#include "plugins/databaseRun.h"

const char* const Database::kSamplesTable =
    "CREATE TABLE IF NOT EXISTS samples (id INTEGER PRIMARY KEY, data BLOB NOT NULL)";

const char* const Database::kStrapTable =
    "CREATE TABLE IF NOT EXISTS heartStrap (userId INTEGER PRIMARY KEY, device TEXT NOT NULL, name TEXT NOT "
    "NULL)";

namespace {
// PRAGMA user_version: 0 for files made before the per-second record, 1 before the uploads table,
// 2 before the straps.
constexpr int kSamplesVersion = 1, kUploadsVersion = 2, kStrapVersion = 3;
}  // namespace

void Database::migrate() {
    if (!db_) return;
    // Tables alone: every row already stored stays as it is (older rows export from their detail
    // log; a profile without a strap row reads the console). A later version's number is kept.
    const std::pair<const char*, int> steps[] = {
        {kSamplesTable, kSamplesVersion}, {kUploadsTable, kUploadsVersion}, {kStrapTable, kStrapVersion}};
    try {
        const int version = db_->execAndGet("PRAGMA user_version").getInt();
        for (const auto& [table, after] : steps) {
            db_->exec(table);
            if (version < after) db_->exec("PRAGMA user_version = " + std::string(1, char('0' + after)));
        }
    } catch (const std::exception& e) {
        log_.write(std::string("database: a schema step failed: ") + e.what());
    }
}

std::optional<StrapChoice> Database::getStrap(std::int64_t userId) {
    std::optional<StrapChoice> out;
    run("read strap", "SELECT device, name FROM heartStrap WHERE userId = ?", [&](SQLite::Statement& s) {
        s.bind(1, userId);
        if (s.executeStep()) out = StrapChoice{s.getColumn(0).getString(), s.getColumn(1).getString()};
    });
    return out;
}

void Database::saveStrap(std::int64_t userId, const std::optional<StrapChoice>& strap) {
    if (!strap) {
        run("forget strap", "DELETE FROM heartStrap WHERE userId = ?", [&](SQLite::Statement& s) {
            s.bind(1, userId);
            s.exec();
        });
        return;
    }
    run("save strap", "INSERT OR REPLACE INTO heartStrap (userId, device, name) VALUES (?, ?, ?)",
        [&](SQLite::Statement& s) {
            s.bind(1, userId);
            s.bind(2, strap->id);
            s.bind(3, strap->name);
            s.exec();
        });
}

bool Database::insertSamples(std::int64_t historyId, const std::string& blob) {
    return run("insert samples", "INSERT OR REPLACE INTO samples (id, data) VALUES (?, ?)",
               [&](SQLite::Statement& s) {
                   s.bind(1, historyId);
                   s.bind(2, blob.data(), static_cast<int>(blob.size()));
                   s.exec();
               });
}

std::optional<std::string> Database::getSamples(std::int64_t historyId) {
    std::optional<std::string> out;
    run("read samples", "SELECT data FROM samples WHERE id = ?", [&](SQLite::Statement& s) {
        s.bind(1, historyId);
        if (s.executeStep()) {
            const auto column = s.getColumn(0);
            out = std::string(static_cast<const char*>(column.getBlob()),
                              static_cast<std::size_t>(column.getBytes()));
        }
    });
    return out;
}

std::vector<std::int64_t> Database::historyIds() {
    std::vector<std::int64_t> out;
    run("read history ids", "SELECT id FROM history ORDER BY id", [&](SQLite::Statement& s) {
        while (s.executeStep()) out.push_back(s.getColumn(0).getInt64());
    });
    return out;
}
