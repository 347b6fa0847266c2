#pragma once
// A standard fitness machine over Bluetooth LE (the fitness-machine service 0x1826), driven as a
// console: the GattClient carries the values, a MachineConsole answers the app's frames.

#include <QBluetoothDeviceInfo>
#include <memory>

#include "GattCentral.h"
#include "MachineConsoleLink.h"

class BleMachineLink final : public MachineConsoleLink {
  public:
    // Over QtBluetooth.
    BleMachineLink(engine::Loop& loop, const QBluetoothDeviceInfo& device);
    BleMachineLink(engine::Loop& loop, std::unique_ptr<GattClient> client);

    ftms::MachineConsole& machine() override { return machine_; }
    std::string describe() const override { return central_.name(); }

  private:
    GattCentral central_;
    ftms::MachineConsole machine_;
};

// A scanned device that offers the fitness-machine service.
bool offersFitnessMachine(const QBluetoothDeviceInfo& device);
