/*
 * Carries engine frames over a TCP socket. Outgoing frames are turned into bytes, while received
 * bytes go to the splitter, which hands each frame it makes out to deliverFrame. The flag up_
 * pairs the connecting and disconnecting calls, so that one end is reported once.
 */
#include "TcpConsoleLink.h"

TcpConsoleLink::TcpConsoleLink(engine::Loop& loop)
    : splitter_(
          loop, [this](const std::string& frame) { deliverFrame(frame); }, engine::looksLikeAnswer) {
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(&socket_, &QTcpSocket::connected, [this] {
        up_ = true;
        deliverConnecting();
    });
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
        const QByteArray data = socket_.readAll();
        splitter_.feed(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    });
    QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { lost(); });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        // A failed connect never comes up; report it the same way as a drop.
        if (!up_ && socket_.state() != QAbstractSocket::ConnectedState) {
            // lost() returns early unless up_ is set.
            up_ = true;
            lost();
        }
    });
}

TcpConsoleLink::~TcpConsoleLink() {
    // Signals are cut first; otherwise abort() could emit disconnected and run lost() during
    // destruction.
    socket_.disconnect();
    socket_.abort();
}

void TcpConsoleLink::open(const QString& host, quint16 port) {
    splitter_.reset();
    up_ = false;
    // With up_ already false, dropping the old connection here is not reported as a loss.
    socket_.abort();
    socket_.connectToHost(host, port);
}

void TcpConsoleLink::close() {
    socket_.disconnectFromHost();
}

void TcpConsoleLink::speakString(const std::string& frame) {
    const std::string bytes = engine::frameToBytes(frame);
    if (bytes.empty() || !isOpen()) return;
    socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void TcpConsoleLink::lost() {
    if (!up_) return;
    up_ = false;
    splitter_.reset();
    deliverDisconnecting();
}
