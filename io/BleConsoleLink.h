#pragma once
// A console over Bluetooth Low Energy: connect, find the first serial-style service of the list,
// subscribe to its notify characteristic and write frames to its write characteristic. One
// notification carries one frame of five bytes.

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QLowEnergyCharacteristic>
#include <QObject>
#include <memory>
#include <vector>

#include "ConsoleLink.h"

class QLowEnergyController;
class QLowEnergyService;

struct BleServiceChoice {
    QBluetoothUuid service, write, notify;
};

// 0xFFF0 (write 0xFFF2, notify 0xFFF1), 0xFFE0 (0xFFE1 for both), and the Nordic-style UART
// service 6E400001-... (6E400002 write, 6E400003 notify), in the order they are tried.
std::vector<BleServiceChoice> defaultBleServices();
// "FFF0" or a full UUID text; invalid when it is neither.
QBluetoothUuid bleUuid(const QString& text);

class BleConsoleLink final : public QObject, public engine::CallbackBridge, public ConsoleLink {
    Q_OBJECT
  public:
    BleConsoleLink(QBluetoothDeviceInfo device, std::vector<BleServiceChoice> services);
    ~BleConsoleLink() override;

    engine::NativeBridge& bridge() override { return *this; }
    void open() override;
    void close() override;
    std::string describe() const override;
    void speakString(const std::string& frame) override;

  private:
    void servicesFound();
    void detailsFound(std::size_t choice);
    void failed();

    QBluetoothDeviceInfo device_;
    std::vector<BleServiceChoice> services_;
    QLowEnergyController* controller_ = nullptr;
    QLowEnergyService* service_ = nullptr;
    QLowEnergyCharacteristic write_;
    bool up_ = false, done_ = false;
};
