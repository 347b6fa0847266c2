#pragma once
// The bridge as the app runs it: the stored choice turns it on, the transports the platform gives
// serve it, and it follows the console (serving while one is connected and identified, stopping
// when the link goes) and the settings (a changed choice restarts it). The settings screen reads
// what it is doing through the hooks it installs.

#include <functional>
#include <memory>
#include <string>

#include "bridge/BridgeChoice.h"
#include "bridge/TrainingBridge.h"
#include "engine/Loop.h"
#include "ftms/GattServer.h"

class App;

namespace bridge {

// What the bridge is doing, as a key of the string tables.
namespace status {
constexpr const char* kOff = "bridgeStatusOff";
constexpr const char* kNoConsole = "bridgeStatusNoConsole";
constexpr const char* kServing = "bridgeStatusServing";
constexpr const char* kCannotStart = "bridgeStatusCannotStart";
constexpr const char* kNoBluetooth = "bridgeStatusNoBluetooth";
constexpr const char* kNetworkOnly = "bridgeStatusNetworkOnly";
}  // namespace status

class BridgeHost {
  public:
    // A transport for one side of the choice; null with the reason when it cannot be made.
    using MakeTransport =
        std::function<std::unique_ptr<ftms::GattServer>(Transport, const BridgeChoice&, std::string* why)>;
    // `bluetoothHere`: whether this system has a Bluetooth peripheral at all.
    BridgeHost(App& app, MakeTransport make, bool bluetoothHere);
    ~BridgeHost();
    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;

    // Reads the stored choice again; a changed one restarts the bridge.
    void reload();
    const BridgeChoice& choice() const { return choice_; }
    const char* status() const { return status_; }
    TrainingBridge* bridge() { return bridge_.get(); }
    ftms::GattServer* transport() { return transport_.get(); }

  private:
    void tick();
    void check();
    void shutDown();
    std::unique_ptr<ftms::GattServer> makeTransport(std::string* why);

    App& app_;
    MakeTransport make_;
    bool bluetoothHere_;
    BridgeChoice choice_;
    bool metric_ = true;  // the unit system the caps were given in
    std::unique_ptr<ftms::GattServer> transport_;
    std::unique_ptr<TrainingBridge> bridge_;
    const char* status_ = status::kOff;
    std::string lastWhy_;
    engine::TimerId timer_ = 0;
};

}  // namespace bridge
