#pragma once
// Where exported workouts go, by the platform: on a desktop into a folder (its dialog's, or one
// fixed folder without a dialog); on a phone to the system's share sheet, from a folder of their own
// in the app's cache that is removed once the sheet is closed. The one way the history screen and a
// workout's page send files out.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/FolderPicker.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/ShareSheet.h"
#include "export/Export.h"

class Database;

namespace exporting {

class Exports {
  public:
    struct Deps {
        engine::Loop& loop;
        engine::Log& log;
        Database& db;
        engine::FolderPicker* picker = nullptr;    // none: into fallbackFolder
        engine::ShareSheet* shareSheet = nullptr;  // used when share is set
        bool share = false;                        // the platform hands files to its share sheet
        std::string fallbackFolder;                // empty: none
        std::string cacheDir;                      // the app's cache; shared files are written there
    };
    explicit Exports(Deps deps);
    ~Exports();
    Exports(const Exports&) = delete;
    Exports& operator=(const Exports&) = delete;

    bool shares() const { return d_.share && d_.shareSheet; }

    struct Sent {
        enum class End { Written, Shared, Cancelled, Failed } end = End::Failed;
        std::size_t files = 0;
        std::string folder;               // Written: where
        std::vector<std::string> errors;  // one sentence per row that did not go
    };
    // The rows' files out of the app; done runs once on the loop (not at all when the picker or the
    // sheet never answers).
    void send(const std::vector<std::int64_t>& ids, Format format, std::function<void(Sent)> done);

    // Where a share's files wait: shareRoot()/<n>/.
    std::string shareRoot() const;

  private:
    void write(const std::vector<std::int64_t>& ids, Format format, const std::string& folder,
               const std::function<void(Sent)>& done);
    void share(const std::vector<std::int64_t>& ids, Format format, std::function<void(Sent)> done);
    void removeLeftovers();

    Deps d_;
    int nextShare_ = 1;
    std::set<std::string> sharing_;  // folders the sheet still has
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace exporting
