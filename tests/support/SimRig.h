#pragma once
// A whole App on virtual time talking to the console simulator through the demo bridge.

#include <string>
#include <vector>

#include "App.h"
#include "console/DemoBridge.h"

struct SimRig {
    explicit SimRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill(), std::string dataDir = "",
                    engine::PlatformInfo info = {})
        : bridge(loop, std::move(console)),
          platform(std::move(info)),
          app(AppEnv{loop, clock, log, platform, bridge, std::move(dataDir), {}}) {}

    // Starts the app, connects the demo console and lets the handshake run.
    void startAndConnect(std::int64_t ms = 2000) {
        start();
        bridge.connect();
        loop.advance(ms);
    }
    // Starts the app and lets the menu come in.
    void start() {
        app.start();
        if (app.state.mobileType == "ios") app.bindEntryPoints(bridge);
        loop.advance(1000);
    }
    const std::vector<std::string>& received() { return bridge.console().framesReceived(); }

    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    sim::DemoBridge bridge;
    engine::RecordingPlatform platform;
    App app;
};
