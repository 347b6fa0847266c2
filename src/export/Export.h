#pragma once
// Stored workouts as files for training platforms: FIT or TCX, written into a folder. One path for
// the history screen, the end of a workout and the command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/Workout.h"

class Database;

namespace exporting {

enum class Format { Fit, Tcx };
std::optional<Format> formatNamed(std::string_view name);  // "fit" or "tcx"

struct ExportFile {
    std::string name;  // "trelvo-<id>-<UTC start>.<fit|tcx>"
    std::string bytes;
    Kind kind = Kind::TreadmillRun;  // what the platforms call its sport
};
// The file of one history row; absent with the reason in *error.
std::optional<ExportFile> exportHistory(Database& db, std::int64_t id, Format format, std::string* error);

struct ExportResult {
    std::vector<std::string> written;  // paths
    std::vector<std::string> errors;   // one sentence per row that was not written
};
// Writes each row's file into folder (made when missing), replacing a file of the same name whole.
ExportResult exportToFolder(Database& db, const std::vector<std::int64_t>& ids, Format format,
                            const std::string& folder);

}  // namespace exporting
