/*
 * Turns stored history rows into FIT or TCX files. exportHistory() reads a row and its samples,
 * builds a Workout from them and encodes it in memory; exportToFolder() does this for each id in
 * turn and puts the bytes on disk. A folder that cannot be made ends the whole export, while a row
 * that fails adds one error and the rest go on.
 */
#include "export/Export.h"

#include <filesystem>
#include <fstream>

#include "engine/Clock.h"
#include "engine/NumberText.h"
#include "export/Fit.h"
#include "export/Tcx.h"
#include "export/Workout.h"
#include "plugins/database.h"

namespace fs = std::filesystem;

namespace exporting {

std::optional<Format> formatNamed(std::string_view name) {
    if (name == "fit") return Format::Fit;
    if (name == "tcx") return Format::Tcx;
    return std::nullopt;
}

std::optional<ExportFile> exportHistory(Database& db, std::int64_t id, Format format, std::string* error) {
    const auto row = db.getHistory(id);
    if (!row) {
        if (error) *error = "workout " + engine::intText(id) + " is not stored";
        return std::nullopt;
    }
    // A row without samples still goes on, with nullopt in their place. The view points into blob,
    // which therefore has to outlive the call.
    const auto blob = db.getSamples(id);
    const auto workout =
        workoutFromHistory(*row, blob ? std::optional<std::string_view>(*blob) : std::nullopt, error);
    if (!workout) return std::nullopt;
    const engine::CivilTime t = engine::civilFromEpoch(workout->startUtc());
    ExportFile out;
    // Id 12 started 2024-11-25 14:30:45 UTC gives trelvo-12-20241125T143045Z.fit; the id keeps
    // apart workouts that start in the same second.
    out.name = "trelvo-" + engine::intText(id) + "-" + engine::paddedInt(t.year, 4) +
               engine::paddedInt(t.month, 2) + engine::paddedInt(t.day, 2) + "T" +
               engine::paddedInt(t.hour, 2) + engine::paddedInt(t.minute, 2) +
               engine::paddedInt(t.second, 2) + "Z" + (format == Format::Fit ? ".fit" : ".tcx");
    out.bytes = format == Format::Fit ? fit::encodeActivity(*workout) : tcx::encodeActivity(*workout);
    out.kind = workout->kind;
    return out;
}

ExportResult exportToFolder(Database& db, const std::vector<std::int64_t>& ids, Format format,
                            const std::string& folder) {
    ExportResult result;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        result.errors.push_back("the folder \"" + folder + "\" cannot be made");
        return result;
    }
    for (const std::int64_t id : ids) {
        std::string why;
        const auto file = exportHistory(db, id, format, &why);
        if (!file) {
            result.errors.push_back(why);
            continue;
        }
        // Written beside its place first, so a full disk never leaves half a file under its name.
        const fs::path path = fs::path(folder) / file->name;
        const fs::path part = path.string() + ".part";
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(file->bytes.data(), static_cast<std::streamsize>(file->bytes.size()));
            // Closing flushes the buffer, so the test below also sees an error that only shows at
            // the last write; a failed open ends there too.
            out.close();
            if (!out) {
                fs::remove(part, ec);
                result.errors.push_back("\"" + path.string() + "\" could not be written");
                continue;
            }
        }
        // Both names lie in one folder, so the rename need not copy, and it replaces an older file
        // of that name.
        fs::rename(part, path, ec);
        if (ec) {
            fs::remove(part, ec);
            result.errors.push_back("\"" + path.string() + "\" could not be written");
            continue;
        }
        result.written.push_back(path.string());
    }
    return result;
}

}  // namespace exporting
