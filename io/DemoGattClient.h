#pragma once
// A demo standard machine behind the GattClient interface, on the app's loop: the Bluetooth LE
// machine link's whole path runs against it without an adapter, each answer a few milliseconds
// later as from a stack.

#include <memory>

#include "GattClient.h"
#include "engine/Loop.h"
#include "machine/DemoMachine.h"

class DemoGattClient final : public GattClient {
  public:
    static constexpr std::int64_t kDelayMs = 5;

    DemoGattClient(engine::Loop& loop, sim::DemoMachine& machine);
    ~DemoGattClient() override;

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
    void later(std::function<void()> fn);

    engine::Loop& loop_;
    sim::DemoMachine& machine_;
    ftms::GattHandlers h_;
    GattEvents events_;
    bool up_ = false;
    std::shared_ptr<bool> link_ = std::make_shared<bool>(true);
};
