#pragma once
// Replaceable hooks: installed by one module, called by others at the moment of use, so the version
// installed last runs. An absent hook is an empty function and is skipped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Where a route ride's rider is: a point on the route and its height when the route has heights.
struct RoutePoint {
    double lat = 0, lng = 0;
    std::optional<double> elevationM;
};

using ByteList = std::vector<std::string>;  // a frame's bytes as two-digit upper-case texts

struct Hooks {
    std::function<void(const std::string& frame)> readMessage;
    std::function<void(const std::string& json)> setMapData;
    std::function<void()> refreshBtnConnect;

    // Program-mode hooks of the workout screen.
    std::function<void()> sendStartCommand;
    std::function<void(double)> SLIDER_SPEED_OnChange;
    std::function<void(double)> SLIDER_INCLINE_OnChange;
    std::function<void(double)> SLIDER_RESISTANCE_OnChange;

    // Read handlers, each given the answer's byte list.
    std::function<void(const ByteList&)> readSpeed, readIncline, readWatt, readDistance, readHeartrate,
        readCal, readStep, readTime, readRpm, readResistance, readStatus;

    // The workout branch of readMessage, installed by the polling chain.
    std::function<void(const std::string& frame, const ByteList& bytes)> workoutBranch;
    // The cloud upload of the workout just stored as the history row of that id.
    std::function<void(std::int64_t historyId)> uploadAfterWorkout;
    // The rider's place on a route ride, for the per-second record; absent hook or value: no route.
    std::function<std::optional<RoutePoint>()> routePoint;
    // The training-app bridge's host: the stored choice changed; what the bridge does now (a key
    // of the string tables). Absent where no host runs.
    std::function<void()> bridgeChoiceChanged;
    std::function<std::string()> bridgeStatus;
};

// Calls a hook unless it is absent.
template <class Fn, class... Args>
void callHook(const std::function<Fn>& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}
