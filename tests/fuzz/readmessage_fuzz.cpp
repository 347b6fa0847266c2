// Console frames into readMessage in every link and workout state. The first four bytes choose the
// state (link, device, workout flags, pending code); the rest is frames, one a line, each answering a
// frame sent or coming unasked, with a pause after each so the timers they start (resends too) run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/AppRig.h"

namespace {

constexpr const char* kDevices[] = {"DEV_Treadmill", "DEV_Bike", "DEV_Elliptical", "DEV_Unknow"};
constexpr const char* kCodes[] = {"04", "C2", "02", "E2", "E9", "81", "72", "71", "74", "75", "76", "E4",
                                  "E6", "E1", "D0", "D2", "D3", "82", "83", "84", "85", "86", "87", "88",
                                  "89", "8A", "8C", "91", "E0", "05"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    AppRig rig;
    rig.app.start();
    rig.loop.advance(1000);
    auto& s = rig.app.state;
    const std::uint8_t flags = data[2];
    s.device = kDevices[data[1] % 4];
    if (flags & 0x80) {  // on the workout screen, so the read handlers are installed
        rig.app.hooks.refreshBtnConnect = [] {};
        // Bit 2 of the device byte: the preset-program screen with its own read handlers.
        const bool preset = data[1] & 4;
        s.programData = ProgramData{"trea_" + std::to_string(data[1] % 17), data[1] % 17};
        rig.app.ui.gotoScene(preset ? "scene.normalProgram" : "scene.quick");
        rig.loop.advance(1000);
    }
    switch (data[0] % 3) {
        case 0: break;  // Disconnected
        case 1: rig.bridge.linkUp(); break;
        default:
            s.isConnected = true;
            s.isEndDeviceStatusQuery = true;
    }
    s.isStart = flags & 1;
    s.isEnd = flags & 2;
    s.isPause = flags & 4;
    s.isCanLoopAskBT = flags & 8;
    s.canReadDatas = flags & 16;
    s.isSpeakedA1 = flags & 32;
    s.queryCmd = kCodes[data[3] % std::size(kCodes)];

    const std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = rest.find('\n', at);
        if (end == std::string_view::npos) end = rest.size();
        const std::string frame(rest.substr(at, end - at));
        // Most frames answer something the app sent; the others come unasked.
        if (flags & 0x40) {
            rig.app.bluetooth.speak("A1" + s.queryCmd + "000000");
            rig.loop.advance(0);
        }
        rig.bridge.answer(frame);
        rig.loop.advance(static_cast<std::int64_t>(frame.size()) * 250);  // 0 to a few seconds
        at = end + 1;
    }
    rig.loop.advance(5000);
    rig.app.applicationEvent("exit");
    return 0;
}
