/*
 * Fills the composer's table with one factory per navigation key. A factory builds a new scene
 * when the composer asks for its key, and passes it the one bundle of services shared by the whole
 * table. The keys are the strings that screens navigate with, so a key changed here must be
 * changed wherever it is used.
 */
#include "scene/scenes.h"

#include "App.h"
#include "scene/ScreenServices.h"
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
    // The bundle below is filled once, so what it refers to must be set up before this call. Where
    // the environment has no http client, app.offlineHttp takes its place.
    const AppEnv& env = app.env();
    // The screens' view of the app; the table's factories keep it for the screens they make.
    auto services = std::make_shared<ScreenServices>(
        ScreenServices{.state = app.state,
                       .hooks = app.hooks,
                       .stage = app.stage,
                       .composer = app.composer,
                       .loop = app.loop(),
                       .clock = env.clock,
                       .log = app.log(),
                       .bridge = app.bridge(),
                       .http = env.http ? *env.http : app.offlineHttp,
                       .db = app.db,
                       .strings = app.strings,
                       .ui = app.ui,
                       .bluetooth = app.bluetooth,
                       .heart = app.heart,
                       .cloud = app.cloud,
                       .uploads = app.uploads(),
                       .play = app.play,
                       .config = env.config,
                       .dataDir = env.dataDir,
                       .tempDir = env.tempDir,
                       .exports = app.exports(),
                       .signInBrowser = env.signInBrowser,
                       .followUserStrap = [&app] { app.followUserStrap(); }});
    // Each lambda holds a share of the bundle, but the scene receives a plain reference to it. The
    // factories must therefore outlive the scenes they make.
    c.define("scene.menu", [services] { return std::make_unique<MenuScene>(*services); });
    c.define("scene.devicelist", [services] { return makeDeviceListScene(*services); });
    c.define("scene.reload", [services] { return makeReloadScene(*services); });
    c.define("scene.quick", [services] { return makeQuickScene(*services); });
    // The choice object is made once, with the factory, and so lasts from one visit to the next;
    // choose itself runs for each new maps scene.
    c.define("scene.maps", [services, choice = std::make_shared<maps::ServiceChoice>()] {
        return makeMapsScene(*services, choice->choose(*services));
    });
    c.define("scene.program", [services] { return makeProgramScene(*services); });
    // This key and the next two are the ones program::screenFor returns.
    c.define("scene.normalProgram", [services] { return makeNormalProgramScene(*services); });
    c.define("scene.hrcProgram", [services] { return makeHrcProgramScene(*services); });
    c.define("scene.customProgram", [services] { return makeCustomProgramScene(*services); });
    c.define("scene.setting", [services] { return makeSettingScene(*services); });
    c.define("scene.bridgeSetting", [services] { return makeBridgeSettingScene(*services); });
    c.define("scene.history", [services] { return makeHistoryScene(*services); });
    c.define("scene.calendar", [services] { return makeCalendarScene(*services); });
    c.define("scene.workoutPage", [services] { return makeWorkoutPageScene(*services); });
}
