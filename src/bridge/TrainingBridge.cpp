/*
 * Lets a training app steer the console through a GATT server by moving the workout screen's own
 * sliders. Requests arrive in the server handlers, pass through control_, and come back to apply()
 * and setTarget(), which clamp them and answer with the value the slider holds. A timer set by
 * start() runs tick() once a second: it settles who is in control, advances the grade or power
 * mode and sends readings to subscribers. The grade and power modes both drive SLIDER_INCLINE, so
 * they exclude each other. The flags userPaused_ and pausedByBridge_ record whose pause it is and
 * so whether the app may resume.
 */
#include "bridge/TrainingBridge.h"

#include <algorithm>
#include <cmath>

#include "App.h"
#include "device/DeviceTraits.h"
#include "engine/Widgets.h"

namespace bridge {

using ftms::ControlServer;
using ftms::Op;
using ftms::Request;
using ftms::Result;

namespace {

constexpr std::int64_t kTickMs = 1000;
constexpr double kKmPerMile = 1.609344;
constexpr int kStartTries = 40;  // a quarter second apart: the screen's entry lock and transition

double roundTo(double v, double step) {
    return std::round(v / step) * step;
}

}  // namespace

// control_ begins with no targets, since what can be steered depends on the console; start()
// supplies them once that is known.
TrainingBridge::TrainingBridge(App& app, ftms::GattServer& server, BridgeSettings settings)
    : app_(app),
      server_(server),
      settings_(std::move(settings)),
      control_(0, {[this](ftms::CentralId c, const Request& r) { return apply(c, r); },
                   [this](ftms::CentralId c, ftms::LostReason why) { controlLost(c, why); },
                   [this](ftms::CentralId to, std::uint16_t ch, const ftms::Bytes& v) {
                       server_.send(to, ch, v);
                   }}),
      mapper_(settings_.mapper) {}

TrainingBridge::~TrainingBridge() {
    stop();
}

// Stops a running session first, then works out what the console can be presented as before it
// touches the server. presentation_ marks a running session: a failure leaves it empty, so the
// next stop() has nothing to undo.
bool TrainingBridge::start(std::string* why) {
    stop();
    const auto& s = app_.state;
    if (!s.isConnected || !s.isEndDeviceStatusQuery) {
        if (why) *why = "no console is connected";
        return false;
    }
    // Only a bike gets a power model, built over its incline range because its level travels
    // there. Its top wattage goes into the presentation as the end of the power range.
    std::optional<double> top;
    if (device::traitsOf(s.device).presentsAs == ftms::MachineKind::IndoorBike) {
        power_.emplace(static_cast<int>(s.minIncline), static_cast<int>(s.maxIncline));
        top = power_->topWatts();
    }
    auto p = ftms::present(s, true, top);
    if (!p) {
        if (why) *why = "this console's kind cannot be presented";
        return false;
    }
    control_.setTargets(p->features.targets);
    // Reads, writes and subscriptions count as signs of life through heard(), as does the first
    // handler; tick() measures silence from the latest of them.
    server_.setHandlers({[this](ftms::CentralId c) { heard(c); },
                         [this](ftms::CentralId c) {
                             lastHeard_.erase(c);
                             control_.disconnected(c);
                         },
                         [this](ftms::CentralId c, std::uint16_t ch) -> std::optional<ftms::Bytes> {
                             heard(c);
                             // Training status follows the workout at the moment of the read, so
                             // it is encoded here and not taken from the presentation.
                             if (ch == ftms::uuid::trainingStatus) {
                                 const bool running = app_.state.isStart && !app_.state.isPause;
                                 return ftms::encodeTrainingStatus(
                                     {static_cast<std::uint8_t>(running ? ftms::TrainingState::ManualMode
                                                                        : ftms::TrainingState::Idle),
                                      "", false});
                             }
                             return ftms::readValue(*presentation_, ch);
                         },
                         [this](ftms::CentralId c, std::uint16_t ch, const ftms::Bytes& v) -> std::uint8_t {
                             heard(c);
                             // The control point is the one characteristic that accepts writes. A
                             // write may change who is in control, so the line on screen is
                             // refreshed after it.
                             if (ch != ftms::uuid::controlPoint) return ftms::att::kWriteNotPermitted;
                             const std::uint8_t result = control_.write(c, v);
                             showController();
                             return result;
                         },
                         [this](ftms::CentralId c, std::uint16_t ch, bool on) {
                             heard(c);
                             control_.subscribe(c, ch, on);
                         }});
    ftms::Advertisement ad{settings_.name, p->machineType, {}, ""};
    for (const auto& svc : p->services) ad.services.push_back(svc.uuid);
    // Must be in place before the server starts, because the read handler dereferences it and a
    // central may read as soon as it is served.
    presentation_ = std::move(p);
    if (!server_.start(presentation_->services, ad, why)) {
        server_.setHandlers({});
        presentation_.reset();
        return false;
    }
    app_.stage.widgets().userSlid = [this](std::string_view) { userSlid(); };
    tick_ = app_.loop().after(kTickMs, [this] { tick(); });
    app_.log().write("bridge: serving " + s.device);
    return true;
}

// The tick and the server stop before presentation_ is dropped, since both use it. Calling this
// twice, or after a failed start, does nothing.
void TrainingBridge::stop() {
    if (!presentation_) return;
    app_.loop().cancel(tick_);
    tick_ = 0;
    app_.stage.widgets().userSlid = nullptr;
    server_.stop();
    server_.setHandlers({});  // the server may outlive this bridge
    control_.forget();
    endModes();
    presentation_.reset();
    lastHeard_.clear();
}

void TrainingBridge::heard(ftms::CentralId c) {
    lastHeard_[c] = app_.loop().nowMs();
}

// Decides what a request may do in the present state. Starting and pausing are answered at once,
// without waiting for the workout screen to follow; targets go on to setTarget().
ControlServer::Outcome TrainingBridge::apply(ftms::CentralId, const Request& r) {
    auto& s = app_.state;
    switch (r.op) {
        case Op::RequestControl:
            if (!s.isConnected || !s.isEndDeviceStatusQuery) return {Result::NotPermitted, {}, {}};
            return {};
        case Op::Reset:
            endModes();
            return {};
        case Op::StartOrResume:
            if (userPaused_) return {Result::NotPermitted, {}, {}};  // the user's pause is the user's to end
            startWorkout();
            return {};
        case Op::StopOrPause:
            if (s.isStart && !s.isPause && !s.isEnd && app_.play.built()) {
                // Set before the pause so that tick() does not take it for the user's, which would
                // end the app's control and refuse its later resume.
                pausedByBridge_ = true;
                app_.play.pauseAction();
            }
            return {};
        case Op::IndoorBikeSimulation: {
            if (!app_.play.built()) return {Result::Failed, {}, {}};
            const auto& sim = std::get<ftms::Simulation>(r.param);
            targetWatts_.reset();
            // The ramp starts from the machine's present value only when the mode begins. A later
            // grade keeps the running output and averaging window, or each new grade would restart
            // the smoothing.
            if (!mapper_.active()) mapper_.reset(s.cmdIncline);
            mapper_.setGrade(sim.gradePct);
            // A first grade acts at once, but a burst of grades within a second of the last step
            // only replaces the stored grade. Stepping for each would fill the averaging window
            // early and multiply the change per second.
            if (app_.loop().nowMs() - lastMapperStep_ >= kTickMs) stepMapper();
            return {};
        }
        default:
            return setTarget(r);
    }
}

// Applies one direct target. Without the workout screen there is no slider to move, so the request
// fails.
ControlServer::Outcome TrainingBridge::setTarget(const Request& r) {
    const auto& s = app_.state;
    const auto v = ftms::number(r);
    if (!v || !app_.play.built()) return {Result::Failed, {}, {}};
    const bool metric = s.setting.isMetric == 1;
    const auto& caps = settings_.caps;
    switch (r.op) {
        case Op::TargetSpeed: {
            const double top = std::min(s.maxSpeed, caps.topSpeed.value_or(s.maxSpeed));
            // Requests and answers are in km/h, while the slider and the caps use the user's unit.
            // In miles, 10 km/h becomes 6.21; if the slider keeps that, the answer is about 9.99
            // km/h. Speed leaves the grade and power modes running, as they use another slider.
            const double wanted = metric ? *v : *v / kKmPerMile;
            const auto set = setSlider("SLIDER_SPEED", std::clamp(roundTo(wanted, 0.01), s.minSpeed, top));
            if (!set) return {Result::Failed, {}, {}};
            return {Result::Success, Request{r.op, metric ? *set : *set * kKmPerMile}, {}};
        }
        case Op::TargetInclination: {
            // A direct incline replaces a running grade or power mode; otherwise the next tick
            // would move the slider away again.
            endModes();
            const double lo = std::max(s.minIncline, caps.bottomIncline.value_or(s.minIncline));
            const double hi = std::min(s.maxIncline, caps.topIncline.value_or(s.maxIncline));
            const auto set = setSlider("SLIDER_INCLINE", std::clamp(std::round(*v), lo, hi));
            if (!set) return {Result::Failed, {}, {}};
            return {Result::Success, Request{r.op, *set}, {}};
        }
        case Op::TargetResistance: {
            endModes();
            // The bike keeps its level on the incline channel.
            const bool bike = presentation_->kind == ftms::MachineKind::IndoorBike;
            const double lo = bike ? s.minIncline : s.minResistance,
                         hi = bike ? s.maxIncline : s.maxResistance;
            const auto set =
                setSlider(bike ? "SLIDER_INCLINE" : "SLIDER_RESISTANCE", std::clamp(std::round(*v), lo, hi));
            if (!set) return {Result::Failed, {}, {}};
            return {Result::Success, Request{r.op, *set}, {}};
        }
        case Op::TargetPower: {
            if (!power_ || !presentation_->power) return {Result::NotSupported, {}, {}};
            endModes();
            // The target is stored because tick() keeps chasing it as the cadence changes. The
            // answer carries the clamped watts, not the watts the chosen level is thought to give.
            targetWatts_ = std::clamp(*v, presentation_->power->min, presentation_->power->max);
            stepPower();
            return {Result::Success, Request{r.op, *targetWatts_}, {}};
        }
        default:
            return {Result::NotSupported, {}, {}};
    }
}

void TrainingBridge::endModes() {
    mapper_.clear();
    targetWatts_.reset();
}

// Learns from the console's last reading at the level it is on, then sets the level the model
// now gives for the target at the rider's cadence.
void TrainingBridge::stepPower() {
    const auto& s = app_.state;
    const int level = static_cast<int>(s.cmdIncline);
    const double rpm = s.rpm.value_or(0);
    // A reading right after a change may still be of the level before.
    if (s.watt && level == steadyLevel_) power_->learn(level, rpm, *s.watt);
    // The level is remembered before the slider moves, so a reading is learnt only when two steps
    // in a row find the same level. With levels 1 to 20 and nothing learnt, 100 W at 80 rpm picks
    // level 7, guessed at about 97 W. A missing cadence counts as 0, which teaches nothing and is
    // raised to the model's minimum when choosing a level.
    steadyLevel_ = level;
    setSlider("SLIDER_INCLINE", std::clamp(static_cast<double>(power_->levelFor(*targetWatts_, rpm)),
                                           s.minIncline, s.maxIncline));
}

// Moves a slider as the bridge and reads back what it holds; absent when the screen has no such
// slider. applying_ is up during the move so that userSlid() does not mistake it for the user's
// hand and revoke control.
std::optional<double> TrainingBridge::setSlider(const char* name, double value) {
    auto* slider = app_.stage.widgets().get<engine::Slider>(name);
    if (!slider) return std::nullopt;
    applying_ = true;
    slider->setValue(value);
    applying_ = false;
    return slider->value();
}

// Opens the quick workout when no workout screen is built; with one already there, the same press
// starts or resumes it.
void TrainingBridge::startWorkout() {
    auto& s = app_.state;
    if (!app_.play.built()) {
        s.bridgeQuickStart = true;
        s.calendarRunTime = 0;
        app_.ui.gotoScene("scene.quick");
    }
    pressStartWhenReady(kStartTries);
}

// Tries now and then every 250 ms while tries remain, so forty retries give up after ten seconds.
// The press waits for canTouch, and a workout that has ended or is already running ends the
// waiting.
void TrainingBridge::pressStartWhenReady(int triesLeft) {
    auto& s = app_.state;
    if (s.isEnd || (s.isStart && !s.isPause)) return;  // ended, or started already
    if (app_.play.built() && s.canTouch) {
        pausedByBridge_ = false;
        app_.play.startPressed();
        return;
    }
    if (triesLeft > 0) app_.loop().after(250, [this, triesLeft] { pressStartWhenReady(triesLeft - 1); });
}

// A slider moved by hand takes control from the app. revokingSilent_ is down here, so
// controlLost() ends the modes without pausing the ride or showing an alert.
void TrainingBridge::userSlid() {
    if (applying_ || !control_.controller()) return;
    app_.log().write("bridge: the user took control back");
    control_.revoke();
    showController();
}

void TrainingBridge::showController() {
    // Looked up by name on each call instead of held as a pointer, because the line is a child of
    // the workout screen's navigation group.
    auto* line = dynamic_cast<engine::Text*>(app_.stage.find("bridgeInControl"));
    const auto owner = control_.controller();
    if (!owner || !app_.play.built()) {
        if (line) line->setVisible(false);
        return;
    }
    const auto& s = app_.state;
    std::string text = app_.strings.str("bridgeInControl").value_or("bridgeInControl");
    if (const std::string peer = server_.peerName(*owner); !peer.empty()) text += ": " + peer;
    if (!line) {
        // Under the navigation bar, at the right, where the readouts' labels leave a line free.
        auto& nav = *app_.play.ui.navGroup;
        // Takes the pause button's y as half the bar's height: a y of 19 gives 38, the same as the
        // fallback, and puts the line at 44.
        const double barHeight = app_.play.ui.pauseBtn ? 2 * app_.play.ui.pauseBtn->y() : 38;
        line =
            &nav.addText({.text = text, .size = 10, .align = engine::Align::Right, .room = s.screenW * 0.7});
        line->setName("bridgeInControl");
        line->setAnchor(1, 0.5);
        line->setPosition(s.screenW - 8, barHeight + 6);
    }
    line->setText(text);
    line->setVisible(true);
}

// Ends the modes however control was lost, so nothing goes on steering. Only a disconnect or a
// silence also pauses a running ride and alerts the user; when the user took over or paused, they
// know already.
void TrainingBridge::controlLost(ftms::CentralId, ftms::LostReason why) {
    endModes();
    showController();
    const bool gone =
        why == ftms::LostReason::Disconnected || (why == ftms::LostReason::Revoked && revokingSilent_);
    if (!gone) return;
    app_.log().write(why == ftms::LostReason::Disconnected ? "bridge: the controller disconnected"
                                                           : "bridge: the controller went silent");
    auto& s = app_.state;
    if (s.isStart && !s.isPause && !s.isEnd && app_.play.built()) {
        // Marked as the bridge's pause so that an app that comes back may resume the ride.
        pausedByBridge_ = true;
        app_.play.pauseAction();
    }
    const auto str = [&](const char* key) { return app_.strings.str(key).value_or(key); };
    app_.stage.widgets().alert(
        {.title = str("bridge"), .message = str("bridgeLost"), .buttons = {str("ok")}});
}

void TrainingBridge::stepMapper() {
    // Stamped even when the mapper has no output, since apply() uses it to space out the steps
    // that incoming grades cause.
    lastMapperStep_ = app_.loop().nowMs();
    const auto out = mapper_.step();
    if (!out) return;
    const auto& s = app_.state;
    const bool bike = presentation_->kind == ftms::MachineKind::IndoorBike;
    const auto& caps = settings_.caps;
    // A bike's level travels on the incline channel, so the incline caps are left out for it and
    // only the console's own range holds.
    const double lo = bike ? s.minIncline : std::max(s.minIncline, caps.bottomIncline.value_or(s.minIncline));
    const double hi = bike ? s.maxIncline : std::min(s.maxIncline, caps.topIncline.value_or(s.maxIncline));
    setSlider("SLIDER_INCLINE", std::clamp(std::round(*out), lo, hi));
}

// The order matters: control is settled first, so an owner dropped for a pause or for silence gets
// no further mapper or power step in the same tick.
void TrainingBridge::tick() {
    tick_ = app_.loop().after(kTickMs, [this] { tick(); });
    auto& s = app_.state;
    const auto owner = control_.controller();
    // The console is gone: nothing to steer (the app says so itself).
    if (owner && !s.isConnected) control_.revoke();

    // A pause the bridge did not make is the user's (or the safety key's): it ends the
    // controller's turn.
    if (s.isPause && !pausedByBridge_ && !userPaused_) {
        // Set with or without a controller, so an app that takes control during the user's pause
        // is still refused when it asks to start.
        userPaused_ = true;
        if (control_.controller()) {
            const bool key =
                app_.play.built() && app_.play.ui.safetykeyGroup && app_.play.ui.safetykeyGroup->visible();
            // Announced before the revoke, so the reason for the stop goes out ahead of the loss
            // of control.
            control_.announce(
                key ? ftms::Status{ftms::StatusCode::StoppedBySafetyKey, {}, std::nullopt}
                    : ftms::Status{ftms::StatusCode::StoppedByUser, ftms::StopKind::Pause, std::nullopt});
            control_.revoke();
        }
    }
    // Clearing both flags lets an app start again after the user's pause and makes the next pause
    // count as the user's unless the bridge marks it.
    if (s.isCanLoopAskBT && !s.isPause) userPaused_ = pausedByBridge_ = false;  // running again

    if (control_.controller() &&
        app_.loop().nowMs() - lastHeard_[*control_.controller()] >= settings_.silenceMs) {
        // The flag is up only around this call: it tells controlLost() that this revoke means a
        // vanished app, which pauses the ride, and not a user taking over.
        revokingSilent_ = true;
        control_.revoke();
        revokingSilent_ = false;
    }
    if (mapper_.active() && control_.controller()) stepMapper();
    if (targetWatts_ && control_.controller()) stepPower();
    showController();
    notify();
}

// Sends the current readings to the centrals subscribed to each characteristic, whether or not
// they are in control. One set of machine data may be encoded in several parts, and a subscriber
// gets them all in order.
void TrainingBridge::notify() {
    const auto& p = *presentation_;
    const auto& s = app_.state;
    const auto data = ftms::readings(s, p.kind);
    const auto dataUuid = ftms::dataUuid(p.kind);
    for (ftms::CentralId c : control_.subscribers(dataUuid))
        for (const auto& part : ftms::encodeData(p.kind, data)) server_.send(c, dataUuid, part);
    if (p.kind == ftms::MachineKind::IndoorBike) {
        ftms::PowerMeasurement m;
        // A bike without a watt reading reports 0, so power subscribers still get a value each
        // second.
        m.watts = static_cast<int>(std::lround(s.watt.value_or(0)));
        const auto value = ftms::encodePower(m);
        for (ftms::CentralId c : control_.subscribers(ftms::uuid::powerMeasurement))
            server_.send(c, ftms::uuid::powerMeasurement, value);
    }
    // An absent or zero heart rate sends nothing, so a missing sensor is not shown as a pulse of
    // 0.
    if (s.heart && *s.heart > 0) {
        const auto value =
            ftms::encodeHeartRate({static_cast<int>(*s.heart), ftms::SensorContact::NotSupported, {}, {}});
        for (ftms::CentralId c : control_.subscribers(ftms::uuid::heartRateMeasurement))
            server_.send(c, ftms::uuid::heartRateMeasurement, value);
    }
}

}  // namespace bridge
