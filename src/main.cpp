// The start-up sequence and the process-wide key and application event handlers.

#include "App.h"
#include "engine/Assets.h"
#include "engine/Widgets.h"
#include "scene/scenes.h"
#include "upload/SecretFile.h"

// Several callbacks capture this and call polling, play or ui before those members exist, which
// works only as long as no constructor runs them. Members are built in the order the class
// declares them, not the order written here: display must precede stage, and env_ must come after
// every member that reads env, because it moves env away. The body therefore uses env_.
App::App(AppEnv env)
    : display(chooseDisplay(env.platform.info().model, env.platform.info().pixelWidth,
                            env.platform.info().pixelHeight)),
      stage(env.loop, display.width, display.height),
      composer(stage),
      db(env.log),
      bluetooth(Bluetooth::Deps{state, hooks, env.loop, env.log, env.bridge, db,
                                [this] { showDisconnectedWindow(); },
                                env.platform.info().environment == "simulator",
                                [this](std::int64_t delayMs) { polling.startSent(delayMs); }}),
      polling(Polling::Deps{state, hooks, env.loop, env.log, bluetooth, [this] { play.countForStart(); },
                            [this] { play.startRefused(); },
                            [this](SetPoint p) { return play.shownSetPoint(p); },
                            [this] { play.heartMotion(); }}),
      ui(UIBase::Deps{state, stage, composer, env.loop, env.bridge, db}),
      play(PlayDelegate::Deps{state, hooks, stage, env.loop, env.clock, strings, ui, db, bluetooth, heart,
                              [this] { return composer.currentKey(); },
                              env.platform.info().environment == "simulator",
                              [this] { reportStorageProblem(); }}),
      heart(HeartSource::Deps{env.loop, env.log, [this](int bpm) { play.strapReading(bpm); },
                              [this] { play.showHeartSource(); }, env.strapPort}),
      offlineHttp(env.loop),
      cloud(env.http ? *env.http : offlineHttp, env.log, db, state),
      env_(std::move(env)) {
    stage.setImageSizes([](std::string_view path) { return engine::imageSize(path); });
    // Needed before uploads_ is built, which dereferences ownSecrets_ when the environment brings
    // no store. Without a data directory there is no place for a file, so the store is in memory.
    if (!env_.secrets) {
        if (env_.dataDir.empty()) {
            ownSecrets_ = std::make_unique<engine::MemorySecretStore>();
        } else {
            ownSecrets_ = std::make_unique<upload::SecretFile>(env_.dataDir + "/secrets.json", env_.log);
        }
    }
    uploads_ =
        std::make_unique<upload::Uploads>(upload::Uploads::Deps{env_.http ? *env_.http : offlineHttp,
                                                                env_.loop,
                                                                env_.clock,
                                                                env_.log,
                                                                env_.secrets ? *env_.secrets : *ownSecrets_,
                                                                db,
                                                                env_.config,
                                                                {}});
    // Stays empty without a data directory, so that the paths below stay empty too instead of
    // pointing at the file system's root. A dataDir of "/data" gives "/data/exports" and, if no
    // cacheDir is set, "/data/cache".
    const std::string besideData = env_.dataDir.empty() ? std::string() : env_.dataDir + "/";
    exports_ = std::make_unique<exporting::Exports>(exporting::Exports::Deps{
        env_.loop, env_.log, db, env_.folderPicker, env_.shareSheet, env_.platform.info().ui == "phone",
        besideData.empty() ? "" : besideData + "exports",
        !env_.cacheDir.empty() ? env_.cacheDir
        : besideData.empty()   ? ""
                               : besideData + "cache"});
    hooks.uploadAfterWorkout = [this](std::int64_t historyId) {
        cloud.uploadAfterWorkout(
            [this](const std::string& title, const std::string& text) {
                stage.widgets().alert({.title = title, .message = text, .buttons = {strings.text("ok")}});
            },
            [this](std::string_view key) { return strings.str(key); }, historyId);
    };
    // Comes last because the scenes are handed the whole App.
    defineScenes(*this);
}

// Runs once; a second call returns at the guard. The order matters: the database opens before the
// strap, user and settings are read from it, and the strings load before any text is shown.
void App::start() {
    if (started_) return;
    started_ = true;
    const auto& info = env_.platform.info();

    env_.platform.hideStatusBar();
    db.open(env_.dataDir, env_.clock);
    strings.load(info.locale, env_.log);
    ui.load();
    followUserStrap();

    setStartValues();

    // These empty hooks are set ahead of load() and install(), because the last assignment counts
    // and would otherwise wipe out a hook set there.
    hooks.setMapData = [](const std::string&) {};
    hooks.readMessage = [](const std::string&) {};

    env_.log.write(info.model);

    // The simulator gets no link, polling or bridge callbacks. registerCallbacks() goes last since
    // it hands hooks.readMessage to the bridge as it stands at that moment.
    if (!simulator()) {
        bluetooth.load();
        polling.install();
        registerCallbacks();
    }

    state.time = 0;
    ui.showFirstScene("scene.menu", 800);
    // Problems met since the database was opened wait until here, when the strings are loaded and
    // the first scene has been requested.
    reportStorageProblem();

    // Until these flags are set, keyEvent() and applicationEvent() ignore what arrives; an "exit"
    // before start() does not close the database.
    keyHandlerInstalled_ = true;
    env_.platform.setIdleTimer(false);
    eventHandlerInstalled_ = true;
}

