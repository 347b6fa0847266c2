#pragma once
// A standard fitness machine over Bluetooth LE (the fitness-machine service 0x1826), driven as a
// console: the GattClient carries the values, a MachineConsole answers the app's frames.

#include <QBluetoothDeviceInfo>
#include <memory>

#include "ConsoleLink.h"
#include "GattCentral.h"
#include "ftms/MachineConsole.h"

class BleMachineLink final : public ConsoleLink {
  public:
    // Over QtBluetooth.
    BleMachineLink(engine::Loop& loop, const QBluetoothDeviceInfo& device);
    BleMachineLink(engine::Loop& loop, std::unique_ptr<GattClient> client);

    engine::NativeBridge& bridge() override { return machine_; }
    ftms::MachineConsole& machine() { return machine_; }
    void open() override { machine_.connect(); }
    void close() override { machine_.close(); }
    void setNotice(std::function<void(const std::string& key)> notice) override {
        machine_.onNotice = [notice = std::move(notice)](const ftms::Notice& n) {
            if (notice) notice(n.key);
        };
    }
    std::string describe() const override { return central_.name(); }

  private:
    GattCentral central_;
    ftms::MachineConsole machine_;
};

// A scanned device that offers the fitness-machine service.
bool offersFitnessMachine(const QBluetoothDeviceInfo& device);
