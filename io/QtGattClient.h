#pragma once
// The BLE central of QtBluetooth: one controller per connection, one service object for the
// service whose details were asked for.

#include <QBluetoothDeviceInfo>
#include <QObject>

#include "GattClient.h"

class QLowEnergyController;
class QLowEnergyService;

class QtGattClient final : public QObject, public GattClient {
    Q_OBJECT
  public:
    explicit QtGattClient(QBluetoothDeviceInfo device);
    ~QtGattClient() override;

    void setEvents(GattEvents events) override { events_ = std::move(events); }
    void connectToDevice() override;
    void discoverServices() override;
    bool discoverDetails(const QBluetoothUuid& service) override;
    void enableNotifications(const QBluetoothUuid& characteristic) override;
    void read(const QBluetoothUuid& characteristic) override;
    void write(const QBluetoothUuid& characteristic, const QByteArray& value, GattWrite mode) override;
    void disconnectFromDevice() override;
    QString peerName() const override;

  private:
    void dropService();
    void fail();

    QBluetoothDeviceInfo device_;
    GattEvents events_;
    QLowEnergyController* controller_ = nullptr;
    QLowEnergyService* service_ = nullptr;
    QList<QBluetoothUuid> reading_;  // reads out, oldest first
};
