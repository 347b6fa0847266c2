/*
 * Builds a QtBluetooth peripheral from the given service definitions and passes its events to the
 * handlers. start() turns each definition into a Qt service, wires writes, subscriptions and the
 * connection state, then advertises; send() finds the service that holds a characteristic and
 * writes its value there. connected_ is the shared state: it gates send() and peerName() and
 * decides whether stop() owes the handlers a disconnect. Set the handlers before start(), which
 * already asks them for values.
 */
#include "QtGattServer.h"

#include <QLowEnergyAdvertisingData>
#include <QLowEnergyAdvertisingParameters>
#include <QLowEnergyCharacteristicData>
#include <QLowEnergyController>
#include <QLowEnergyDescriptorData>
#include <QLowEnergyService>
#include <QLowEnergyServiceData>

namespace {

QByteArray toQt(const ftms::Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}
ftms::Bytes fromQt(const QByteArray& b) {
    return ftms::Bytes(b.begin(), b.end());
}

// Translates bit by bit; a property other than these four is left out.
QLowEnergyCharacteristic::PropertyTypes qtProps(std::uint8_t p) {
    QLowEnergyCharacteristic::PropertyTypes out;
    if (p & ftms::dircon::prop::Read) out |= QLowEnergyCharacteristic::Read;
    if (p & ftms::dircon::prop::Write) out |= QLowEnergyCharacteristic::Write;
    if (p & ftms::dircon::prop::Notify) out |= QLowEnergyCharacteristic::Notify;
    if (p & ftms::dircon::prop::Indicate) out |= QLowEnergyCharacteristic::Indicate;
    return out;
}

}  // namespace

QtGattServer::QtGattServer() = default;

QtGattServer::~QtGattServer() {
    // Cleared first so that stop() cannot call into an owner that may itself be going away.
    handlers_ = {};
    stop();
}

bool QtGattServer::start(const std::vector<ftms::ServiceDef>& services, const ftms::Advertisement& ad,
                         std::string* why) {
    // A restart begins from nothing: the old controller goes and its central is reported as
    // disconnected. This happens even where the call then returns false.
    stop();
#ifdef Q_OS_WIN
    if (why) *why = "not on this system";
    return false;
#endif
    defs_ = services;
    ad_ = ad;
    controller_ = QLowEnergyController::createPeripheral(this);
    if (!controller_) {
        if (why) *why = "no Bluetooth adapter";
        return false;
    }
    for (const auto& def : defs_) {
        QLowEnergyServiceData data;
        data.setType(QLowEnergyServiceData::ServiceTypePrimary);
        data.setUuid(QBluetoothUuid(quint16(def.uuid)));
        // A readable characteristic for which the handler returns nothing is still added, just
        // without a starting value.
        for (const auto& c : def.characteristics) {
            QLowEnergyCharacteristicData cd;
            cd.setUuid(QBluetoothUuid(quint16(c.uuid)));
            cd.setProperties(qtProps(c.props));
            if (c.props & ftms::dircon::prop::Read && handlers_.read)
                if (const auto v = handlers_.read(kCentral, c.uuid)) cd.setValue(toQt(*v));
            // A central subscribes by writing this descriptor, so whatever notifies or indicates
            // needs one. Its two zero bytes mean not subscribed.
            if (c.props & (ftms::dircon::prop::Notify | ftms::dircon::prop::Indicate))
                cd.addDescriptor(QLowEnergyDescriptorData(
                    QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration, QByteArray(2, 0)));
            data.addCharacteristic(cd);
        }
        // The controller is the parent and owns the service; services_ holds plain pointers that
        // are good only as long as it lives.
        QLowEnergyService* service = controller_->addService(data, controller_);
        if (!service) {
            if (why) *why = "the service could not be added";
            // Also removes the services added before this one, so a failed start leaves nothing
            // half built.
            stop();
            return false;
        }
        QObject::connect(service, &QLowEnergyService::characteristicChanged, this,
                         [this](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                             // For a service offered here, Qt raises this signal when the central
                             // writes. A UUID that has no 16-bit form gives 0 and is passed over.
                             if (!handlers_.write || !c.uuid().toUInt16()) return;
                             handlers_.write(kCentral, c.uuid().toUInt16(), fromQt(value));
                         });
        QObject::connect(
            service, &QLowEnergyService::descriptorWritten, this,
            [this, service](const QLowEnergyDescriptor& d, const QByteArray& value) {
                if (d.uuid() !=
                    QBluetoothUuid(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration))
                    return;
                // A subscription proves that a central is there. If the connection was not
                // reported yet it is reported now, so the handlers hear of a central before its
                // first subscription.
                if (!connected_) {
                    connected_ = true;
                    if (handlers_.connected) handlers_.connected(kCentral);
                }
                // Qt does not say whose descriptor it is: found by comparing.
                for (const auto& c : service->characteristics()) {
                    if (c.clientCharacteristicConfiguration() != d) continue;
                    bool ok = false;
                    const quint16 ch = c.uuid().toUInt16(&ok);
                    // The first byte holds both switches: 01 00 asks for notifications, 02 00 for
                    // indications, and 00 00 ends them. An empty value counts as ending too.
                    if (ok && handlers_.subscribe)
                        handlers_.subscribe(kCentral, ch, value.size() >= 1 && value[0] != 0);
                }
            });
        services_.push_back(service);
    }
    QObject::connect(controller_, &QLowEnergyController::connected, this, [this] {
        connected_ = true;
        if (handlers_.connected) handlers_.connected(kCentral);
    });
    QObject::connect(controller_, &QLowEnergyController::disconnected, this, [this] {
        connected_ = false;
        if (handlers_.disconnected) handlers_.disconnected(kCentral);
        advertise();  // the next app may come
    });
    advertise();
    // Starting to advertise returns no result, so the controller's error is what shows that it
    // failed at once. The text is copied before stop() lets the controller go.
    if (controller_->error() != QLowEnergyController::NoError) {
        if (why) *why = controller_->errorString().toStdString();
        stop();
        return false;
    }
    return true;
}