// Fills the state with treadmill values to work with until a console is connected. The current
// speed and the set-points copy the minimums, so the limits must be assigned first.
void App::setStartValues() {
    auto& s = state;
    s.site = env_.config.site;
    s.islogined = false;
    s.modelId = "";
    s.isConnected = false;
    s.device = "DEV_Treadmill";
    s.minSpeed = 0.5;
    s.maxSpeed = 20;
    s.minIncline = 0;
    s.maxIncline = 16;
    s.minResistance = 1;
    s.maxResistance = 20;
    s.speed = s.minSpeed;
    s.cmdSpeed = s.minSpeed;
    s.cmdIncline = s.minIncline;
    s.cmdResistance = s.minResistance;
    s.screenW = display.width;
    s.screenH = display.height;
    s.kgToLbs = 2.20462262;
    s.cmToInch = 0.393700787;
    // If the database has no user or no setting, the state keeps what it already holds.
    if (auto user = db.getCurrentUser()) s.user = *user;
    if (auto setting = db.getSetting()) s.setting = *setting;
}

// The model is compared as a whole string: one of these four is "ios" and registers nothing on the
// bridge, and any other is "android".
void App::registerCallbacks() {
    const std::string& model = env_.platform.info().model;
    if (model == "iPad" || model == "iPhone" || model == "iPod" || model == "iPhone Simulator") {
        state.mobileType = "ios";
        return;
    }
    state.mobileType = "android";
    auto& bridge = env_.bridge;
    bridge.setReadStringRef(hooks.readMessage);
    bridge.setIsConnectingRef([this] { connecting(); });
    bridge.setIsDisConnectingRef([this] { disconnecting(); });
    bridge.setReadMapDataRef([this] { readMapData(); });
}

// Loops until the database has no problem left, so several get one alert each. PlayDelegate also
// triggers it through the callback given in the constructor.
void App::reportStorageProblem() {
    while (auto problem = db.takeStorageProblem()) {
        const std::string text = strings.fill(problem->key, problem->args);
        env_.log.write("storage: " + text);
        stage.widgets().alert({.title = "Trelvo+", .message = text, .buttons = {strings.text("ok")}});
    }
}

// Bluetooth calls this through its Deps. The width comes from state.screenW, which
// setStartValues() fills, so it has to run after that.
void App::showDisconnectedWindow() {
    stage.widgets().window({.name = "WIN_DIS_ALERT",
                            .width = state.screenW / 2,
                            .title = strings.text("bluetooth"),
                            .text = strings.text("connectionBreak"),
                            .buttons = {strings.text("okay")}});
}

// Binds whichever bridge is passed in, whatever the model, and sends frames through
// App::readMessage() rather than handing over the hook.
void App::bindEntryPoints(engine::NativeBridge& bridge) {
    bridge.setReadStringRef([this](const std::string& frame) { readMessage(frame); });
    bridge.setIsConnectingRef([this] { connecting(); });
    bridge.setIsDisConnectingRef([this] { disconnecting(); });
    bridge.setReadMapDataRef([this] { readMapData(); });
}

// Without a current user the choice goes to the heart source but is not saved. Recording the user
// in strapUser_ keeps the next followUserStrap() from loading the strap again for the same user.
void App::chooseStrap(std::optional<StrapChoice> strap) {
    const auto user = db.getCurrentUser();
    if (user) db.saveStrap(user->id, strap);
    strapUser_ = user ? std::optional<std::int64_t>(user->id) : std::nullopt;
    // The move comes last because saveStrap() still needs the value.
    heart.choose(std::move(strap));
}

// Acts only when the current user differs from the one last followed, so repeated calls cost one
// user lookup. Changing to no user clears the remembered strap.
void App::followUserStrap() {
    const auto user = db.getCurrentUser();
    const auto id = user ? std::optional<std::int64_t>(user->id) : std::nullopt;
    if (id == strapUser_) return;
    strapUser_ = id;
    const auto remembered = id ? db.getStrap(*id) : std::nullopt;
    // Two users with the same strap leave the running heart source undisturbed.
    if (remembered != heart.chosen()) heart.choose(remembered);
}

void App::readMapData() {
    // The data is fetched from the bridge even if the hook is absent, since arguments are
    // evaluated before callHook() tests it.
    callHook(hooks.setMapData, env_.bridge.readMapData());
}

// Returns true for every key once start() has finished installing the handler; keys are logged and
// nothing more.
bool App::keyEvent(std::string_view phase, std::string_view key) {
    if (!keyHandlerInstalled_) return false;
    env_.log.write(std::string(phase) + " " + std::string(key));
    return true;
}

// Names not listed here are ignored without a log entry.
void App::applicationEvent(std::string_view name) {
    if (!eventHandlerInstalled_) return;
    if (name == "start" || name == "exit") {
        env_.log.write(std::string(name));
        if (name == "exit") db.close();
    } else if (name == "suspend") {
        env_.log.write("suspend");
        // The pending query stays: the answer already on its way is still read as what it is (a
        // speed of 10 read as a status would look like a lost safety key). Resume restarts at "91".
        state.isCanLoopAskBT = false;
    } else if (name == "resume") {
        env_.log.write("resume");
        // Replaces the query left pending at suspend with the status query, so polling first
        // learns what state the machine is in. The restart itself follows a second later.
        state.queryCmd = "91";
        env_.loop.after(1000, [this] { polling.delayStart(); });
    } else if (name == "backPrevScene") {
        // Raised by the native layer only (its own back gesture or list).
        env_.log.write("backPrevScene");
        ui.backPrevScene();
    }
}
