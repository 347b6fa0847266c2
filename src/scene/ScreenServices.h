#pragma once
// What a screen may use of the app: the state, the display, time, storage, the console link, the
// cloud and the workout screen. Only the screen table (scenes.cpp) sees the App and fills this in;
// screens that need less take a narrower record of their own from it.

#include <functional>
#include <string>

#include "config.h"
#include "engine/Clock.h"
#include "engine/Composer.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/NativeBridge.h"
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
#include "state.h"
#include "upload/Uploads.h"

struct ScreenServices {
    AppState& state;
    Hooks& hooks;
    engine::Stage& stage;
    engine::Composer& composer;
    engine::Loop& loop;
    engine::Clock& clock;
    engine::Log& log;
    engine::NativeBridge& bridge;
    engine::Http& http;  // the platform's client, or one that fails every request
    Database& db;
    i18n::Strings& strings;
    UIBase& ui;
    Bluetooth& bluetooth;
    HeartSource& heart;  // the strap or the console
    Cloud& cloud;
    upload::Uploads& uploads;
    PlayDelegate& play;
    const AppConfig& config;
    std::string dataDir;                             // folder of data.db; empty for an in-memory database
    std::string tempDir;                             // the app's temporary folder; may be empty
    exporting::Exports& exports;                     // a folder or the share sheet, by the platform
    engine::SignInBrowser* signInBrowser = nullptr;  // none: the OAuth platform cannot be signed in to
    std::function<void()> followUserStrap;           // the current profile's strap, after a switch
};
