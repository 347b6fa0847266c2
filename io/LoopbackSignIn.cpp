/*
 * Runs a one-shot HTTP listener: listen() stores the handler and returns the redirect address,
 * accept() gives each connection a deadline, and read() judges its request line. The first line
 * that yields a query empties arrived_ and closes the server, so arrived_ doubles as the mark that
 * a sign-in is still awaited. A new listen() starts the cycle again.
 */
#include "LoopbackSignIn.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <utility>

#include "upload/Replies.h"

namespace {

QByteArray page(int status, const char* reason, const char* text) {
    const QByteArray body =
        QByteArray("<!doctype html><meta charset=utf-8><title>Trelvo</title><p>") + text + "</p>";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

LoopbackSignIn::LoopbackSignIn(Opener opener) : opener_(std::move(opener)) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
}

LoopbackSignIn::~LoopbackSignIn() {
    stop();
}

std::optional<std::string> LoopbackSignIn::listen(std::function<void(std::string)> arrived) {
    stop();
    if (!server_.listen(QHostAddress::LocalHost, 0)) return std::nullopt;
    arrived_ = std::move(arrived);
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + upload::kCallbackPath;
}

void LoopbackSignIn::open(const std::string& url) {
    if (opener_) opener_(url);
}

void LoopbackSignIn::stop() {
    // Closing the server leaves accepted sockets open; with arrived_ empty, read() answers them
    // with 404.
    arrived_ = nullptr;
    server_.close();
}

void LoopbackSignIn::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        // A client that never finishes its head loses its place.
        QTimer::singleShot(kHeadMs, socket, [socket] { socket->abort(); });
    }
}

void LoopbackSignIn::read(QTcpSocket* socket) {
    // Only the request line matters. Until its newline is here the bytes stay buffered for the
    // next readyRead; more than 8192 of them without one end the connection.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxHeadBytes) socket->abort();
        return;
    }
    QByteArray line = socket->readLine(kMaxHeadBytes);
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    const auto query = upload::callbackRequestQuery(line.toStdString());
    if (!query || !arrived_) {
        socket->write(page(404, "Not Found", "Nothing here."));
        socket->disconnectFromHost();
        return;
    }
    socket->write(page(200, "OK", "Trelvo has your sign-in. You may close this window."));
    socket->disconnectFromHost();
    // Once: whatever the query holds, nothing more is listened for.
    auto arrived = std::exchange(arrived_, {});
    server_.close();
    // Runs from the event loop once read() has returned, so the handler may call listen() or
    // stop(). The timer holds it, not arrived_, and drops it if server_ is destroyed first.
    QTimer::singleShot(0, &server_, [arrived = std::move(arrived), q = *query] { arrived(q); });
}