// Flags, the fitness machine's UUID and its service data with the machine type in the
// advertisement; the name in the scan response.
void QtGattServer::advertise() {
    // A disconnect can still be delivered after stop() has cleared the controller; there is
    // nothing to advertise then.
    if (!controller_) return;
    QByteArray raw;
    raw.append(QByteArray::fromHex("020106"));
    raw.append(QByteArray::fromHex("03032618"));
    const QByteArray serviceData = toQt(ftms::serviceData(ad_));
    // The length byte counts the type byte as well as the data: five bytes of service data give a
    // length of 6 and take seven bytes in all.
    raw.append(char(serviceData.size() + 1)).append(char(0x16)).append(serviceData);
    QLowEnergyAdvertisingData data;
    data.setRawData(raw);
    QLowEnergyAdvertisingData scan;
    scan.setLocalName(QString::fromStdString(ad_.name));
    controller_->startAdvertising(QLowEnergyAdvertisingParameters(), data, scan);
}

void QtGattServer::stop() {
    if (!controller_) return;
    controller_->stopAdvertising();
    // Called while connected_ and controller_ are still set, so the handler can ask for
    // peerName(). Without a central, nothing is reported.
    if (connected_ && handlers_.disconnected) handlers_.disconnected(kCentral);
    connected_ = false;
    services_.clear();
    // Deleted later, as this may run inside one of the controller's signals. The services go with
    // it, which is why the list is emptied first.
    controller_->deleteLater();
    controller_ = nullptr;
}

// Returns the first service that has the characteristic, so a UUID used in two services always
// leads to the earlier one. Null means that none has it, and send() then drops the value.
QLowEnergyService* QtGattServer::serviceOf(std::uint16_t characteristic) const {
    for (QLowEnergyService* s : services_)
        if (s->characteristic(QBluetoothUuid(quint16(characteristic))).isValid()) return s;
    return nullptr;
}

// Qt notifies or indicates every subscribed central by the characteristic's properties.
void QtGattServer::send(ftms::CentralId to, std::uint16_t characteristic, const ftms::Bytes& value) {
    // A value for another id, or sent while no central is connected, is dropped and not kept for
    // the next one.
    if (to != kCentral || !connected_) return;
    QLowEnergyService* s = serviceOf(characteristic);
    if (!s) return;
    s->writeCharacteristic(s->characteristic(QBluetoothUuid(quint16(characteristic))), toQt(value));
}

std::string QtGattServer::peerName(ftms::CentralId c) const {
    // Empty for an unknown id or when no central is connected.
    if (c != kCentral || !connected_ || !controller_) return {};
    return controller_->remoteAddress().toString().toStdString();
}
