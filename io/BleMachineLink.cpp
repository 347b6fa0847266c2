#include "BleMachineLink.h"

#include "QtGattClient.h"

BleMachineLink::BleMachineLink(engine::Loop& loop, const QBluetoothDeviceInfo& device)
    : BleMachineLink(loop, std::make_unique<QtGattClient>(device)) {}

BleMachineLink::BleMachineLink(engine::Loop& loop, std::unique_ptr<GattClient> client)
    : central_(loop, std::move(client)), machine_(loop, central_) {}

bool offersFitnessMachine(const QBluetoothDeviceInfo& device) {
    const QBluetoothUuid fm = gattUuid(ftms::uuid::fitnessMachine);
    return device.serviceUuids().contains(fm) || device.serviceData().contains(fm);
}
