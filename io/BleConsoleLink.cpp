/*
 * Drives a GATT client through the steps of a console link and turns its notifications into
 * frames. Each client event is accepted only in the phase that expects it, from connecting through
 * service and detail discovery to up, so late or repeated events do nothing. A step that cannot go
 * on ends in failed(), which closes the link and reports disconnecting. The chosen service is set
 * while details are read and while the link is up.
 */
#include "BleConsoleLink.h"

#include "QtGattClient.h"
#include "engine/FrameSplitter.h"

namespace {
constexpr qsizetype kFrameBytes = 5;
}

std::vector<BleServiceChoice> defaultBleServices() {
    return {
        {QBluetoothUuid(quint16(0xFFF0)), QBluetoothUuid(quint16(0xFFF2)), QBluetoothUuid(quint16(0xFFF1))},
        {QBluetoothUuid(quint16(0xFFE0)), QBluetoothUuid(quint16(0xFFE1)), QBluetoothUuid(quint16(0xFFE1))},
        {QBluetoothUuid(QStringLiteral("6E400001-B5A3-F393-E0A9-E50E24DCCA9E")),
         QBluetoothUuid(QStringLiteral("6E400002-B5A3-F393-E0A9-E50E24DCCA9E")),
         QBluetoothUuid(QStringLiteral("6E400003-B5A3-F393-E0A9-E50E24DCCA9E"))},
    };
}

// Up to four hex digits make a 16-bit UUID and up to eight a 32-bit one, so "FFF0" is read as
// 0xFFF0. The dashes of a full UUID make the number parse fail, which leads to the last line.
QBluetoothUuid bleUuid(const QString& text) {
    bool ok = false;
    const uint shortForm = text.toUInt(&ok, 16);
    if (ok && text.size() <= 4) return QBluetoothUuid(quint16(shortForm));
    if (ok && text.size() <= 8) return QBluetoothUuid(quint32(shortForm));
    return QBluetoothUuid(text);
}

BleConsoleLink::BleConsoleLink(QBluetoothDeviceInfo device, std::vector<BleServiceChoice> services)
    : BleConsoleLink(std::make_unique<QtGattClient>(std::move(device)), std::move(services)) {}

BleConsoleLink::BleConsoleLink(std::unique_ptr<GattClient> client, std::vector<BleServiceChoice> services)
    : client_(std::move(client)), services_(std::move(services)) {
    client_->setEvents({
        [this] { connected(); },
        [this](const QList<QBluetoothUuid>& offered) { servicesFound(offered); },
        [this](const std::vector<GattCharacteristic>& found) { detailsFound(found); },
        [this](const QBluetoothUuid& c, const QByteArray& value) { notified(c, value); },
        [this] { failed(); },
    });
}

// The client's events hold this object, so they are cleared before its members go.
BleConsoleLink::~BleConsoleLink() {
    close();
    client_->setEvents({});
}

std::string BleConsoleLink::describe() const {
    return "BLE " + client_->peerName().toStdString();
}

void BleConsoleLink::open() {
    close();
    phase_ = Phase::Connecting;
    client_->connectToDevice();
}

void BleConsoleLink::close() {
    if (phase_ == Phase::Closed) return;
    // The phase changes before the disconnect, so a failure reported during it is ignored and a
    // requested close stays silent.
    phase_ = Phase::Closed;
    chosen_.reset();
    client_->disconnectFromDevice();
}

void BleConsoleLink::connected() {
    if (phase_ != Phase::Connecting) return;
    phase_ = Phase::Discovering;
    client_->discoverServices();
}

void BleConsoleLink::servicesFound(const QList<QBluetoothUuid>& offered) {
    if (phase_ != Phase::Discovering) return;
    // Our list decides, not the order the device happens to report its services in.
    for (const auto& choice : services_) {
        if (!offered.contains(choice.service)) continue;
        // Phase and choice are set before the call, so that details reported from within it are
        // accepted. If it returns false, the next service on our list is tried.
        phase_ = Phase::Details;
        chosen_ = choice;
        if (client_->discoverDetails(choice.service)) return;
        phase_ = Phase::Discovering;
        chosen_.reset();
    }
    failed();  // no serial-style service: not a console we can talk to
}

void BleConsoleLink::detailsFound(const std::vector<GattCharacteristic>& found) {
    if (phase_ != Phase::Details || !chosen_) return;
    const GattCharacteristic *write = nullptr, *notify = nullptr;
    for (const auto& c : found) {
        // Two separate tests, because one characteristic may serve both ways, as 0xFFE1 does.
        if (!write && c.uuid == chosen_->write) write = &c;
        if (!notify && c.uuid == chosen_->notify) notify = &c;
    }
    if (!write || !notify) return failed();
    if (notify->hasCccd) client_->enableNotifications(notify->uuid);
    writeMode_ = write->properties.testFlag(QLowEnergyCharacteristic::WriteNoResponse)
                     ? GattWrite::WithoutResponse
                     : GattWrite::WithResponse;
    // The phase is set first, since a frame spoken from the connecting callback would otherwise be
    // dropped.
    phase_ = Phase::Up;
    deliverConnecting();
}

void BleConsoleLink::notified(const QBluetoothUuid& characteristic, const QByteArray& value) {
    if (phase_ != Phase::Up || characteristic != chosen_->notify) return;
    // One notification, one frame; longer values are taken as several, a short rest is dropped.
    for (qsizetype at = 0; at + kFrameBytes <= value.size(); at += kFrameBytes) {
        deliverFrame(
            engine::bytesToFrame(std::string_view(value.constData() + at, std::size_t(kFrameBytes))));
        if (phase_ != Phase::Up) return;  // closed by whoever read the frame
    }
}

void BleConsoleLink::speakString(const std::string& frame) {
    const std::string bytes = engine::frameToBytes(frame);
    if (phase_ != Phase::Up || bytes.empty()) return;
    client_->write(chosen_->write, QByteArray(bytes.data(), qsizetype(bytes.size())), writeMode_);
}

void BleConsoleLink::failed() {
    if (phase_ == Phase::Closed) return;
    // Closing first lets the disconnecting handler open the link again, and a second failure
    // report finds the phase closed.
    close();
    deliverDisconnecting();
}
