#include "scene/scenes.h"

#include "App.h"
#include "scene/bridgeSetting.h"
#include "scene/calendar.h"
#include "scene/customProgram.h"
#include "scene/history.h"
#include "scene/hrcProgram.h"
#include "scene/maps.h"
#include "scene/menu.h"
#include "scene/normalProgram.h"
#include "scene/program.h"
#include "scene/quick.h"
#include "scene/screens.h"
#include "scene/setting.h"
#include "scene/workoutPage.h"

void defineScenes(App& app) {
    auto& c = app.composer;
    c.define("scene.menu", [&app] { return std::make_unique<MenuScene>(app); });
    c.define("scene.devicelist", [&app] { return makeDeviceListScene(app); });
    c.define("scene.reload", [&app] { return makeReloadScene(app); });
    c.define("scene.quick", [&app] { return makeQuickScene(app); });
    c.define("scene.maps", [&app, choice = std::make_shared<maps::ServiceChoice>()] {
        return makeMapsScene(app, choice->choose(app));
    });
    c.define("scene.program", [&app] { return makeProgramScene(app); });
    c.define("scene.normalProgram", [&app] { return makeNormalProgramScene(app); });
    c.define("scene.hrcProgram", [&app] { return makeHrcProgramScene(app); });
    c.define("scene.customProgram", [&app] { return makeCustomProgramScene(app); });
    c.define("scene.setting", [&app] { return makeSettingScene(app); });
    c.define("scene.bridgeSetting", [&app] { return makeBridgeSettingScene(app); });
    c.define("scene.history", [&app] { return makeHistoryScene(app); });
    c.define("scene.calendar", [&app] { return makeCalendarScene(app); });
    c.define("scene.workoutPage", [&app] { return makeWorkoutPageScene(app); });
}
