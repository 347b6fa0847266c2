#pragma once
// A console reached over TCP (the console simulator server, or a serial-to-network bridge): each
// frame travels as five raw bytes.

#include <QTcpSocket>
#include <memory>

#include "engine/FrameSplitter.h"
#include "engine/Loop.h"
#include "engine/NativeBridge.h"

class TcpConsoleLink final : public engine::CallbackBridge {
  public:
    explicit TcpConsoleLink(engine::Loop& loop);
    ~TcpConsoleLink() override;

    // Connects; calls connecting when the link is up, disconnecting once when it fails or drops.
    void open(const QString& host, quint16 port);
    void close();
    bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    void speakString(const std::string& frame) override;

  private:
    void lost();

    QTcpSocket socket_;
    engine::FrameSplitter splitter_;
    bool up_ = false;
};
