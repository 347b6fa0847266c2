#pragma once
// trelvo-headless --data DIR --export ID|all --format fit|tcx --out DIR: stored workouts as files.

#include <ostream>
#include <string>

struct ExportCommand {
    std::string data, which, format, out;
};

// Prints one line per file written and per row that was not; 0 when every row was written.
int runExport(const ExportCommand& c, std::ostream& out, std::ostream& err);
