#pragma once
// The App context: owns the App state, the hooks and the services, and runs the start-up sequence.
// It does no work of its own beyond wiring; several Apps can live in one process (tests).

#include <memory>
#include <string>
#include <string_view>

#include "config.h"
#include "engine/Clock.h"
#include "engine/Composer.h"
#include "engine/FolderPicker.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/NativeBridge.h"
#include "engine/Platform.h"
#include "engine/SecretStore.h"
#include "engine/ShareSheet.h"
#include "engine/SignInBrowser.h"
#include "engine/Stage.h"
#include "export/Exports.h"
#include "hooks.h"
#include "plugins/PlayDelegate.h"
#include "plugins/UIBase.h"
#include "plugins/bluetooth.h"
#include "plugins/cloud.h"
#include "plugins/database.h"
#include "plugins/heartSource.h"
#include "plugins/i18n.h"
#include "plugins/polling.h"
#include "state.h"
#include "upload/Uploads.h"

// What the platform hands the core.
struct AppEnv {
    engine::Loop& loop;
    engine::Clock& clock;
    engine::Log& log;
    engine::Platform& platform;
    engine::NativeBridge& bridge;
    std::string dataDir;  // folder of data.db; empty for an in-memory database
    AppConfig config;
    engine::Http* http = nullptr;  // none: every request fails
    std::string tempDir;           // the app's temporary folder; empty: "pictures" beside data.db
    engine::FolderPicker* folderPicker = nullptr;  // none: exports go to "exports" beside data.db
    // The platform's secure store; none: secrets.json beside data.db, readable by the user alone (in
    // memory without a data folder).
    engine::SecretStore* secrets = nullptr;
    engine::SignInBrowser* signInBrowser = nullptr;  // none: the OAuth platform cannot be signed in to
    strap::Port* strapPort = nullptr;                // none: no heart-rate strap is connected
    // Where a phone's exports go (PlatformInfo::ui "phone"); none: into a folder as on a desktop.
    engine::ShareSheet* shareSheet = nullptr;
    std::string cacheDir;  // the app's cache folder; empty: "cache" beside data.db
};

class App {
  public:
    explicit App(AppEnv env);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The start-up sequence; runs once.
    void start();
    // Shows the database's sentence about storage that went wrong, when there is one.
    void reportStorageProblem();

    // Hardware keys: true when the key was handled (after start-up, every key is).
    bool keyEvent(std::string_view phase, std::string_view key);
    // Platform application events: "start", "exit", "suspend", "resume", "backPrevScene".
    void applicationEvent(std::string_view name);

    // Entry points the native layer calls by name when nothing was registered (iOS).
    void readMessage(const std::string& frame) { callHook(hooks.readMessage, frame); }
    void connecting() { bluetooth.connecting(); }
    void disconnecting() { bluetooth.disconnecting(); }
    void readMapData();
    // What an iOS native layer does, where nothing is registered: it calls the entry points above.
    void bindEntryPoints(engine::NativeBridge& bridge);

    // The current profile's heart-rate strap: chosen (and remembered) or, after a profile switch,
    // the one it remembers.
    void chooseStrap(std::optional<StrapChoice> strap);
    void followUserStrap();

    bool simulator() const { return env_.platform.info().environment == "simulator"; }
    engine::Loop& loop() { return env_.loop; }
    engine::Log& log() { return env_.log; }
    engine::NativeBridge& bridge() { return env_.bridge; }
    const AppEnv& env() const { return env_; }
    upload::Uploads& uploads() { return *uploads_; }
    exporting::Exports& exports() { return *exports_; }

    AppState state;
    Hooks hooks;
    DisplayConfig display;  // fixed before anything is drawn
    engine::Stage stage;    // the display tree and widgets, in the content area of `display`
    engine::Composer composer;
    Database db;
    i18n::Strings strings;
    Bluetooth bluetooth;
    Polling polling;
    UIBase ui;
    PlayDelegate play;                // the workout screen
    HeartSource heart;                // the strap or the console
    engine::OfflineHttp offlineHttp;  // serves when the platform gives no HTTP client
    Cloud cloud;

  private:
    void setStartValues();
    void registerCallbacks();
    void showDisconnectedWindow();

    AppEnv env_;
    std::unique_ptr<engine::SecretStore> ownSecrets_;
    std::unique_ptr<upload::Uploads> uploads_;
    std::unique_ptr<exporting::Exports> exports_;
    bool started_ = false;
    bool keyHandlerInstalled_ = false;
    bool eventHandlerInstalled_ = false;
    std::optional<std::int64_t> strapUser_;  // the profile whose strap is chosen
};
