#pragma once
// The history screen's uploads to the training platforms: one button beside the exports asks which
// platform, then the ticked rows go there one after another behind a lock window with a counter,
// and one alert tells how each went. Each row goes through Uploads::upload, which never sends a row
// twice to the same platform.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Lifetime.h"
#include "engine/Widgets.h"
#include "plugins/i18n.h"
#include "upload/Uploads.h"

class HistoryUpload {
  public:
    struct Deps {
        engine::Widgets& widgets;
        upload::Uploads& uploads;
        const i18n::Strings& strings;
        std::function<std::vector<std::int64_t>()> tickedIds;
        // Unused since the count went onto the lock window's panel; kept while callers still pass it.
        double screenW = 0, screenH = 0;
        // A workout's page: its own button name (the history going out destroys its own after the
        // page has built), and the question for one workout.
        std::string button = "BTN_UPLOAD_PLATFORM";
        const char* question = "uploadChoose";
    };
    explicit HistoryUpload(Deps deps) : d_(std::move(deps)) { visit_.begin(); }

    // The button, its right edge at right.
    void build(double right, double y);
    void destroy();

    // The names of the platforms as the screens show them.
    static const char* nameKey(upload::Platform platform);
    // What an outcome is called in the outcome alert.
    static const char* resultKey(upload::Result result);

  private:
    std::string str(const char* key) const;
    void choose();
    void start(upload::Platform platform, std::vector<std::int64_t> ids);
    void next();
    void report();

    Deps d_;
    upload::Platform platform_ = upload::Platform::Key;
    std::vector<std::int64_t> queue_;
    std::size_t done_ = 0;
    std::map<upload::Result, int> counts_;
    std::vector<std::string> reasons_;
    engine::Lifetime visit_;  // replies may come after the screen is gone
};
