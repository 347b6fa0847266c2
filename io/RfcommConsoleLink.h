#pragma once
// A console over Bluetooth classic: the serial port profile on RFCOMM, frames as five raw bytes in
// a byte stream.

#include <QBluetoothAddress>
#include <QBluetoothSocket>
#include <QObject>

#include "ConsoleLink.h"
#include "engine/FrameSplitter.h"

class RfcommConsoleLink final : public QObject, public engine::CallbackBridge, public ConsoleLink {
    Q_OBJECT
  public:
    RfcommConsoleLink(engine::Loop& loop, QBluetoothAddress address, QString name);
    ~RfcommConsoleLink() override;

    engine::NativeBridge& bridge() override { return *this; }
    void open() override;
    void close() override;
    std::string describe() const override;
    void speakString(const std::string& frame) override;

  private:
    void lost();

    QBluetoothAddress address_;
    QString name_;
    QBluetoothSocket* socket_ = nullptr;
    engine::FrameSplitter splitter_;
    bool opened_ = false;
};
