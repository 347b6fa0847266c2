#pragma once
// The training-app bridge's transports on this platform, as the app's bridge host asks for them:
// the network transport (Direct Connect, announced by mDNS unless it listens on loopback only) and
// the Bluetooth LE peripheral where the system has one.

#include <QHostAddress>
#include <functional>
#include <string>

#include "bridge/BridgeHost.h"

// `host`: where the network transport listens (any address for apps on other devices).
bridge::BridgeHost::MakeTransport bridgeTransports(QHostAddress host,
                                                   std::function<void(const std::string&)> log);
// Whether this system can be a Bluetooth LE peripheral through Qt at all (not on Windows).
bool bluetoothPeripheralHere();
