#include "RfcommConsoleLink.h"

RfcommConsoleLink::RfcommConsoleLink(engine::Loop& loop, QBluetoothAddress address, QString name)
    : address_(std::move(address)),
      name_(std::move(name)),
      splitter_(loop, [this](const std::string& frame) { deliverFrame(frame); }) {}

RfcommConsoleLink::~RfcommConsoleLink() {
    close();
}

std::string RfcommConsoleLink::describe() const {
    return "Bluetooth " + (name_.isEmpty() ? address_.toString() : name_).toStdString();
}

void RfcommConsoleLink::open() {
    close();
    opened_ = true;
    socket_ = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    connect(socket_, &QBluetoothSocket::connected, this, [this] { deliverConnecting(); });
    connect(socket_, &QBluetoothSocket::readyRead, this, [this] {
        const QByteArray data = socket_->readAll();
        splitter_.feed(std::string_view(data.constData(), std::size_t(data.size())));
    });
    connect(socket_, &QBluetoothSocket::disconnected, this, [this] { lost(); });
    connect(socket_, &QBluetoothSocket::errorOccurred, this, [this] { lost(); });
    socket_->connectToService(address_, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
}

void RfcommConsoleLink::close() {
    opened_ = false;
    splitter_.reset();
    if (!socket_) return;
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
}

void RfcommConsoleLink::speakString(const std::string& frame) {
    const std::string bytes = engine::frameToBytes(frame);
    if (!socket_ || bytes.empty() || socket_->state() != QBluetoothSocket::SocketState::ConnectedState)
        return;
    socket_->write(bytes.data(), qint64(bytes.size()));
}

void RfcommConsoleLink::lost() {
    if (!opened_) return;  // once per open: an error is often followed by a disconnect
    close();
    deliverDisconnecting();
}
