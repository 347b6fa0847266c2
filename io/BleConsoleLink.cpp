#include "BleConsoleLink.h"

#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>

#include "engine/FrameSplitter.h"

std::vector<BleServiceChoice> defaultBleServices() {
    return {
        {QBluetoothUuid(quint16(0xFFF0)), QBluetoothUuid(quint16(0xFFF2)), QBluetoothUuid(quint16(0xFFF1))},
        {QBluetoothUuid(quint16(0xFFE0)), QBluetoothUuid(quint16(0xFFE1)), QBluetoothUuid(quint16(0xFFE1))},
        {QBluetoothUuid(QStringLiteral("6E400001-B5A3-F393-E0A9-E50E24DCCA9E")),
         QBluetoothUuid(QStringLiteral("6E400002-B5A3-F393-E0A9-E50E24DCCA9E")),
         QBluetoothUuid(QStringLiteral("6E400003-B5A3-F393-E0A9-E50E24DCCA9E"))},
    };
}

QBluetoothUuid bleUuid(const QString& text) {
    bool ok = false;
    const uint shortForm = text.toUInt(&ok, 16);
    if (ok && text.size() <= 4) return QBluetoothUuid(quint16(shortForm));
    if (ok && text.size() <= 8) return QBluetoothUuid(quint32(shortForm));
    return QBluetoothUuid(text);
}

BleConsoleLink::BleConsoleLink(QBluetoothDeviceInfo device, std::vector<BleServiceChoice> services)
    : device_(std::move(device)), services_(std::move(services)) {}

BleConsoleLink::~BleConsoleLink() {
    close();
}

std::string BleConsoleLink::describe() const {
    const QString name = device_.name().isEmpty() ? device_.address().toString() : device_.name();
    return "BLE " + name.toStdString();
}

void BleConsoleLink::open() {
    close();
    done_ = false;
    controller_ = QLowEnergyController::createCentral(device_, this);
    connect(controller_, &QLowEnergyController::connected, this, [this] { controller_->discoverServices(); });
    connect(controller_, &QLowEnergyController::discoveryFinished, this, [this] { servicesFound(); });
    connect(controller_, &QLowEnergyController::errorOccurred, this, [this] { failed(); });
    connect(controller_, &QLowEnergyController::disconnected, this, [this] { failed(); });
    controller_->connectToDevice();
}

void BleConsoleLink::close() {
    done_ = true;
    up_ = false;
    if (service_) {
        service_->disconnect(this);
        service_->deleteLater();
        service_ = nullptr;
    }
    if (controller_) {
        controller_->disconnect(this);
        controller_->disconnectFromDevice();
        controller_->deleteLater();
        controller_ = nullptr;
    }
}

void BleConsoleLink::servicesFound() {
    const QList<QBluetoothUuid> offered = controller_->services();
    for (std::size_t i = 0; i < services_.size(); ++i) {
        if (!offered.contains(services_[i].service)) continue;
        service_ = controller_->createServiceObject(services_[i].service, this);
        if (!service_) continue;
        connect(service_, &QLowEnergyService::stateChanged, this,
                [this, i](QLowEnergyService::ServiceState s) {
                    if (s == QLowEnergyService::RemoteServiceDiscovered) detailsFound(i);
                });
        connect(service_, &QLowEnergyService::errorOccurred, this, [this] { failed(); });
        connect(service_, &QLowEnergyService::characteristicChanged, this,
                [this](const QLowEnergyCharacteristic&, const QByteArray& value) {
                    // One notification, one frame; longer values are taken as several.
                    for (qsizetype at = 0; at + 5 <= value.size(); at += 5)
                        deliverFrame(engine::bytesToFrame(std::string_view(value.constData() + at, 5)));
                });
        service_->discoverDetails();
        return;
    }
    failed();  // no serial-style service: not a console we can talk to
}

void BleConsoleLink::detailsFound(std::size_t choice) {
    const auto& c = services_[choice];
    write_ = service_->characteristic(c.write);
    const QLowEnergyCharacteristic notify = service_->characteristic(c.notify);
    if (!write_.isValid() || !notify.isValid()) return failed();
    const QLowEnergyDescriptor config =
        notify.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
    if (config.isValid()) service_->writeDescriptor(config, QLowEnergyCharacteristic::CCCDEnableNotification);
    up_ = true;
    deliverConnecting();
}

void BleConsoleLink::speakString(const std::string& frame) {
    const std::string bytes = engine::frameToBytes(frame);
    if (!up_ || !service_ || bytes.empty()) return;
    const bool noResponse = write_.properties() & QLowEnergyCharacteristic::WriteNoResponse;
    service_->writeCharacteristic(
        write_, QByteArray(bytes.data(), qsizetype(bytes.size())),
        noResponse ? QLowEnergyService::WriteWithoutResponse : QLowEnergyService::WriteWithResponse);
}

void BleConsoleLink::failed() {
    if (done_) return;
    close();
    deliverDisconnecting();
}
