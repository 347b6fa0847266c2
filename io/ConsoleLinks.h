#pragma once
// The native bridge the App is given: it keeps the App's callbacks and forwards to whichever
// console link the user picked last. Only the current link reaches the App, and each link reports
// disconnecting at most once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ConsoleLink.h"
#include "engine/NativeBridge.h"

class ConsoleLinks final : public engine::NativeBridge {
  public:
    ConsoleLinks() = default;
    ~ConsoleLinks() override;
    ConsoleLinks(const ConsoleLinks&) = delete;
    ConsoleLinks& operator=(const ConsoleLinks&) = delete;

    // Closes the current link (silently) and opens this one.
    void use(std::unique_ptr<ConsoleLink> link);
    // Closes the current link; the App hears nothing of it.
    void closeCurrent();
    ConsoleLink* current() const { return link_.get(); }
    bool up() const { return up_; }

    void speakString(const std::string& frame) override;
    void showDeviceList() override;
    void hideDeviceList() override;
    void setIsBLE(const std::string& isBLE) override { isBLE_ = isBLE; }
    void showMap() override;
    std::string readMapData() override { return mapData_; }
    void setReadStringRef(FrameCallback readMessage) override { readMessage_ = std::move(readMessage); }
    void setIsConnectingRef(Callback connecting) override { connecting_ = std::move(connecting); }
    void setIsDisConnectingRef(Callback disconnecting) override { disconnecting_ = std::move(disconnecting); }
    void setReadMapDataRef(Callback readMapData) override { readMapData_ = std::move(readMapData); }

    // The last value the App gave with setIsBLE; empty when it never did (Android conventions).
    const std::string& isBLE() const { return isBLE_; }
    // A picked route: kept for readMapData, then the App is told.
    void deliverMapData(std::string json);

    // The device picker opens and closes through these.
    std::function<void()> onShowDeviceList, onHideDeviceList, onShowMap;
    // What a standard machine's link says the user should know (a string key), from the current link.
    std::function<void(const std::string& key)> onNotice;
    // Every frame sent or received, and link events, for the debug log.
    std::function<void(const std::string&)> trace;

  private:
    void note(const std::string& line) const {
        if (trace) trace(line);
    }

    std::unique_ptr<ConsoleLink> link_;
    // A closed link lives until the next switch: it may be closed from inside its own handler.
    std::unique_ptr<ConsoleLink> retired_;
    std::uint64_t generation_ = 0;
    bool up_ = false, lost_ = false;
    std::string isBLE_, mapData_;
    FrameCallback readMessage_;
    Callback connecting_, disconnecting_, readMapData_;
};
