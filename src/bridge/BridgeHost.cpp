#include "bridge/BridgeHost.h"

#include "App.h"
#include "ftms/GattFanout.h"

namespace bridge {

namespace {
constexpr std::int64_t kCheckMs = 1000;
}

BridgeHost::BridgeHost(App& app, MakeTransport make, bool bluetoothHere)
    : app_(app), make_(std::move(make)), bluetoothHere_(bluetoothHere) {
    app_.hooks.bridgeChoiceChanged = [this] { reload(); };
    app_.hooks.bridgeStatus = [this] { return std::string(status_); };
    reload();
    tick();
}

void BridgeHost::tick() {
    timer_ = app_.loop().after(kCheckMs, [this] {
        check();
        tick();
    });
}

BridgeHost::~BridgeHost() {
    app_.loop().cancel(timer_);
    app_.hooks.bridgeChoiceChanged = nullptr;
    app_.hooks.bridgeStatus = nullptr;
    shutDown();
}

void BridgeHost::reload() {
    const BridgeChoice next = loadBridgeChoice(app_.db);
    const bool metric = app_.state.setting.isMetric == 1;
    if (next == choice_ && metric == metric_ && (bridge_ || !next.enabled)) return;
    shutDown();
    choice_ = next;
    metric_ = metric;
    lastWhy_.clear();
    check();
}

void BridgeHost::shutDown() {
    bridge_.reset();  // stops serving first: it uses the transport
    transport_.reset();
    status_ = status::kOff;
}

std::unique_ptr<ftms::GattServer> BridgeHost::makeTransport(std::string* why) {
    // Bluetooth alone where there is none never gets here (check says so first).
    const bool bluetooth = choice_.bluetooth() && bluetoothHere_;
    if (!bluetooth) return make_(Transport::Network, choice_, why);
    if (!choice_.network()) return make_(Transport::Bluetooth, choice_, why);
    std::vector<std::unique_ptr<ftms::GattServer>> both;
    for (const Transport t : {Transport::Bluetooth, Transport::Network}) {
        std::string one;
        if (auto made = make_(t, choice_, &one)) {
            both.push_back(std::move(made));
        } else if (why) {
            *why += (why->empty() ? "" : "; ") + one;
        }
    }
    if (both.empty()) return nullptr;
    return std::make_unique<ftms::GattFanout>(std::move(both));
}

void BridgeHost::check() {
    // The caps are in the sliders' units: a switch of the unit system gives them anew.
    if (bridge_ && (app_.state.setting.isMetric == 1) != metric_) {
        reload();
        return;
    }
    // Said at once, console or not: nothing else would ever serve.
    if (choice_.transport == Transport::Bluetooth && !bluetoothHere_) {
        status_ = status::kNoBluetooth;
        return;
    }
    if (!choice_.enabled) {
        status_ = status::kOff;
        return;
    }
    const auto& s = app_.state;
    if (!s.isConnected || !s.isEndDeviceStatusQuery) {
        // The console it presented is gone; the next one may be of another kind.
        if (bridge_) {
            bridge_.reset();
            transport_.reset();
        }
        status_ = status::kNoConsole;
        return;
    }
    if (bridge_ && bridge_->running()) return;
    std::string why;
    if (!transport_) transport_ = makeTransport(&why);
    if (transport_ && !bridge_)
        bridge_ = std::make_unique<TrainingBridge>(app_, *transport_, choice_.settings(metric_));
    if (bridge_ && bridge_->start(&why)) {
        // Bluetooth first in a fanout: a choice of both that serves on the network alone says so.
        const auto* fanout = dynamic_cast<ftms::GattFanout*>(transport_.get());
        const bool bluetoothMissing =
            choice_.bluetooth() && (!bluetoothHere_ || (fanout && !fanout->serving().front()));
        status_ = bluetoothMissing ? status::kNetworkOnly : status::kServing;
        app_.log().write(std::string("bridge: serving") + (why.empty() ? "" : " (" + why + ")"));
        lastWhy_.clear();
        return;
    }
    status_ = status::kCannotStart;
    if (why != lastWhy_) app_.log().write("bridge: cannot start: " + why);
    lastWhy_ = why;
}

}  // namespace bridge
