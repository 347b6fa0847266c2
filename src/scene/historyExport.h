#pragma once
// The history screen's export: the ticked rows as FIT or TCX files, into a folder the platform's
// dialog gives (or "exports" beside data.db where there is none), then one alert with the outcome.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FolderPicker.h"
#include "engine/Lifetime.h"
#include "engine/Widgets.h"
#include "export/Export.h"
#include "plugins/i18n.h"

class Database;

class HistoryExport {
  public:
    struct Deps {
        engine::Widgets& widgets;
        Database& db;
        const i18n::Strings& strings;
        engine::FolderPicker* picker;
        std::string fallbackFolder;  // empty: none
        std::function<std::vector<std::int64_t>()> tickedIds;
        // The buttons' names begin with it: a screen coming in builds its own before the one going
        // out destroys its.
        std::string names = "BTN";
    };
    explicit HistoryExport(Deps deps) : d_(std::move(deps)) { visit_.begin(); }

    // The two buttons, side by side with their right edge at right.
    void build(double right, double y);
    void destroy();

  private:
    std::string str(const char* key) const;
    std::string name(exporting::Format format) const;
    void start(exporting::Format format);
    void write(exporting::Format format, const std::vector<std::int64_t>& ids, const std::string& folder);

    Deps d_;
    engine::Lifetime visit_;  // the folder dialog may answer after the screen is gone
};
