#include "GattCentral.h"

QBluetoothUuid gattUuid(std::uint16_t uuid16) {
    return QBluetoothUuid(quint16(uuid16));
}

namespace {

std::optional<std::uint16_t> shortUuid(const QBluetoothUuid& u) {
    bool ok = false;
    const quint16 v = u.toUInt16(&ok);
    if (!ok) return std::nullopt;
    return v;
}

ftms::Bytes bytesOf(const QByteArray& a) {
    return ftms::Bytes(a.begin(), a.end());
}

}  // namespace

GattCentral::GattCentral(engine::Loop& loop, std::unique_ptr<GattClient> client)
    : loop_(loop), client_(std::move(client)) {}

GattCentral::~GattCentral() {
    disconnect();
}

void GattCentral::later(std::function<void()> fn) {
    loop_.after(0, [link = std::weak_ptr<bool>(link_), fn = std::move(fn)] {
        if (link.lock()) fn();
    });
}

void GattCentral::connect() {
    disconnect();
    live_ = true;
    const auto link = std::weak_ptr<bool>(link_);
    client_->setEvents({
        .connected =
            [this, link] {
                if (link.lock()) client_->discoverServices();
            },
        .servicesFound =
            [this, link](const QList<QBluetoothUuid>& services) {
                if (!link.lock()) return;
                const QBluetoothUuid fm = gattUuid(ftms::uuid::fitnessMachine);
                if (!services.contains(fm) || !client_->discoverDetails(fm)) fail();
            },
        .detailsFound =
            [this, link](const std::vector<GattCharacteristic>& found) {
                if (!link.lock()) return;
                for (const auto& c : found)
                    if (const auto u = shortUuid(c.uuid)) found_.insert(*u);
                if (events_.ready) events_.ready();
            },
        .notified =
            [this, link](const QBluetoothUuid& ch, const QByteArray& value) {
                const auto u = shortUuid(ch);
                if (link.lock() && u && events_.notified) events_.notified(*u, bytesOf(value));
            },
        .failed =
            [this, link] {
                if (link.lock()) fail();
            },
        .valueRead =
            [this, link](const QBluetoothUuid& ch, const QByteArray& value) {
                const auto u = shortUuid(ch);
                if (!link.lock() || !u) return;
                auto& waiting = reads_[*u];
                if (waiting.empty()) return;
                ReadFn done = std::move(waiting.front());
                waiting.pop_front();
                done(value.isEmpty() ? std::nullopt : std::optional(bytesOf(value)));
            },
    });
    client_->connectToDevice();
}

void GattCentral::read(std::uint16_t characteristic, ReadFn done) {
    reads_[characteristic].push_back(std::move(done));
    client_->read(gattUuid(characteristic));
}

// The stack tells nothing when a descriptor or a value is written; the machine's answers are its
// notifications and the control point's indications.
void GattCentral::subscribe(std::uint16_t characteristic, DoneFn done) {
    client_->enableNotifications(gattUuid(characteristic));
    later([done = std::move(done)] { done(true); });
}

void GattCentral::write(std::uint16_t characteristic, const ftms::Bytes& value, DoneFn done) {
    client_->write(gattUuid(characteristic),
                   QByteArray(reinterpret_cast<const char*>(value.data()), qsizetype(value.size())),
                   GattWrite::WithResponse);
    later([done = std::move(done)] { done(true); });
}

void GattCentral::disconnect() {
    link_ = std::make_shared<bool>(true);
    found_.clear();
    reads_.clear();
    if (live_) client_->disconnectFromDevice();
    live_ = false;
}

void GattCentral::fail() {
    disconnect();
    if (events_.failed) events_.failed();
}

std::string GattCentral::name() const {
    return client_->peerName().toStdString();
}
