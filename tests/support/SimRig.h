#pragma once
// A whole App on virtual time talking to the console simulator through the demo bridge, with the
// demo heart-rate strap at hand (chosen by no profile at first).

#include <string>
#include <vector>

#include "App.h"
#include "console/DemoBridge.h"
#include "strap/DemoStrap.h"

struct SimRig {
    explicit SimRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill(), std::string dataDir = "",
                    engine::PlatformInfo info = {})
        : bridge(loop, std::move(console)),
          platform(std::move(info)),
          app([&] {
              AppEnv env{loop, clock, log, platform, bridge, std::move(dataDir), {}};
              env.strapPort = &strap;
              return env;
          }()) {
        strap.onPacket = [this](const ftms::Bytes& value) { app.heart.packet(value); };
        strap.onLost = [this] { app.heart.linkLost(); };
    }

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
    sim::DemoStrap strap{loop};
    App app;
};
