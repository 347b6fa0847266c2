/*
 * Wraps one QtBluetooth central connection and turns its signals into the GattEvents callbacks.
 * The caller drives the steps: connectToDevice(), then discoverServices() after connected, then
 * discoverDetails() after servicesFound, and once detailsFound has come it may read, write and
 * enable notifications. Those last three work on the service held in service_, so asking for
 * another service's details replaces it. Errors and a lost link end in failed, except a refused
 * read, which is answered as an empty value.
 */
#include "QtGattClient.h"

#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>

QtGattClient::QtGattClient(QBluetoothDeviceInfo device) : device_(std::move(device)) {}

QtGattClient::~QtGattClient() {
    disconnectFromDevice();
}

QString QtGattClient::peerName() const {
    // A device that gives no name is shown by its address.
    return device_.name().isEmpty() ? device_.address().toString() : device_.name();
}

void QtGattClient::connectToDevice() {
    // Drops any earlier connection first, so two controllers never report into the same events.
    disconnectFromDevice();
    controller_ = QLowEnergyController::createCentral(device_, this);
    connect(controller_, &QLowEnergyController::connected, this, [this] {
        if (events_.connected) events_.connected();
    });
    connect(controller_, &QLowEnergyController::discoveryFinished, this, [this] {
        if (events_.servicesFound) events_.servicesFound(controller_->services());
    });
    // A single loss can raise both signals, so failed may be called twice for it.
    connect(controller_, &QLowEnergyController::errorOccurred, this, [this] { fail(); });
    connect(controller_, &QLowEnergyController::disconnected, this, [this] { fail(); });
    controller_->connectToDevice();
}

void QtGattClient::discoverServices() {
    if (controller_) controller_->discoverServices();
}

bool QtGattClient::discoverDetails(const QBluetoothUuid& service) {
    if (!controller_) return false;
    // The old service is silenced before service_ changes, because the handlers below read
    // service_ and would take the new one for their own.
    dropService();
    service_ = controller_->createServiceObject(service, this);
    // Qt gives no object for a service the device was not found to have, so discoverServices()
    // must have finished first.
    if (!service_) return false;
    connect(service_, &QLowEnergyService::stateChanged, this, [this](QLowEnergyService::ServiceState s) {
        // The state also changes on the way to discovery; the characteristics are complete only in
        // this one.
        if (s != QLowEnergyService::RemoteServiceDiscovered || !events_.detailsFound) return;
        std::vector<GattCharacteristic> found;
        for (const QLowEnergyCharacteristic& c : service_->characteristics()) {
            // Tells the caller whether enableNotifications() can work: without this descriptor it
            // does nothing.
            const bool cccd =
                c.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration).isValid();
            found.push_back({c.uuid(), c.properties(), cccd});
        }
        events_.detailsFound(found);
    });
    connect(service_, &QLowEnergyService::errorOccurred, this, [this](QLowEnergyService::ServiceError e) {
        // A read refused is that read's answer, not the link's end.
        if (e == QLowEnergyService::CharacteristicReadError) {
            // The error does not name its characteristic, so it is put down to the oldest read
            // still out. With reads of A and B waiting, a refusal answers A with an empty value
            // and leaves B in the list.
            if (events_.valueRead && !reading_.isEmpty()) events_.valueRead(reading_.takeFirst(), {});
            return;
        }
        fail();
    });
    connect(service_, &QLowEnergyService::characteristicRead, this,
            [this](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                // Takes out the first entry for this UUID, so a later refusal is not matched to a
                // read already answered.
                reading_.removeOne(c.uuid());
                if (events_.valueRead) events_.valueRead(c.uuid(), value);
            });
    connect(service_, &QLowEnergyService::characteristicChanged, this,
            [this](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                if (events_.notified) events_.notified(c.uuid(), value);
            });
    service_->discoverDetails();
    return true;
}

void QtGattClient::enableNotifications(const QBluetoothUuid& characteristic) {
    if (!service_) return;
    const QLowEnergyDescriptor config =
        service_->characteristic(characteristic)
            .descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
    if (!config.isValid()) return;
    const auto props = service_->characteristic(characteristic).properties();
    // Notification is preferred: a characteristic that offers both is set to notify, and
    // indication is chosen only where it is the sole way.
    const bool indicateOnly =
        (props & QLowEnergyCharacteristic::Indicate) && !(props & QLowEnergyCharacteristic::Notify);
    service_->writeDescriptor(config, indicateOnly ? QLowEnergyCharacteristic::CCCDEnableIndication
                                                   : QLowEnergyCharacteristic::CCCDEnableNotification);
}

void QtGattClient::read(const QBluetoothUuid& characteristic) {
    const QLowEnergyCharacteristic c =
        service_ ? service_->characteristic(characteristic) : QLowEnergyCharacteristic();
    // With no service or no such characteristic the answer comes at once, before read() returns,
    // and looks the same as a refused read.
    if (!c.isValid()) {
        if (events_.valueRead) events_.valueRead(characteristic, {});
        return;
    }
    // Noted before the request goes out, so its answer finds it in the list.
    reading_.append(characteristic);
    service_->readCharacteristic(c);
}

void QtGattClient::write(const QBluetoothUuid& characteristic, const QByteArray& value, GattWrite mode) {
    // A write that has no target is dropped without an event, and a successful one raises none
    // either. One that fails with an error reaches failed through the service's error handler.
    if (!service_) return;
    const QLowEnergyCharacteristic c = service_->characteristic(characteristic);
    if (!c.isValid()) return;
    service_->writeCharacteristic(c, value,
                                  mode == GattWrite::WithoutResponse ? QLowEnergyService::WriteWithoutResponse
                                                                     : QLowEnergyService::WriteWithResponse);
}

void QtGattClient::dropService() {
    if (!service_) return;
    // Disconnected at once but deleted later, since this can be called from inside one of the
    // service's own signals.
    service_->disconnect(this);
    service_->deleteLater();
    service_ = nullptr;
}

void QtGattClient::disconnectFromDevice() {
    // The service goes before the controller that made it. Calling this again, or with no
    // connection, does nothing.
    dropService();
    if (!controller_) return;
    // Silenced first: the disconnect we ask for is not a lost link.
    controller_->disconnect(this);
    controller_->disconnectFromDevice();
    controller_->deleteLater();
    controller_ = nullptr;
}

void QtGattClient::fail() {
    if (events_.failed) events_.failed();
}
