#include "DirConServer.h"

#include <QTcpSocket>

DirConServer::DirConServer(QHostAddress address, quint16 port, bool announce)
    : address_(std::move(address)), wantedPort_(port), announce_(announce) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
}

DirConServer::~DirConServer() {
    handlers_ = {};  // whoever they reach may be gone already
    stop();
}

bool DirConServer::start(const std::vector<ftms::ServiceDef>& services, const ftms::Advertisement& ad,
                         std::string* why) {
    stop();
    services_ = services;
    if (!server_.listen(address_, wantedPort_)) {
        if (why) *why = server_.errorString().toStdString();
        return false;
    }
    // Apps reach the server by address too: a responder that is not there costs only the record.
    if (announce_) {
        mdns_.onResult = [this](const std::string& name, const std::string& problem) {
            if (onAnnounced) onAnnounced(name, problem);
        };
        std::string problem;
        if (!mdns_.publish(dirconRecord(ad, port()), &problem) && onAnnounced) onAnnounced({}, problem);
    }
    return true;
}

MdnsPublisher::Record dirconRecord(const ftms::Advertisement& ad, quint16 port) {
    const std::string serial = ad.serial.empty() ? ad.name : ad.serial;
    // No hardware address stands behind the network transport: a locally administered one made
    // from the serial, the same on every start.
    const std::size_t h = std::hash<std::string>{}(serial);
    std::string mac = "02";
    for (int i = 0; i < 5; ++i) {
        const auto byte = static_cast<std::uint8_t>(h >> (8 * i));
        mac += "-" + ftms::hexText({byte});
    }
    return {ad.name,
            ftms::dircon::kServiceType,
            port,
            {{"serial-number", serial},
             {"mac-address", mac},
             {"ble-service-uuids", ftms::dircon::serviceList(ad.services)}}};
}

void DirConServer::stop() {
    mdns_.withdraw();
    server_.close();
    while (!clients_.empty()) drop(clients_.begin()->first);
}

void DirConServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        const ftms::CentralId id = nextId_++;
        auto session =
            std::make_unique<ftms::DirConSession>(id, services_, handlers_, [socket](const ftms::Bytes& b) {
                socket->write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
            });
        clients_[id] = Client{socket, std::move(session)};
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, id] {
            const auto it = clients_.find(id);
            if (it == clients_.end()) return;
            const QByteArray bytes = it->second.socket->readAll();
            if (!it->second.session->receive(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size())))
                drop(id);  // a stream we cannot read on
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, id] { drop(id); });
        if (handlers_.connected) handlers_.connected(id);
    }
}

void DirConServer::drop(ftms::CentralId id) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return;
    QTcpSocket* socket = it->second.socket;
    clients_.erase(it);
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    if (handlers_.disconnected) handlers_.disconnected(id);
}

void DirConServer::send(ftms::CentralId to, std::uint16_t characteristic, const ftms::Bytes& value) {
    if (const auto it = clients_.find(to); it != clients_.end())
        it->second.session->send(characteristic, value);
}

std::string DirConServer::peerName(ftms::CentralId c) const {
    const auto it = clients_.find(c);
    return it == clients_.end() ? std::string() : it->second.socket->peerAddress().toString().toStdString();
}
