#pragma once
// The native layer's contract: the only operations that cross between the app and the platform's
// Bluetooth transport, device picker and route map. All calls run on the one event loop.

#include <functional>
#include <string>

namespace engine {

class NativeBridge {
  public:
    using FrameCallback = std::function<void(const std::string& frame)>;
    using Callback = std::function<void()>;

    virtual ~NativeBridge() = default;

    // App to native layer.
    virtual void speakString(const std::string& frame) = 0;  // ten upper-case hex digits
    virtual void showDeviceList() = 0;
    virtual void hideDeviceList() = 0;
    virtual void setIsBLE(const std::string& isBLE) = 0;  // "1" or "0"
    virtual void showMap() = 0;
    virtual std::string readMapData() = 0;

    // Callback registration (Android conventions; on iOS the layer calls the app's entry points
    // directly and nothing is registered).
    virtual void setReadStringRef(FrameCallback readMessage) = 0;
    virtual void setIsConnectingRef(Callback connecting) = 0;
    virtual void setIsDisConnectingRef(Callback disconnecting) = 0;
    virtual void setReadMapDataRef(Callback readMapData) = 0;
};

// The common half of every bridge: keeps the four callbacks and hands events to them. Transports
// (Bluetooth, TCP, the demo consoles) derive from it and call deliver*() from the event loop.
class CallbackBridge : public NativeBridge {
  public:
    void setReadStringRef(FrameCallback readMessage) override { readMessage_ = std::move(readMessage); }
    void setIsConnectingRef(Callback connecting) override { connecting_ = std::move(connecting); }
    void setIsDisConnectingRef(Callback disconnecting) override { disconnecting_ = std::move(disconnecting); }
    void setReadMapDataRef(Callback readMapData) override { readMapData_ = std::move(readMapData); }

    void showDeviceList() override {}
    void hideDeviceList() override {}
    void setIsBLE(const std::string&) override {}
    // The route map: the app asks for it with showMap; a route picked there reaches the app through
    // readMapData, as from the native map.
    void showMap() override {
        if (onShowMap) onShowMap();
    }
    std::string readMapData() override { return mapData_; }
    void pickRoute(std::string json) {
        mapData_ = std::move(json);
        deliverReadMapData();
    }
    std::function<void()> onShowMap;

  protected:
    void deliverFrame(const std::string& frame) {
        if (readMessage_) readMessage_(frame);
    }
    void deliverConnecting() {
        if (connecting_) connecting_();
    }
    void deliverDisconnecting() {
        if (disconnecting_) disconnecting_();
    }
    void deliverReadMapData() {
        if (readMapData_) readMapData_();
    }

  private:
    FrameCallback readMessage_;
    Callback connecting_, disconnecting_, readMapData_;
    std::string mapData_;
};

// A bridge that carries nothing: what stands in for the native layer in the development simulator.
class NullBridge final : public NativeBridge {
  public:
    void speakString(const std::string&) override {}
    void showDeviceList() override {}
    void hideDeviceList() override {}
    void setIsBLE(const std::string&) override {}
    void showMap() override {}
    std::string readMapData() override { return {}; }
    void setReadStringRef(FrameCallback) override {}
    void setIsConnectingRef(Callback) override {}
    void setIsDisConnectingRef(Callback) override {}
    void setReadMapDataRef(Callback) override {}
};

}  // namespace engine
