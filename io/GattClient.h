#pragma once
// What the BLE console link needs from a Bluetooth LE central, so that its logic runs the same over
// QtBluetooth and over a scripted peer. Requests return at once; the answers come later as events,
// on the same event loop. After disconnectFromDevice() a client reports nothing more of that
// connection, and connectToDevice() starts a fresh one.

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QLowEnergyCharacteristic>
#include <QString>
#include <functional>
#include <vector>

struct GattCharacteristic {
    QBluetoothUuid uuid;
    QLowEnergyCharacteristic::PropertyTypes properties;
    bool hasCccd = false;  // a Client Characteristic Configuration descriptor
};

enum class GattWrite { WithResponse, WithoutResponse };

struct GattEvents {
    std::function<void()> connected;
    std::function<void(const QList<QBluetoothUuid>& services)> servicesFound;
    std::function<void(const std::vector<GattCharacteristic>& characteristics)> detailsFound;
    std::function<void(const QBluetoothUuid& characteristic, const QByteArray& value)> notified;
    // A failed connect, an error of the device or the service, or the link gone.
    std::function<void()> failed;
    // The answer to read(); an empty value when it could not be read.
    std::function<void(const QBluetoothUuid& characteristic, const QByteArray& value)> valueRead;
};

class GattClient {
  public:
    virtual ~GattClient() = default;
    virtual void setEvents(GattEvents events) = 0;

    virtual void connectToDevice() = 0;
    virtual void discoverServices() = 0;
    // False when the service cannot be used at all; otherwise detailsFound follows.
    virtual bool discoverDetails(const QBluetoothUuid& service) = 0;
    // On the service whose details were found last. A characteristic that only indicates gets
    // indications.
    virtual void enableNotifications(const QBluetoothUuid& characteristic) = 0;
    virtual void read(const QBluetoothUuid& characteristic) = 0;
    virtual void write(const QBluetoothUuid& characteristic, const QByteArray& value, GattWrite mode) = 0;
    virtual void disconnectFromDevice() = 0;

    // The device's name, or its address when it has none.
    virtual QString peerName() const = 0;
};
