/*
 * Checks the export options, opens the workout store, writes the chosen workouts to a folder and
 * reports each file and error. The exit status is 2 for bad options, 1 for a missing data.db or
 * any export error, and 0 otherwise, which includes an empty store.
 */
#include "ExportCommand.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/NumberText.h"
#include "export/Export.h"
#include "plugins/database.h"
#include "plugins/i18n.h"

int runExport(const ExportCommand& c, std::ostream& out, std::ostream& err) {
    const auto format = exporting::formatNamed(c.format);
    if (!format) {
        err << "trelvo-headless: --format must be fit or tcx\n";
        return 2;
    }
    if (c.data.empty() || c.out.empty()) {
        err << "trelvo-headless: --export needs --data DIR and --out DIR\n";
        return 2;
    }
    const auto one = engine::parseInt(c.which);
    // Past this check the number is missing only when the word is all; the choice of ids below
    // relies on that.
    if (c.which != "all" && (!one || *one <= 0)) {
        err << "trelvo-headless: --export takes a workout id or all, not '" << c.which << "'\n";
        return 2;
    }
    // Opening would make an empty store where there is none.
    std::error_code ec;
    // With the error code overload an unreadable path counts as no store instead of throwing.
    if (!std::filesystem::is_regular_file(std::filesystem::path(c.data) / "data.db", ec)) {
        err << "trelvo-headless: no stored workouts in " << c.data << " (no data.db)\n";
        return 1;
    }
    engine::Log log;
    engine::SystemClock clock;
    Database db(log);
    db.open(c.data, clock);
    // A storage problem is only printed: the export goes on and the exit status does not change.
    if (const auto problem = db.takeStorageProblem())
        err << "trelvo-headless: " << i18n::Strings().fill(problem->key, problem->args) << "\n";
    const std::vector<std::int64_t> ids = one ? std::vector<std::int64_t>{*one} : db.historyIds();
    const auto result = exporting::exportToFolder(db, ids, *format, c.out);
    for (const auto& path : result.written) out << "exported " << path << "\n";
    for (const auto& why : result.errors) err << "trelvo-headless: " << why << "\n";
    if (ids.empty()) out << "no stored workouts\n";
    return result.errors.empty() ? 0 : 1;
}
