#pragma once
// The history screen's export: the ticked rows as FIT or TCX files, sent out the platform's way
// (exporting::Exports: a folder, or the phone's share sheet), then an alert with the outcome where
// the user needs one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Lifetime.h"
#include "engine/Widgets.h"
#include "export/Exports.h"
#include "plugins/i18n.h"

class HistoryExport {
  public:
    struct Deps {
        engine::Widgets& widgets;
        exporting::Exports& exports;
        const i18n::Strings& strings;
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
    void sent(const exporting::Exports::Sent& sent);

    Deps d_;
    engine::Lifetime visit_;  // the folder dialog or the share sheet may answer after the screen is gone
};
