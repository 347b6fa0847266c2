/*
 * Stands in for the native side of the app in both directions. What the app sends or asks for ends
 * up in public fields, and the test calls answer(), linkUp(), linkDown() or mapPicked() to fire
 * the callbacks the app has registered. For a map, mapData has to be set before mapPicked(),
 * because the app reads it back through readMapData().
 */
#pragma once
// A native bridge for unit tests: records what the app speaks and lets the test play the console.

#include <string>
#include <vector>

#include "engine/NativeBridge.h"

class FakeBridge final : public engine::CallbackBridge {
public:
    void speakString(const std::string& frame) override { spoken.push_back(frame); }
    void showDeviceList() override { ++deviceListShown; }
    void hideDeviceList() override { ++deviceListHidden; }
    void setIsBLE(const std::string& v) override { isBLE = v; }
    std::string readMapData() override { return mapData; }

    // Notes the name, then passes the callback to the base class; without that second step the
    // deliver calls below would not reach it.
    void setReadStringRef(FrameCallback f) override {
        registered.push_back("setReadStringRef");
        CallbackBridge::setReadStringRef(std::move(f));
    }
    void setIsConnectingRef(Callback f) override {
        registered.push_back("setIsConnectingRef");
        CallbackBridge::setIsConnectingRef(std::move(f));
    }
    void setIsDisConnectingRef(Callback f) override {
        registered.push_back("setIsDisConnectingRef");
        CallbackBridge::setIsDisConnectingRef(std::move(f));
    }
    void setReadMapDataRef(Callback f) override {
        registered.push_back("setReadMapDataRef");
        CallbackBridge::setReadMapDataRef(std::move(f));
    }

    void answer(const std::string& frame) { deliverFrame(frame); }
    void linkUp() { deliverConnecting(); }
    void linkDown() { deliverDisconnecting(); }
    void mapPicked() { deliverReadMapData(); }

    std::vector<std::string> spoken;
    std::vector<std::string> registered;  // callback registrations, in order
    int deviceListShown = 0, deviceListHidden = 0;
    std::string isBLE, mapData;
};
