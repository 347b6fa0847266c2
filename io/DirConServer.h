#pragma once
// The bridge's network transport: a Direct Connect server. Each accepted connection is one central
// with its own session; the bytes are the session's, the socket and its options are ours. Low delay
// is set because a control-point indication held back by Nagle's algorithm arrives late.

#include <QHostAddress>
#include <QTcpServer>
#include <functional>
#include <map>
#include <memory>

#include "MdnsPublisher.h"
#include "ftms/DirConSession.h"
#include "ftms/GattServer.h"

class QTcpSocket;

// The mDNS record of the network transport: its TXT keys as apps read them.
MdnsPublisher::Record dirconRecord(const ftms::Advertisement& ad, quint16 port);

class DirConServer final : public ftms::GattServer {
  public:
    // Where to listen; port 0 takes a free one (port() tells which). `announce`: publish the
    // service by mDNS once listening (for an address other apps can reach).
    DirConServer(QHostAddress address, quint16 port, bool announce = false);
    ~DirConServer() override;

    void setHandlers(ftms::GattHandlers handlers) override { handlers_ = std::move(handlers); }
    bool start(const std::vector<ftms::ServiceDef>& services, const ftms::Advertisement& ad,
               std::string* why) override;
    void stop() override;
    void send(ftms::CentralId to, std::uint16_t characteristic, const ftms::Bytes& value) override;
    std::string peerName(ftms::CentralId c) const override;

    quint16 port() const { return server_.serverPort(); }
    // When announcing: the name the record went out under, or an empty name and why it did not.
    std::function<void(const std::string& name, const std::string& problem)> onAnnounced;
    std::size_t connections() const { return clients_.size(); }

  private:
    struct Client {
        QTcpSocket* socket;
        std::unique_ptr<ftms::DirConSession> session;
    };
    void accept();
    void drop(ftms::CentralId id);

    QHostAddress address_;
    quint16 wantedPort_;
    bool announce_;
    MdnsPublisher mdns_;
    QTcpServer server_;
    std::vector<ftms::ServiceDef> services_;
    ftms::GattHandlers handlers_;
    std::map<ftms::CentralId, Client> clients_;
    ftms::CentralId nextId_ = 1;
};
