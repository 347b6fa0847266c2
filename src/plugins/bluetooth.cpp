#include "plugins/bluetooth.h"

#include "plugins/database.h"
#include "plugins/frames.h"
#include "plugins/tools.h"

void Bluetooth::load() {
    d_.hooks.readMessage = [this](const std::string& frame) { readMessage(frame); };
    d_.state.isEndDeviceStatusQuery = false;
    d_.state.queryCmd = "04";
}

void Bluetooth::speak(std::string frame, std::int64_t delayMs) {
    d_.loop.after(delayMs, [this, frame = std::move(frame)] {
        d_.log.write("speak:" + frame);
        if (!d_.simulator) d_.bridge.speakString(frame);
    });
}

std::string Bluetooth::getFullCommand(std::string_view code) {
    d_.state.queryCmd = std::string(code);
    return frames::fullFrame(code);
}

void Bluetooth::connecting() {
    auto& s = d_.state;
    s.isEndDeviceStatusQuery = false;
    s.isConnected = true;
    s.canTouch = false;
    refreshBtnConnect();
    sendCommand("04", 1000);
}

void Bluetooth::disconnecting() {
    d_.log.write("disconnecting");
    d_.state.isEndDeviceStatusQuery = false;
    d_.state.isConnected = false;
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
    readHandshake(frame, bytes);
}

void Bluetooth::readHandshake(std::string_view frame, const ByteList& bytes) {
    using tools::starts;
    auto& s = d_.state;
    if (starts(frame, "04AA")) {
        sendCommand("C2");
    } else if (starts(frame, "C2AA")) {
        sendCommand("02");
    } else if (starts(frame, "02AA") && frames::hasBytes(bytes, 4)) {
        s.modelId = bytes[3];
        const std::string& type = bytes[2];
        s.device = type == "11"   ? "DEV_Treadmill"
                   : type == "22" ? "DEV_Bike"
                   : type == "44" ? "DEV_Elliptical"
                                  : "DEV_Unknow";
        d_.log.write(std::string(31, '-') + s.device + " " + s.modelId);
        sendCommand("E2");
    } else if (starts(frame, "E2AA")) {
        s.isStart = false;
        s.isEnd = true;
        s.isPause = false;
        s.isCanLoopAskBT = false;
        speak(frames::unitSystem(s.setting.isMetric == 1));
    } else if (starts(frame, "E9")) {
        sendCommand("81");
    } else if (starts(frame, "E4")) {
        speak(frames::userAge(s.user.age));
    } else if (starts(frame, "E6")) {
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
    const std::string& q = s.queryCmd;
    if (!frames::hasBytes(bytes, 2)) return;
    const bool accepted = bytes[1] == "AA";
    // The bytes each answer is read from; a shorter answer is ignored like any unexpected one.
    const std::size_t needed = q == "81" || q == "75" || (q == "74" && accepted) ? 3
                               : q == "71" || q == "76" || (q == "72" && accepted) ? 4
                                                                                    : 2;
    if (!frames::hasBytes(bytes, needed)) return;
    if (q == "81") {
        s.setting.isMetric = bytes[2] == "AA" ? 1 : 2;
        if (s.device == "DEV_Treadmill") {
            sendCommand("72");
        } else if (s.device == "DEV_Bike") {
            sendCommand("75");
        } else if (s.device == "DEV_Elliptical") {
            sendCommand("74");
        }
    } else if (q == "72") {
        if (accepted) {
            s.minSpeed = frames::wholeDotDigits(bytes).value_or(s.minSpeed);
        } else {
            const bool metric = s.setting.isMetric == 1;
            const bool slowModel = s.modelId == "2D" || s.modelId == "2C";
            s.minSpeed = slowModel ? (metric ? 1 : 0.6) : (metric ? 0.8 : 0.5);
            d_.log.write("now min speed is " + tools::numText(s.minSpeed));
        }
        sendCommand("71");
    } else if (q == "71") {
        s.maxSpeed = frames::wholeDotDigits(bytes).value_or(s.maxSpeed);
        sendCommand("75");
    } else if (q == "74") {
        s.maxResistance = accepted ? frames::byteValue(bytes, 3).value_or(16) : 16;
        sendCommand("75");
    } else if (q == "75") {
        s.maxIncline = frames::byteValue(bytes, 3).value_or(s.maxIncline);
        sendCommand("76");
    } else if (q == "76") {
        s.minIncline = frames::signedByte(bytes).value_or(s.minIncline);
        sendUserData();
    }
}

void Bluetooth::sendUserData() {
    auto& s = d_.state;
    if (auto user = d_.db.getCurrentUser()) s.user = *user;
    if (auto setting = d_.db.getSetting()) s.setting = *setting;
    speak(frames::userWeight(s.setting.isMetric == 1 ? s.user.mweight : s.user.imweight));
}

void Bluetooth::resendUserAndSettingToDevice() {
    if (!d_.state.isConnected) return;
    d_.state.isEndDeviceStatusQuery = false;
    sendCommand("E2");
}
