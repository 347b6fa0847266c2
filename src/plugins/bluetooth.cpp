#include "plugins/bluetooth.h"

#include <algorithm>

#include "device/DeviceTraits.h"
#include "engine/NumberText.h"
#include "plugins/database.h"
#include "plugins/frames.h"
#include "plugins/tools.h"

void Bluetooth::load() {
    d_.hooks.readMessage = [this](const std::string& frame) { readMessage(frame); };
    d_.state.isEndDeviceStatusQuery = false;
    d_.state.queryCmd = "04";
}

void Bluetooth::speak(std::string frame, std::int64_t delayMs, bool again) {
    if (!again && tools::starts(frame, "E1") && d_.startSent) d_.startSent(delayMs);
    d_.loop.after(delayMs, [this, again, frame = std::move(frame)] {
        d_.log.write("speak:" + frame);
        // The simulator run environment has no console: nothing reaches the native layer there.
        if (d_.simulator) return;
        // A frame sent again stands for one still unanswered: it is awaited once, whatever came between.
        if (d_.state.isConnected) unanswered_ = again ? std::max(unanswered_, 1) : unanswered_ + 1;
        d_.bridge.speakString(frame);
    });
}

std::string Bluetooth::getFullCommand(std::string_view code) {
    d_.state.queryCmd = std::string(code);
    return frames::fullFrame(code);
}

void Bluetooth::step(std::string frame, std::int64_t delayMs) {
    awaited_ = frame.substr(0, 2);
    awaitedQuery_ = awaited_ == "A1" ? frame.substr(2, 2) : "";
    speak(frame, delayMs);
    // A step left unanswered goes again: the handshake moves only on answers.
    handshakeWait_.sent(
        delayMs,
        [this, frame, code = d_.state.queryCmd] {
            if (!d_.state.isConnected || d_.state.isEndDeviceStatusQuery) return handshakeWait_.cancel();
            d_.log.write("resend:" + frame);
            d_.state.queryCmd = code;
            speak(frame, 0, true);
        },
        [this] {
            if (!d_.state.isConnected || d_.state.isEndDeviceStatusQuery) return;
            d_.log.write("no answer after " + engine::intText(AnswerWait::kResends) + " resends: link lost");
            disconnecting();
        });
}

void Bluetooth::connecting() {
    auto& s = d_.state;
    s.isEndDeviceStatusQuery = false;
    s.isConnected = true;
    s.canTouch = false;
    unanswered_ = 0;
    awaited_.clear();
    refreshBtnConnect();
    step(getFullCommand("04"), 1000);
}

void Bluetooth::disconnecting() {
    d_.log.write("disconnecting");
    handshakeWait_.cancel();
    awaited_.clear();
    d_.state.isEndDeviceStatusQuery = false;
    d_.state.isConnected = false;
    unanswered_ = 0;
    refreshBtnConnect();
    if (d_.showDisconnectedWindow) d_.showDisconnectedWindow();
}

void Bluetooth::readMessage(const std::string& frame) {
    d_.log.write(d_.state.queryCmd + ":RRRRRR:" + frame);
    // Answers are told apart by their first digits; a reader looks at the bytes it needs only when
    // they are there, so a short or garbled frame can neither crash a row nor stall a workout.
    const ByteList bytes = tools::toArray(frame);
    if (d_.state.isEndDeviceStatusQuery) {
        callHook(d_.hooks.workoutBranch, frame, bytes);
        return;
    }
    takeAnswer();
    // Only the answer to the step sent is read: an answer to a frame sent outside the handshake, or
    // one left over from a step sent again, must not move it.
    if (awaited_.empty() || !tools::starts(frame, awaited_)) {
        d_.log.write("not the answer awaited: " + frame);
        return;
    }
    handshakeWait_.cancel();  // any answer, a refusal too, ends the wait for this step
    readHandshake(frame, bytes);
}

