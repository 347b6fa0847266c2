#pragma once
// The core on virtual time behind the switching bridge, as the app wires it: a test hands it a
// console link and advances the loop.

#include "App.h"
#include "ConsoleLinks.h"
#include "engine/Clock.h"
#include "engine/Loop.h"

struct LinkRig {
    LinkRig() { app.start(); }

    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    engine::RecordingPlatform platform;
    ConsoleLinks links;
    App app{AppEnv{loop, clock, log, platform, links, "", {}}};
};
