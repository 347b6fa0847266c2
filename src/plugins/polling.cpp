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
    auto shown = [this](SetPoint p) { return d_.shownSetPoint(p); };
    struct Push {
        bool* synced;
        SetPoint point;
    };
    // The push order per device type; the bike and unknown consoles keep resistance on the incline
    // channel and take it as a value-only D2 frame.
    std::array<Push, 2> order{};
    std::size_t count = 0;
    if (s.device == "DEV_Treadmill") {
        order = {Push{&s.isSyncedSpeed, SetPoint::speed}, Push{&s.isSyncedIncline, SetPoint::incline}};
        count = 2;
    } else if (s.device == "DEV_Elliptical") {
        order = {Push{&s.isSyncedResistance, SetPoint::resistance}, Push{&s.isSyncedIncline, SetPoint::incline}};
        count = 2;
    } else if (s.device == "DEV_Bike") {
        order[0] = Push{&s.isSyncedIncline, SetPoint::incline};
        count = 1;
    } else {
        order[0] = Push{&s.isSyncedResistance, SetPoint::resistance};
        count = 1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Push& p = order[i];
        if (*p.synced) continue;
        std::string frame;
        const double v = shown(p.point);
        if (p.point == SetPoint::speed) {
            frame = frames::speedSetPoint(v);
        } else if (s.device == "DEV_Bike" || s.device == "DEV_Unknow") {
            frame = frames::levelOnIncline(v);
        } else if (p.point == SetPoint::resistance) {
            frame = frames::resistanceSetPoint(v);
        } else {
            frame = frames::inclineSetPoint(v);
        }
        s.queryCmd = frame.substr(0, 2);
        d_.bluetooth.speak(frame);
        *p.synced = true;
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
    if (tools::starts(frame, "A1AA")) dispatch(bytes);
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
