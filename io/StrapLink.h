#pragma once
// A heart-rate strap over Bluetooth LE (or the demo strap behind the same client interface):
// connect, find the heart-rate service, subscribe to its Heart Rate Measurement and hand each value
// on. A strap that goes out of reach is tried again every few seconds while it stays chosen.

#include <QBluetoothUuid>
#include <functional>
#include <memory>
#include <optional>

#include "GattClient.h"
#include "engine/Loop.h"
#include "ftms/Bytes.h"
#include "plugins/heartSource.h"
#include "strap/DemoStrap.h"

class StrapLink {
  public:
    static constexpr std::int64_t kRetryMs = 5000;

    StrapLink(engine::Loop& loop, std::unique_ptr<GattClient> client);
    ~StrapLink();
    StrapLink(const StrapLink&) = delete;
    StrapLink& operator=(const StrapLink&) = delete;

    std::function<void(const ftms::Bytes& value)> onPacket;
    std::function<void()> onLost;  // the link went away; it is tried again

    void open();
    void close();
    bool up() const { return phase_ == Phase::Up; }

  private:
    enum class Phase { Closed, Connecting, Discovering, Details, Up, Waiting };

    void failed();

    engine::Loop& loop_;
    std::unique_ptr<GattClient> client_;
    Phase phase_ = Phase::Closed;
    engine::TimerId retry_ = 0;
};

// The demo strap as a Bluetooth LE peripheral would present it: one heart-rate service with its
// measurement characteristic; its answers come on the loop, as a radio's would.
class DemoStrapClient final : public GattClient {
  public:
    DemoStrapClient(engine::Loop& loop, sim::DemoStrap& strap);
    ~DemoStrapClient() override;

    void setEvents(GattEvents events) override { events_ = std::move(events); }
    void connectToDevice() override;
    void discoverServices() override;
    bool discoverDetails(const QBluetoothUuid& service) override;
    void enableNotifications(const QBluetoothUuid& characteristic) override;
    void write(const QBluetoothUuid&, const QByteArray&, GattWrite) override {}
    void disconnectFromDevice() override;
    QString peerName() const override { return QStringLiteral("demo strap"); }

  private:
    void later(std::function<void()> fn);

    engine::Loop& loop_;
    sim::DemoStrap& strap_;
    GattEvents events_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The shell's side of the strap choice: the demo strap, or a strap by its Bluetooth address.
class StrapLinks final : public strap::Port {
  public:
    explicit StrapLinks(engine::Loop& loop);
    ~StrapLinks() override;

    void useStrap(const std::optional<StrapChoice>& strap) override;
    std::function<void(const ftms::Bytes& value)> onPacket;
    std::function<void()> onLost;
    // How a strap that is not the demo one is reached; QtBluetooth by default.
    std::function<std::unique_ptr<GattClient>(const StrapChoice& strap)> makeClient;

    sim::DemoStrap& demo() { return demo_; }
    StrapLink* current() { return link_.get(); }

  private:
    engine::Loop& loop_;
    sim::DemoStrap demo_;
    std::unique_ptr<StrapLink> link_;
};
