#pragma once
// A whole App on virtual time with an in-memory database and a scripted console.

#include <string>
#include <vector>

#include "App.h"
#include "support/FakeBridge.h"

struct AppRig {
    explicit AppRig(engine::PlatformInfo info = {}, std::string dataDir = "")
        : platform(std::move(info)), app(AppEnv{loop, clock, log, platform, bridge, std::move(dataDir), {}}) {}

    // Plays the console: answers the frame and lets the app send what follows.
    void answer(const std::string& frame, std::int64_t ms = 0) {
        bridge.answer(frame);
        loop.advance(ms);
    }
    std::vector<std::string> takeSpoken() { return std::exchange(bridge.spoken, {}); }

    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    engine::RecordingPlatform platform;
    FakeBridge bridge;
    App app;
};
