#pragma once
// A program screen's part of the workout screen: what it puts into the program-mode hooks and how
// its workout ends by itself. The screen fills one in and hands it to createPlayUI; PlayDelegate
// installs each hook at its moment and guards it with the screen, so a hook left behind by a screen
// that is gone does nothing.

#include <functional>
#include <optional>
#include <string>

#include "hooks.h"

// When a workout ends without the user leaving.
enum class EndsWhen {
    userLeaves,          // only the user ends it (heart-rate programs; the quick start without a plan)
    plannedTimeWalked,   // the quick start's timed walk: the console's count-down reaches 0
    consoleTimeRunsOut,  // a program's duration, counted by the console, has run out
    routeLengthReached,  // the route ride has covered the route
};

struct EndRule {
    EndsWhen when = EndsWhen::userLeaves;
    // What the screen does at its end (the "E N D" mark, stopping, leaving).
    std::function<void()> atEnd;
};

struct ProgramMode {
    using Reader = std::function<void(const ByteList&)>;
    using SliderHook = std::function<void(double)>;

    // sendStartCommand: the first start and every resume. The route ride installs it once its screen
    // is built; the others before the build.
    std::function<void()> start;
    bool startAfterBuild = false;

    // The three slider hooks; an absent one does nothing. Installed before the build they see the
    // sliders' first moves but stay inert until the screen is ready (modeReady); the heart-rate
    // screen installs its (empty) ones only then.
    SliderHook speed, incline, resistance;
    bool slidersAfterBuild = false;

    // Read handlers in place of the defaults, installed once the screen is ready; absent: default.
    Reader readSpeed, readIncline, readResistance, readTime, readDistance;

    // The route ride's: route data from the native layer, and the rider's place for the record.
    std::function<void(const std::string&)> setMapData;
    std::function<std::optional<RoutePoint>()> routePoint;

    EndRule end;
};
