#pragma once
// A console over Bluetooth Low Energy: connect, find the first serial-style service of the list,
// subscribe to its notify characteristic and write frames to its write characteristic. One
// notification carries one frame of five bytes.

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <memory>
#include <optional>
#include <vector>

#include "ConsoleLink.h"
#include "GattClient.h"

struct BleServiceChoice {
    QBluetoothUuid service, write, notify;
};

// 0xFFF0 (write 0xFFF2, notify 0xFFF1), 0xFFE0 (0xFFE1 for both), and the 128-bit UART-style
// service 6E400001-... (6E400002 write, 6E400003 notify), in the order they are tried.
std::vector<BleServiceChoice> defaultBleServices();
// "FFF0" or a full UUID text; invalid when it is neither.
QBluetoothUuid bleUuid(const QString& text);

class BleConsoleLink final : public engine::CallbackBridge, public ConsoleLink {
  public:
    // Over QtBluetooth.
    BleConsoleLink(QBluetoothDeviceInfo device, std::vector<BleServiceChoice> services);
    BleConsoleLink(std::unique_ptr<GattClient> client, std::vector<BleServiceChoice> services);
    ~BleConsoleLink() override;
    BleConsoleLink(const BleConsoleLink&) = delete;
    BleConsoleLink& operator=(const BleConsoleLink&) = delete;

    engine::NativeBridge& bridge() override { return *this; }
    void open() override;
    void close() override;
    std::string describe() const override;
    void speakString(const std::string& frame) override;

  private:
    enum class Phase { Closed, Connecting, Discovering, Details, Up };

    void connected();
    void servicesFound(const QList<QBluetoothUuid>& offered);
    void detailsFound(const std::vector<GattCharacteristic>& found);
    void notified(const QBluetoothUuid& characteristic, const QByteArray& value);
    void failed();

    std::unique_ptr<GattClient> client_;
    std::vector<BleServiceChoice> services_;
    Phase phase_ = Phase::Closed;
    std::optional<BleServiceChoice> chosen_;
    GattWrite writeMode_ = GattWrite::WithResponse;
};
