#include "plugins/polling.h"

#include <algorithm>
#include <array>
#include <span>

#include "plugins/bluetooth.h"
#include "plugins/frames.h"
#include "plugins/tools.h"

namespace {

constexpr std::array<std::string_view, 8> kTreadmill = {"89", "82", "83", "85", "86", "87", "88", "91"};
constexpr std::array<std::string_view, 9> kBike = {"89", "82", "83", "84", "85", "86", "87", "8A", "91"};
constexpr std::array<std::string_view, 11> kElliptical = {"89", "82", "83", "84", "85", "86",
                                                           "87", "88", "8A", "8C", "91"};

struct Push {
    bool AppState::*synced;
    SetPoint point;
};

constexpr Push kSpeed{&AppState::isSyncedSpeed, SetPoint::speed};
constexpr Push kIncline{&AppState::isSyncedIncline, SetPoint::incline};
constexpr Push kResistance{&AppState::isSyncedResistance, SetPoint::resistance};
constexpr std::array<Push, 2> kTreadmillPushes = {kSpeed, kIncline};
constexpr std::array<Push, 1> kBikePushes = {kIncline};  // the bike keeps its level on the incline channel
constexpr std::array<Push, 2> kEllipticalPushes = {kResistance, kIncline};
constexpr std::array<Push, 1> kUnknownPushes = {kResistance};

std::span<const Push> pushOrder(std::string_view device) {
    if (device == "DEV_Treadmill") return kTreadmillPushes;
    if (device == "DEV_Bike") return kBikePushes;
    if (device == "DEV_Elliptical") return kEllipticalPushes;
    return kUnknownPushes;
}

std::string pushFrame(std::string_view device, SetPoint point, double value) {
    if (point == SetPoint::speed) return frames::speedSetPoint(value);
    // Bikes and consoles of unknown type take their resistance level as a value-only D2.
    if (device == "DEV_Bike" || device == "DEV_Unknow") return frames::levelOnIncline(value);
    if (point == SetPoint::resistance) return frames::resistanceSetPoint(value);
    return frames::inclineSetPoint(value);
}

std::span<const std::string_view> rotation(std::string_view device) {
    if (device == "DEV_Treadmill") return kTreadmill;
    if (device == "DEV_Elliptical") return kElliptical;
    return kBike;  // the bike's rotation also serves a console of unknown type
}

}  // namespace

std::string Polling::nextQuery(std::string_view device, std::string_view pending) {
    const auto codes = rotation(device);
    const auto it = std::find(codes.begin(), codes.end(), pending);
    if (it == codes.end()) return "91";
    return std::string(std::next(it) == codes.end() ? codes.front() : *std::next(it));
}

void Polling::install() {
    d_.hooks.workoutBranch = [this](const std::string& frame, const ByteList& bytes) { workoutBranch(frame, bytes); };
}

void Polling::delayStart() {
    d_.log.write("delayStart engage");
    d_.state.isCanLoopAskBT = true;
    loopSpeak();
}

void Polling::loopSpeak() {
    auto& s = d_.state;
    if (!s.isStart || !s.isCanLoopAskBT) return;
    if (s.isEnd) {
        d_.bluetooth.speak(d_.bluetooth.getFullCommand("E2"), 100);
        return;
    }
    if (s.isPause) return;
    if (s.isSpeakedA1 && pushDueSetPoint()) return;
    d_.bluetooth.speak(d_.bluetooth.getFullCommand(nextQuery(s.device, s.queryCmd)));
    s.isSpeakedA1 = true;
}

bool Polling::pushDueSetPoint() {
    auto& s = d_.state;
    for (const Push& p : pushOrder(s.device)) {
        if (s.*p.synced) continue;
        const std::string frame = pushFrame(s.device, p.point, d_.shownSetPoint(p.point));
        s.queryCmd = frame.substr(0, 2);
        d_.bluetooth.speak(frame);
        s.*p.synced = true;
        s.isSpeakedA1 = false;
        return true;
    }
    return false;
}

void Polling::workoutBranch(const std::string& frame, const ByteList& bytes) {
    auto& s = d_.state;
    if (tools::starts(frame, "E1FF")) {
        s.canTouch = false;
        if (d_.startRefused) d_.startRefused();
    } else if (tools::starts(frame, "E1AA")) {
        if (d_.countForStart) d_.countForStart();
        s.isStart = true;
        s.isEnd = false;
        s.isPause = false;
        d_.loop.after(4000, [this] { delayStart(); });
    }
    if (!s.isStart || s.isEnd) return;
    // Every answer moves the chain on, also one too short to be read.
    if (tools::starts(frame, "A1AA") && frames::hasBytes(bytes, 5)) dispatch(bytes);
    loopSpeak();
}

void Polling::dispatch(const ByteList& bytes) {
    auto& h = d_.hooks;
    const std::string& q = d_.state.queryCmd;
    const bool readable = d_.state.canReadDatas;
    using Handler = std::function<void(const ByteList&)>;
    const Handler* handler = q == "82"   ? (readable ? &h.readSpeed : nullptr)
                             : q == "83" ? (readable ? &h.readIncline : nullptr)
                             : q == "84" ? &h.readWatt
                             : q == "85" ? &h.readDistance
                             : q == "86" ? &h.readHeartrate
                             : q == "87" ? &h.readCal
                             : q == "88" ? &h.readStep
                             : q == "89" ? (readable ? &h.readTime : nullptr)
                             : q == "8A" ? &h.readRpm
                             : q == "8C" ? (readable ? &h.readResistance : nullptr)
                             : q == "91" ? &h.readStatus
                                         : nullptr;
    if (handler) callHook(*handler, bytes);
}
