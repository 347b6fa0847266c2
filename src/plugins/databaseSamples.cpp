// The per-second record beside each history row (table samples, one blob per row, keyed by the
// row's id) and the schema version steps that add it and the uploads table to files made before.

#include <SQLiteCpp/SQLiteCpp.h>

#include "plugins/database.h"
#include "plugins/databaseRun.h"

const char* const Database::kSamplesTable =
    "CREATE TABLE IF NOT EXISTS samples (id INTEGER PRIMARY KEY, data BLOB NOT NULL)";

namespace {
// PRAGMA user_version: 0 for files made before the per-second record, 1 before the uploads table.
constexpr int kSchemaVersion = 2;
}  // namespace

void Database::migrate() {
    if (!db_) return;
    try {
        const int version = db_->execAndGet("PRAGMA user_version").getInt();
        // Tables alone; every row already stored stays as it is and exports from its detail log.
        db_->exec(kSamplesTable);
        db_->exec(kUploadsTable);
        if (version < kSchemaVersion)
            db_->exec("PRAGMA user_version = " + std::string(1, '0' + kSchemaVersion));
    } catch (const std::exception& e) {
        log_.write(std::string("database: adding the samples and uploads tables failed: ") + e.what());
    }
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
