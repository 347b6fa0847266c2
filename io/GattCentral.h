#pragma once
// The standard-machine client's Central over a Bluetooth LE central (GattClient): connect, find the
// fitness-machine service and its characteristics, then read, subscribe and write on it.

#include <QBluetoothUuid>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "GattClient.h"
#include "engine/Loop.h"
#include "ftms/Central.h"

QBluetoothUuid gattUuid(std::uint16_t uuid16);

class GattCentral final : public ftms::Central {
  public:
    GattCentral(engine::Loop& loop, std::unique_ptr<GattClient> client);
    ~GattCentral() override;

    void setEvents(ftms::CentralEvents events) override { events_ = std::move(events); }
    void connect() override;
    bool has(std::uint16_t characteristic) const override { return found_.count(characteristic) > 0; }
    void read(std::uint16_t characteristic, ReadFn done) override;
    void subscribe(std::uint16_t characteristic, DoneFn done) override;
    void write(std::uint16_t characteristic, const ftms::Bytes& value, DoneFn done) override;
    void disconnect() override;
    std::string name() const override;

  private:
    void later(std::function<void()> fn);
    void fail();

    engine::Loop& loop_;
    std::unique_ptr<GattClient> client_;
    ftms::CentralEvents events_;
    std::set<std::uint16_t> found_;
    std::map<std::uint16_t, std::deque<ReadFn>> reads_;
    bool live_ = false;
    std::shared_ptr<bool> link_ = std::make_shared<bool>(true);
};
