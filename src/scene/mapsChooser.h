#pragma once
// The route screen's chooser: the native map's button and the favourite roads (chosen, deleted in
// editing mode, or a word on what the list is for while it is empty), and, once a route comes from
// the map, the field that keeps it as a favourite until the ride starts.

#include <functional>
#include <string>

#include "engine/Loop.h"
#include "engine/NativeBridge.h"
#include "engine/Node.h"
#include "engine/Widgets.h"
#include "plugins/PlayDelegate.h"
#include "plugins/database.h"
#include "plugins/i18n.h"
#include "state.h"

class MapsChooser {
  public:
    struct Deps {
        engine::Widgets& widgets;
        const i18n::Strings& strings;
        Database& db;
        AppState& state;
        engine::Loop& loop;
        engine::NativeBridge& bridge;
        const PlayDelegate& play;  // its guard: nothing runs once the screen is gone
        std::function<void(const std::string& json)> chosen;  // a favourite road's route was picked
    };

    explicit MapsChooser(Deps deps) : d_(std::move(deps)) {}

    // Over the whole screen, in the start panel's group.
    void build(engine::Group& pause);
    // A route from the native map: it may be kept as a favourite under a name.
    void offerToKeep(const std::string& json);
    // A route is loaded: the chooser goes.
    void close();
    void removeNameField();
    void destroy();

  private:
    std::string text(const char* key) const { return d_.strings.str(key).value_or(key); }
    void showRoadCount();
    void keepFavourite();

    Deps d_;
    std::string routeText_;  // the route offered to keep
    engine::Group *chooser_ = nullptr, *heading_ = nullptr, *noRoads_ = nullptr;
    engine::Image* addButton_ = nullptr;
    engine::Text* nameLabel_ = nullptr;
};
