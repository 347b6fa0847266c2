#include "scene/scenes.h"

#include "App.h"
#include "scene/maps.h"
#include "scene/menu.h"
#include "scene/quick.h"
#include "scene/screens.h"

void defineScenes(App& app) {
    auto& c = app.composer;
    c.define("scene.menu", [&app] { return std::make_unique<MenuScene>(app); });
    c.define("scene.devicelist", [&app] { return makeDeviceListScene(app); });
    c.define("scene.reload", [&app] { return makeReloadScene(app); });
    c.define("scene.quick", [&app] { return makeQuickScene(app); });
    c.define("scene.maps", [&app, choice = std::make_shared<maps::ServiceChoice>()] {
        return makeMapsScene(app, choice->choose(app));
    });
    for (const char* name : {"program", "normalProgram", "hrcProgram", "customProgram", "history",
                             "calendar", "setting"}) {
        c.define(std::string("scene.") + name, [&app, name] { return makePlaceholderScene(app, name); });
    }
}