void Bluetooth::readHandshake(std::string_view frame, const ByteList& bytes) {
    using tools::starts;
    auto& s = d_.state;
    if (starts(frame, "04AA")) {
        step(getFullCommand("C2"));
    } else if (starts(frame, "C2AA")) {
        step(getFullCommand("02"));
    } else if (starts(frame, "02AA") && frames::hasBytes(bytes, 4)) {
        s.modelId = bytes[3];
        s.device = std::string(device::traitsOfType(bytes[2]).key);
        d_.log.write(std::string(31, '-') + s.device + " " + s.modelId);
        step(getFullCommand("E2"));
    } else if (starts(frame, "E2AA")) {
        s.isStart = false;
        s.isEnd = true;
        s.isPause = false;
        s.isCanLoopAskBT = false;
        step(frames::unitSystem(s.setting.isMetric == 1));
    } else if (starts(frame, "E9")) {
        step(getFullCommand("81"));
    } else if (starts(frame, "E4")) {
        step(frames::userAge(s.user.age));
    } else if (starts(frame, "E6")) {
        awaited_.clear();
        s.isEndDeviceStatusQuery = true;
        s.canTouch = true;
        refreshBtnConnect();
        s.queryCmd = "91";
    } else if (starts(frame, "A1")) {
        readLimit(bytes);
    }
}

void Bluetooth::readLimit(const ByteList& bytes) {
    auto& s = d_.state;
    const std::string q = awaitedQuery_;
    if (!frames::hasBytes(bytes, 2)) return;
    const bool accepted = bytes[1] == "AA";
    // The bytes each answer is read from; a shorter answer is ignored like any unexpected one.
    const std::size_t needed = q == "81" || q == "75" || (q == "74" && accepted)   ? 3
                               : q == "71" || q == "76" || (q == "72" && accepted) ? 4
                                                                                   : 2;
    if (!frames::hasBytes(bytes, needed)) return;
    if (q == "81") {
        s.setting.isMetric = bytes[2] == "AA" ? 1 : 2;
        nextLimit(q);
    } else if (q == "72") {
        if (accepted) {
            s.minSpeed = frames::wholeDotDigits(bytes).value_or(s.minSpeed);
        } else {
            const bool metric = s.setting.isMetric == 1;
            const bool slowModel = s.modelId == "2D" || s.modelId == "2C";
            s.minSpeed = slowModel ? (metric ? 1 : 0.6) : (metric ? 0.8 : 0.5);
            d_.log.write("now min speed is " + tools::numText(s.minSpeed));
        }
        nextLimit(q);
    } else if (q == "71") {
        s.maxSpeed = frames::wholeDotDigits(bytes).value_or(s.maxSpeed);
        nextLimit(q);
    } else if (q == "74") {
        s.maxResistance = accepted ? frames::byteValue(bytes, 3).value_or(16) : 16;
        nextLimit(q);
    } else if (q == "75") {
        s.maxIncline = frames::byteValue(bytes, 3).value_or(s.maxIncline);
        nextLimit(q);
    } else if (q == "76") {
        s.minIncline = frames::signedByte(bytes).value_or(s.minIncline);
        nextLimit(q);
    }
}

void Bluetooth::nextLimit(std::string_view read) {
    // After the units (81) the kind's first limit; after its last, the user's data.
    const auto limits = device::traitsOf(d_.state.device).limits;
    auto next = limits.begin();
    if (read != "81") {
        next = std::find(limits.begin(), limits.end(), read);
        if (next != limits.end()) ++next;
    }
    if (next == limits.end()) {
        sendUserData();
    } else {
        step(getFullCommand(*next));
    }
}

void Bluetooth::sendUserData() {
    auto& s = d_.state;
    if (auto user = d_.db.getCurrentUser()) s.user = *user;
    if (auto setting = d_.db.getSetting()) s.setting = *setting;
    step(frames::userWeight(s.setting.isMetric == 1 ? s.user.mweight : s.user.imweight));
}

void Bluetooth::resendUserAndSettingToDevice() {
    if (!d_.state.isConnected) return;
    d_.state.isEndDeviceStatusQuery = false;
    step(getFullCommand("E2"));
}
