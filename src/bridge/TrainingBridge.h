#pragma once
// The training-app bridge: the connected console presented as a standard fitness machine over a
// GattServer, and what its controller may do. Targets go through the workout screen's own
// set-point path (its sliders, whose change handling clears the sync flags that the polling chain
// pushes at its next slot); start and pause are the screen's own. The user keeps the last word: a
// slide or a pause on the screen takes control back, and a controller that goes silent or away
// loses it, pausing the workout with a message.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "bridge/InclineMapper.h"
#include "bridge/PowerModel.h"
#include "engine/Loop.h"
#include "ftms/ControlServer.h"
#include "ftms/GattServer.h"
#include "ftms/Presentation.h"

class App;

namespace bridge {

// The user's safety caps, in the console's units; none: the console's limits hold.
struct Caps {
    std::optional<double> topSpeed, topIncline, bottomIncline;
};

struct BridgeSettings {
    Caps caps;
    MapperSettings mapper;
    std::int64_t silenceMs = 120'000;  // no request from the controller for this long: it is gone
    std::string name = "Trelvo";
};

class TrainingBridge {
  public:
    TrainingBridge(App& app, ftms::GattServer& server, BridgeSettings settings = {});
    ~TrainingBridge();
    TrainingBridge(const TrainingBridge&) = delete;
    TrainingBridge& operator=(const TrainingBridge&) = delete;

    // Presents the connected console; false with the reason when there is nothing to present or
    // the transport cannot serve.
    bool start(std::string* why);
    void stop();
    bool running() const { return presentation_.has_value(); }
    std::optional<ftms::CentralId> controller() const { return control_.controller(); }
    // The data notifications of the latest readings to their subscribers; the loop sends them once
    // a second.
    void notify();

  private:
    ftms::ControlServer::Outcome apply(ftms::CentralId from, const ftms::Request& r);
    ftms::ControlServer::Outcome setTarget(const ftms::Request& r);
    std::optional<double> setSlider(const char* name, double value);
    void startWorkout();
    void pressStartWhenReady(int triesLeft);
    void controlLost(ftms::CentralId c, ftms::LostReason why);
    void heard(ftms::CentralId c);
    void userSlid();
    void tick();
    void stepMapper();
    void stepPower();
    // The workout screen's line that says a training app is in control, and which.
    void showController();
    // A direct target, a grade or a reset ends the others.
    void endModes();

    App& app_;
    ftms::GattServer& server_;
    BridgeSettings settings_;
    std::optional<ftms::Presentation> presentation_;
    ftms::ControlServer control_;
    InclineMapper mapper_;
    std::optional<PowerModel> power_;  // a bike's, from its level range
    std::optional<double> targetWatts_;
    int steadyLevel_ = -1;  // the level at the last power step
    std::int64_t lastMapperStep_ = -1'000'000;
    std::map<ftms::CentralId, std::int64_t> lastHeard_;
    engine::TimerId tick_ = 0;
    bool applying_ = false;        // the bridge itself is moving a slider
    bool pausedByBridge_ = false;  // the pause seen is ours, not the user's
    bool userPaused_ = false;      // the user paused: no controller resumes until the user does
    bool revokingSilent_ = false;
};

}  // namespace bridge
