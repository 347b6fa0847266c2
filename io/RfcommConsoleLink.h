#pragma once
// A console over Bluetooth classic: the serial port profile on RFCOMM, frames as five raw bytes in
// a byte stream.

#include <QBluetoothAddress>
#include <memory>

#include "ConsoleLink.h"
#include "SerialSocket.h"
#include "engine/FrameSplitter.h"

class RfcommConsoleLink final : public engine::CallbackBridge, public ConsoleLink {
  public:
    // Over QtBluetooth.
    RfcommConsoleLink(engine::Loop& loop, QBluetoothAddress address, QString name);
    RfcommConsoleLink(engine::Loop& loop, std::unique_ptr<SerialSocket> socket);
    ~RfcommConsoleLink() override;
    RfcommConsoleLink(const RfcommConsoleLink&) = delete;
    RfcommConsoleLink& operator=(const RfcommConsoleLink&) = delete;

    engine::NativeBridge& bridge() override { return *this; }
    void open() override;
    void close() override;
    std::string describe() const override;
    void speakString(const std::string& frame) override;

  private:
    void lost();

    std::unique_ptr<SerialSocket> socket_;
    engine::FrameSplitter splitter_;
    bool opened_ = false;
};
