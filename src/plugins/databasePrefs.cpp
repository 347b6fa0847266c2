// App-wide choices by name (table preferences). The table is made on first use: files of older
// versions get it without a schema step, and older versions leave a table they do not know alone.

#include <SQLiteCpp/SQLiteCpp.h>

#include "plugins/database.h"
#include "plugins/databaseRun.h"

const char* const Database::kPreferencesTable =
    "CREATE TABLE IF NOT EXISTS preferences (name TEXT PRIMARY KEY, value TEXT NOT NULL)";

std::optional<std::string> Database::getPreference(std::string_view key) {
    std::optional<std::string> out;
    if (!run("make preferences", kPreferencesTable, [](SQLite::Statement& s) { s.exec(); })) return out;
    run("read preference", "SELECT value FROM preferences WHERE name = ?", [&](SQLite::Statement& s) {
        s.bind(1, std::string(key));
        if (s.executeStep()) out = s.getColumn(0).getString();
    });
    return out;
}

void Database::setPreference(std::string_view key, std::string_view value) {
    if (!run("make preferences", kPreferencesTable, [](SQLite::Statement& s) { s.exec(); })) return;
    run("save preference", "INSERT OR REPLACE INTO preferences (name, value) VALUES (?, ?)",
        [&](SQLite::Statement& s) {
            s.bind(1, std::string(key));
            s.bind(2, std::string(value));
            s.exec();
        });
}
