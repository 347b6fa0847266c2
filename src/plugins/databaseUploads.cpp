// Where each history row went on the training platforms (table uploads, one row per history row and
// platform), so that a workout is never sent to one twice.

#include <SQLiteCpp/SQLiteCpp.h>

#include "plugins/database.h"
#include "plugins/databaseRun.h"

const char* const Database::kUploadsTable =
    "CREATE TABLE IF NOT EXISTS uploads (id INTEGER NOT NULL, platform TEXT NOT NULL, state TEXT NOT NULL, "
    "uploadId TEXT NOT NULL DEFAULT '', activityId TEXT NOT NULL DEFAULT '', PRIMARY KEY (id, platform))";

std::optional<UploadRecord> Database::getUpload(std::int64_t historyId, std::string_view platform) {
    std::optional<UploadRecord> out;
    run("read upload", "SELECT state, uploadId, activityId FROM uploads WHERE id = ? AND platform = ?",
        [&](SQLite::Statement& s) {
            s.bind(1, historyId);
            s.bind(2, std::string(platform));
            if (s.executeStep())
                out = UploadRecord{s.getColumn(0).getString(), s.getColumn(1).getString(),
                                   s.getColumn(2).getString()};
        });
    return out;
}

// An upload may end after its row was deleted: then there is nothing left to mark.
bool Database::setUpload(std::int64_t historyId, std::string_view platform, const UploadRecord& record) {
    return run("write upload",
               "INSERT OR REPLACE INTO uploads (id, platform, state, uploadId, activityId) "
               "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS (SELECT 1 FROM history WHERE id = ?1)",
               [&](SQLite::Statement& s) {
                   s.bind(1, historyId);
                   s.bind(2, std::string(platform));
                   s.bind(3, record.state);
                   s.bind(4, record.uploadId);
                   s.bind(5, record.activityId);
                   s.exec();
               });
}

void Database::deleteUpload(std::int64_t historyId, std::string_view platform) {
    run("delete upload", "DELETE FROM uploads WHERE id = ? AND platform = ?", [&](SQLite::Statement& s) {
        s.bind(1, historyId);
        s.bind(2, std::string(platform));
        s.exec();
    });
}
