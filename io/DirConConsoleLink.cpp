#include "DirConConsoleLink.h"

DirConConsoleLink::DirConConsoleLink(engine::Loop& loop, QString host, quint16 port)
    : host_(std::move(host)),
      port_(port),
      central_(loop,
               {.open =
                    [this] {
                        socket_.abort();
                        socket_.connectToHost(host_, port_);
                    },
                .send =
                    [this](const ftms::Bytes& b) {
                        socket_.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
                    },
                .close = [this] { socket_.abort(); }},
               describe()),
      machine_(loop, central_) {
    // An indication held back by Nagle's algorithm arrives a fifth of a second late.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    QObject::connect(&socket_, &QTcpSocket::connected, [this] { central_.streamUp(); });
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
        const QByteArray data = socket_.readAll();
        central_.received(reinterpret_cast<const std::uint8_t*>(data.constData()),
                          static_cast<std::size_t>(data.size()));
    });
    QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { central_.streamLost(); });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        if (socket_.state() != QAbstractSocket::ConnectedState) central_.streamLost();
    });
}

DirConConsoleLink::~DirConConsoleLink() {
    socket_.disconnect();
    socket_.abort();
}

std::string DirConConsoleLink::describe() const {
    return ("dircon " + host_ + ':' + QString::number(port_)).toStdString();
}
