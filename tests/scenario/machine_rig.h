/*
 * Wires an App to a simulated machine, in-process web services and a strap, all on one virtual
 * loop, so time passes only when a test advances it. The constructor registers the services,
 * starts the app and then connects the machine; after that a test opens a scene, taps nodes by
 * name and advances the loop. What the app writes to the machine collects in the client's sent
 * list, from which mark() and opsFrom() cut the part belonging to one action. Finished workouts
 * are read back from the app's database.
 */
#pragma once
// A connected App on virtual time driving a demo standard machine through the console's frames, with
// the stand-ins a workout meets in process (maps, the cloud service, the key platform), the demo
// strap at hand (chosen by no profile at first), and helpers that act as a user does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "App.h"
#include "cloud/CloudServer.h"
#include "console/DemoBridge.h"
#include "engine/Widgets.h"
#include "maps/MapsService.h"
#include "platforms/KeyPlatformServer.h"
#include "standin/InProcessHttp.h"
#include "strap/DemoStrap.h"

namespace machine_rig {

namespace fs = std::filesystem;
using Ops = std::vector<std::string>;

inline constexpr const char* kMapsBase = "http://127.0.0.1/stand-in/maps";
inline constexpr const char* kCloudBase = "http://127.0.0.1/stand-in/cloud/";
inline constexpr const char* kKeyBase = "http://127.0.0.1/stand-in/key-platform/";

// The random suffix keeps rigs from sharing a database or uploads. The folder exists on return,
// and the rig's destructor removes it.
inline fs::path freshFolder() {
    std::random_device rd;
    const fs::path p = fs::temp_directory_path() / ("trelvo-machine-test-" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
}

inline AppConfig standInConfig() {
    AppConfig c;
    c.mapsBase = kMapsBase;
    c.site = kCloudBase;
    c.keyPlatformBase = kKeyBase;
    return c;
}

// Throws if the text does not begin with a number, which fails the test; anything after the number
// is ignored.
inline double number(const std::string& text) {
    return std::stod(text);
}

struct MachineRig {
    explicit MachineRig(sim::MachineConfig machine)
        : bridge(loop, std::move(machine)), app([this] {
              // The environment is built in a lambda because the strap is assigned after the
              // braces. It refers to members declared above app, which are therefore already
              // constructed.
              AppEnv env{loop, clock, log, platform, bridge, "", standInConfig(), &http, folder.string()};
              env.strapPort = &strap;
              return env;
          }()) {
        http.add(kMapsBase, [this](const sim::StandInRequest& r) {
            const sim::MapsReply m = maps.handle(r.target);
            return sim::StandInReply{m.status, m.body, m.contentType};
        });
        http.add(kCloudBase, [this](const sim::StandInRequest& r) { return cloud.handle(r); });
        http.add(kKeyBase, [this](const sim::StandInRequest& r) { return keyPlatform.handle(r); });
        // An empty optional means the service loaded. EXPECT is used because ASSERT, which
        // returns, cannot stand in a constructor.
        EXPECT_EQ(cloud.load(), std::nullopt);
        strap.onPacket = [this](const ftms::Bytes& value) { app.heart.packet(value); };
        strap.onLost = [this] { app.heart.linkLost(); };
        app.start();
        loop.advance(1000);
        // Set before connecting, so notices raised by the connection itself are kept too.
        bridge.machineConsole()->onNotice = [this](const ftms::Notice& n) { notices.push_back(n.key); };
        bridge.connect();
        loop.advance(2000);
    }
    ~MachineRig() {
        // With an error code, remove_all reports a failure instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    sim::DemoMachine& machine() { return *bridge.machine(); }
    bool treadmill() { return machine().config().kind == ftms::MachineKind::Treadmill; }
    void advance(std::int64_t ms) { loop.advance(ms); }
    // The program is put in place before the scene is entered; calling without one clears what an
    // earlier scene left.
    void open(const std::string& key, std::optional<ProgramData> program = {}) {
        app.state.programData = std::move(program);
        app.state.calendarRunTime = 0;
        app.hooks.refreshBtnConnect = [] {};
        app.ui.gotoScene(key);
        advance(1000);
    }
    void tap(const std::string& name) {
        const engine::Node* n = app.stage.find(name);
        ASSERT_NE(n, nullptr) << name;
        // Aims at a visible point of the node and falls back to its own content position if there
        // is none. A missing node fails the test, but the caller continues.
        const auto p = engine::visiblePoint(app.stage.root(), *n).value_or(engine::toContent(*n));
        app.stage.fingerTap(p.x, p.y);
    }
    bool slide(const std::string& name, double v) { return app.stage.widgets().slide(name, v); }
    // If the press is refused, no release is sent and the result is false.
    bool click(const std::string& name) {
        return app.stage.widgets().press(name) && app.stage.widgets().release(name);
    }
    std::string text(const std::string& name) {
        const engine::Node* n = app.stage.find(name);
        // A missing node gives a readable marker, so a failed comparison names it.
        return n ? n->state().text : "<no " + name + ">";
    }
    void startWorkout() {
        tap("startBtn");
        advance(4100);
    }
    // The ops written from `mark` on, as "op param" hex.
    Ops opsFrom(std::size_t mark) {
        const auto& all = bridge.machineConsole()->client().sent();
        // The mark is limited to the list's size, so one past the end gives no ops.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
    }
    std::size_t mark() { return bridge.machineConsole()->client().sent().size(); }
    std::vector<History> history() {
        // Bounds this wide take in every stored date of user 1.
        return app.db.searchHistory(1, "0000-01-01 00:00:00", "9999-12-31 23:59:59");
    }
    // The current profile linked to the cloud service's demo account, so workouts go up after they end.
    void linkCloudAccount() {
        User u = *app.db.getCurrentUser();
        u.ovyUserId = sim::demoAccount().id;
        app.db.saveUser(u);
        // The running app's copy is updated along with the stored one, so the link holds without a
        // restart.
        app.state.user = u;
    }

    // The order of these members matters: the loop comes before what runs on it, the folder before
    // the cloud service that stores in it, and app after everything its environment refers to.
    // Destruction runs in reverse, so app goes before them.
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    sim::DemoBridge bridge;
    engine::RecordingPlatform platform;
    sim::MapsService maps;
    sim::InProcessHttp http{loop, 20};
    fs::path folder = freshFolder();
    sim::CloudServer cloud{(folder / "cloud").string(), clock};
    sim::KeyPlatformServer keyPlatform;
    sim::DemoStrap strap{loop};
    App app;
    std::vector<std::string> notices;
};

}  // namespace machine_rig
