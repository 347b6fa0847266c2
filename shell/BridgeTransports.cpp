/*
 * Builds the factory that the bridge host calls with a transport and a choice, and gets back a
 * server it owns. A null result means the transport can't be had here, with the reason in `why`
 * when the caller passed one.
 */
#include "BridgeTransports.h"

#include "DirConServer.h"
#include "QtGattServer.h"

bridge::BridgeHost::MakeTransport bridgeTransports(QHostAddress host,
                                                   std::function<void(const std::string&)> log) {
    return [host, log = std::move(log)](bridge::Transport t, const bridge::BridgeChoice& choice,
                                        std::string* why) -> std::unique_ptr<ftms::GattServer> {
        if (t == bridge::Transport::Bluetooth) {
            if (!bluetoothPeripheralHere()) {
                if (why) *why = "Bluetooth: not on this system";
                return nullptr;
            }
            return std::make_unique<QtGattServer>();
        }
        // The last argument is false on loopback, so only a server other devices can reach is
        // announced.
        auto server = std::make_unique<DirConServer>(host, choice.port, !host.isLoopback());
        // The server keeps its own copy of log. An empty name means the announcement failed and
        // `problem` says why.
        server->onAnnounced = [log](const std::string& name, const std::string& problem) {
            if (log) log(name.empty() ? "bridge: not announced: " + problem : "bridge: announced as " + name);
        };
        return server;
    };
}

bool bluetoothPeripheralHere() {
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}
