/*
 * Keeps a heart rate strap connected and passes its measurement packets on. StrapLink leads a
 * GattClient through connecting, service discovery and details to notifications, with phase_
 * marking which event it expects next; a failure on the way leads to a wait and a new attempt.
 * DemoStrapClient answers the same calls from a simulated strap, so StrapLink runs unchanged over
 * it. StrapLinks holds at most one link and chooses its client by the strap's id.
 */
#include "StrapLink.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>

#include "QtGattClient.h"

namespace {
const QBluetoothUuid kService(quint16(ftms::uuid::heartRate));
const QBluetoothUuid kMeasurement(quint16(ftms::uuid::heartRateMeasurement));
}  // namespace

StrapLink::StrapLink(engine::Loop& loop, std::unique_ptr<GattClient> client)
    : loop_(loop), client_(std::move(client)) {
    client_->setEvents({
        [this] {
            // Each handler checks its phase, so an event left over from an earlier step or a
            // closed link is dropped.
            if (phase_ != Phase::Connecting) return;
            phase_ = Phase::Discovering;
            client_->discoverServices();
        },
        [this](const QList<QBluetoothUuid>& offered) {
            if (phase_ != Phase::Discovering) return;
            phase_ = Phase::Details;
            // Details are asked for only when the service is on offer; a refusal by the client
            // counts as a failure too.
            if (!offered.contains(kService) || !client_->discoverDetails(kService)) failed();
        },
        [this](const std::vector<GattCharacteristic>& found) {
            if (phase_ != Phase::Details) return;
            for (const auto& c : found) {
                if (c.uuid != kMeasurement || !c.properties.testFlag(QLowEnergyCharacteristic::Notify))
                    continue;
                // Set before subscribing, since a packet arriving in any other phase is thrown
                // away.
                phase_ = Phase::Up;
                client_->enableNotifications(c.uuid);
                return;
            }
            failed();  // no measurement to subscribe to: not a strap
        },
        [this](const QBluetoothUuid& c, const QByteArray& value) {
            if (phase_ != Phase::Up || c != kMeasurement || !onPacket) return;
            onPacket(ftms::Bytes(value.begin(), value.end()));
        },
        [this] { failed(); },
    });
}

StrapLink::~StrapLink() {
    close();
    client_->setEvents({});
}

void StrapLink::open() {
    close();
    phase_ = Phase::Connecting;
    client_->connectToDevice();
}

void StrapLink::close() {
    // Cancelled even when already closed, so no retry can fire into a closed or destroyed link.
    loop_.cancel(retry_);
    retry_ = 0;
    if (phase_ == Phase::Closed) return;
    // Set before disconnecting, so that a failure the client reports meanwhile does not start a
    // retry.
    phase_ = Phase::Closed;
    client_->disconnectFromDevice();
}

void StrapLink::failed() {
    // While Waiting, a second failure report is ignored, so one loss gives one onLost and one
    // retry.
    if (phase_ == Phase::Closed || phase_ == Phase::Waiting) return;
    client_->disconnectFromDevice();
    phase_ = Phase::Waiting;
    if (onLost) onLost();
    // A retry that fails comes back here, so attempts go on at this interval.
    retry_ = loop_.after(kRetryMs, [this] {
        retry_ = 0;
        open();
    });
}

DemoStrapClient::DemoStrapClient(engine::Loop& loop, sim::DemoStrap& strap) : loop_(loop), strap_(strap) {}

DemoStrapClient::~DemoStrapClient() {
    *alive_ = false;
    disconnectFromDevice();
}

// Runs fn on a later turn of the loop, so events come after the call that caused them has
// returned. These timers are not cancelled; the copy of alive_ lets one that outlives the client
// see that it must do nothing.
void DemoStrapClient::later(std::function<void()> fn) {
    loop_.after(0, [alive = alive_, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

void DemoStrapClient::connectToDevice() {
    later([this] {
        if (events_.connected) events_.connected();
    });
}

void DemoStrapClient::discoverServices() {
    later([this] {
        if (events_.servicesFound) events_.servicesFound({kService});
    });
}

bool DemoStrapClient::discoverDetails(const QBluetoothUuid& service) {
    if (service != kService) return false;
    later([this] {
        if (events_.detailsFound)
            events_.detailsFound({{kMeasurement, QLowEnergyCharacteristic::Notify, true}});
    });
    return true;
}

void DemoStrapClient::enableNotifications(const QBluetoothUuid& characteristic) {
    if (characteristic != kMeasurement) return;
    strap_.onPacket = [this](const ftms::Bytes& value) {
        if (events_.notified)
            events_.notified(kMeasurement, QByteArray(reinterpret_cast<const char*>(value.data()),
                                                      qsizetype(value.size())));
    };
    // Deferred because the failure leads to disconnectFromDevice, which clears this very callback
    // and must not do so while it runs.
    strap_.onLost = [this] {
        later([this] {
            if (events_.failed) events_.failed();
        });
    };
    // Last, so both callbacks are in place before the first packet.
    strap_.connect();
}

void DemoStrapClient::disconnectFromDevice() {
    strap_.disconnect();
    // The strap outlives this client, so it must not keep callbacks that point to it.
    strap_.onPacket = {};
    strap_.onLost = {};
}

StrapLinks::StrapLinks(engine::Loop& loop) : loop_(loop), demo_(loop) {
    makeClient = [](const StrapChoice& strap) -> std::unique_ptr<GattClient> {
        QBluetoothDeviceInfo info(QBluetoothAddress(QString::fromStdString(strap.id)),
                                  QString::fromStdString(strap.name), 0);
        // The info is built from a stored id and name, so its low energy kind has to be set by
        // hand.
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        return std::make_unique<QtGattClient>(std::move(info));
    };
}

StrapLinks::~StrapLinks() {
    // Released first, because a demo client still refers to demo_.
    link_.reset();
}

void StrapLinks::useStrap(const std::optional<StrapChoice>& strap) {
    // The old link goes before a new one is made, so two clients never share demo_. With no strap
    // given, none remains.
    link_.reset();
    if (!strap) return;
    std::unique_ptr<GattClient> client;
    if (strap->id == sim::DemoStrap::kId) {
        client = std::make_unique<DemoStrapClient>(loop_, demo_);
    } else {
        client = makeClient(*strap);
    }
    if (!client) return;
    link_ = std::make_unique<StrapLink>(loop_, std::move(client));
    // onPacket is looked up at each packet, so it may be set or changed after the strap is chosen.
    link_->onPacket = [this](const ftms::Bytes& value) {
        if (onPacket) onPacket(value);
    };
    link_->onLost = [this] {
        if (onLost) onLost();
    };
    link_->open();
}
