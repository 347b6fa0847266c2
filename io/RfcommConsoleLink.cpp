/*
 * Carries console frames over a Bluetooth serial connection. QtSerialSocket turns the signals of a
 * QBluetoothSocket into three callbacks: connected, received and ended. RfcommConsoleLink passes
 * received bytes to the splitter, which hands frames to the bridge, and writes outgoing frames
 * straight to the socket. The flag opened_ gates both directions, so events outside an open link
 * are ignored.
 */
#include "RfcommConsoleLink.h"

#include <QBluetoothSocket>
#include <QObject>

namespace {

class QtSerialSocket final : public SerialSocket {
  public:
    QtSerialSocket(QBluetoothAddress address, QString name)
        : address_(std::move(address)), name_(std::move(name)) {}
    ~QtSerialSocket() override { abort(); }

    void setEvents(SerialSocketEvents events) override { events_ = std::move(events); }
    QString peerName() const override { return name_.isEmpty() ? address_.toString() : name_; }

    void connectToPeer() override {
        // Each connection gets a fresh socket; the old one is silenced first, so its signals
        // cannot pass for the new one's.
        abort();
        socket_ = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, &owner_);
        QObject::connect(socket_, &QBluetoothSocket::connected, &owner_, [this] {
            if (events_.connected) events_.connected();
        });
        QObject::connect(socket_, &QBluetoothSocket::readyRead, &owner_, [this] {
            if (events_.received) events_.received(socket_->readAll());
        });
        // One loss can raise both signals, so ended may be reported twice; the link's lost() lets
        // just the first through.
        QObject::connect(socket_, &QBluetoothSocket::disconnected, &owner_, [this] { ended(); });
        QObject::connect(socket_, &QBluetoothSocket::errorOccurred, &owner_, [this] { ended(); });
        socket_->connectToService(address_, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    }

    bool write(const QByteArray& bytes) override {
        if (!socket_ || socket_->state() != QBluetoothSocket::SocketState::ConnectedState) return false;
        socket_->write(bytes);
        return true;
    }

    void abort() override {
        if (!socket_) return;
        // Has to come before the abort, which can emit disconnected and would report a deliberate
        // close as a loss.
        socket_->disconnect(&owner_);
        socket_->abort();
        socket_->deleteLater();  // it may be aborted from inside one of its own signals
        socket_ = nullptr;
    }

  private:
    void ended() {
        if (events_.ended) events_.ended();
    }

    QBluetoothAddress address_;
    QString name_;
    SerialSocketEvents events_;
    QObject owner_;  // parent of the sockets, so none outlives this
    QBluetoothSocket* socket_ = nullptr;
};

}  // namespace

RfcommConsoleLink::RfcommConsoleLink(engine::Loop& loop, QBluetoothAddress address, QString name)
    : RfcommConsoleLink(loop, std::make_unique<QtSerialSocket>(std::move(address), std::move(name))) {}

RfcommConsoleLink::RfcommConsoleLink(engine::Loop& loop, std::unique_ptr<SerialSocket> socket)
    : socket_(std::move(socket)),
      splitter_(
          loop, [this](const std::string& frame) { deliverFrame(frame); }, engine::looksLikeAnswer) {
    socket_->setEvents({
        [this] {
            if (opened_) deliverConnecting();
        },
        [this](const QByteArray& bytes) {
            // RFCOMM is a byte stream: one read may stop inside a frame or hold several, so the
            // splitter finds the boundaries.
            if (opened_) splitter_.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        },
        [this] { lost(); },
    });
}

RfcommConsoleLink::~RfcommConsoleLink() {
    close();
    // splitter_ is destroyed before socket_, so the socket must hold no callback that reaches it.
    socket_->setEvents({});
}

std::string RfcommConsoleLink::describe() const {
    return "Bluetooth " + socket_->peerName().toStdString();
}

void RfcommConsoleLink::open() {
    close();
    opened_ = true;
    socket_->connectToPeer();
}

// Tells the bridge nothing. The reset drops a half-received frame, which would otherwise run into
// the next connection's bytes.
void RfcommConsoleLink::close() {
    opened_ = false;
    splitter_.reset();
    socket_->abort();
}

void RfcommConsoleLink::speakString(const std::string& frame) {
    const std::string bytes = engine::frameToBytes(frame);
    if (!opened_ || bytes.empty()) return;
    // Until the socket is connected the write is refused, and the frame is not kept for later.
    socket_->write(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

void RfcommConsoleLink::lost() {
    if (!opened_) return;  // once per open: an error is often followed by a disconnect
    // Closed before the report, so that a listener may call open() from it without having the new
    // connection closed again.
    close();
    deliverDisconnecting();
}
