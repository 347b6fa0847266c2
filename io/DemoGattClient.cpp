#include "DemoGattClient.h"

#include "GattCentral.h"

namespace {

constexpr ftms::CentralId kId = 1;

std::uint16_t shortOf(const QBluetoothUuid& u) {
    bool ok = false;
    const quint16 v = u.toUInt16(&ok);
    return ok ? v : 0;
}

QLowEnergyCharacteristic::PropertyTypes propsOf(std::uint8_t p) {
    using P = QLowEnergyCharacteristic::PropertyType;
    QLowEnergyCharacteristic::PropertyTypes out;
    if (p & ftms::dircon::prop::Read) out |= P::Read;
    if (p & ftms::dircon::prop::Write) out |= P::Write;
    if (p & ftms::dircon::prop::Notify) out |= P::Notify;
    if (p & ftms::dircon::prop::Indicate) out |= P::Indicate;
    return out;
}

}  // namespace

DemoGattClient::DemoGattClient(engine::Loop& loop, sim::DemoMachine& machine)
    : loop_(loop), machine_(machine), h_(machine.handlers()) {
    machine_.setSend([this](ftms::CentralId, std::uint16_t ch, const ftms::Bytes& v) {
        const QByteArray value(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
        later([this, ch, value] {
            if (up_ && events_.notified) events_.notified(gattUuid(ch), value);
        });
    });
}

DemoGattClient::~DemoGattClient() {
    machine_.setSend({});
}

void DemoGattClient::later(std::function<void()> fn) {
    loop_.after(kDelayMs, [link = std::weak_ptr<bool>(link_), fn = std::move(fn)] {
        if (link.lock()) fn();
    });
}

void DemoGattClient::connectToDevice() {
    later([this] {
        up_ = true;
        h_.connected(kId);
        if (events_.connected) events_.connected();
    });
}

void DemoGattClient::discoverServices() {
    later([this] {
        QList<QBluetoothUuid> list;
        for (const auto& s : machine_.services()) list << gattUuid(s.uuid);
        if (events_.servicesFound) events_.servicesFound(list);
    });
}

bool DemoGattClient::discoverDetails(const QBluetoothUuid& service) {
    const ftms::ServiceDef* found = nullptr;
    for (const auto& s : machine_.services())
        if (s.uuid == shortOf(service)) found = &s;
    if (!found) return false;
    later([this, found] {
        std::vector<GattCharacteristic> chars;
        for (const auto& c : found->characteristics)
            chars.push_back({gattUuid(c.uuid), propsOf(c.props),
                             (c.props & (ftms::dircon::prop::Notify | ftms::dircon::prop::Indicate)) != 0});
        if (events_.detailsFound) events_.detailsFound(chars);
    });
    return true;
}

void DemoGattClient::enableNotifications(const QBluetoothUuid& characteristic) {
    later([this, ch = shortOf(characteristic)] { h_.subscribe(kId, ch, true); });
}

void DemoGattClient::read(const QBluetoothUuid& characteristic) {
    later([this, characteristic] {
        const auto v = h_.read(kId, shortOf(characteristic));
        const QByteArray value =
            v ? QByteArray(reinterpret_cast<const char*>(v->data()), qsizetype(v->size())) : QByteArray();
        if (events_.valueRead) events_.valueRead(characteristic, value);
    });
}

void DemoGattClient::write(const QBluetoothUuid& characteristic, const QByteArray& value, GattWrite) {
    later([this, ch = shortOf(characteristic), v = ftms::Bytes(value.begin(), value.end())] {
        if (h_.write(kId, ch, v) != ftms::att::kOk && events_.failed) events_.failed();
    });
}

void DemoGattClient::disconnectFromDevice() {
    link_ = std::make_shared<bool>(true);
    if (!up_) return;
    up_ = false;
    h_.disconnected(kId);
}

QString DemoGattClient::peerName() const {
    return QString::fromStdString(machine_.advertisement().name);
}
