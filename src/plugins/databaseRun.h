#pragma once
// How every statement of the database runs: prepared once, reset after use, and a failure logged in
// one line instead of thrown. For the database's own sources only.

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <string>
#include <string_view>

#include "plugins/database.h"

template <class Fn>
bool Database::run(std::string_view what, const std::string& sql, Fn&& fn) {
    if (!db_) {
        log_.write("database: " + std::string(what) + " failed: no database");
        return false;
    }
    SQLite::Statement* s = nullptr;
    try {
        s = &statement(sql);
        fn(*s);
        s->tryReset();  // ends the read, so the file is not held
        return true;
    } catch (const std::exception& e) {
        if (s) s->tryReset();
        log_.write("database: " + std::string(what) + " failed: " + e.what());
        return false;
    }
}
