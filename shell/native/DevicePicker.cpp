#include "DevicePicker.h"

#include <QBluetoothDeviceDiscoveryAgent>

#include "ConsoleLinks.h"
#include "DemoLink.h"
#include "RfcommConsoleLink.h"
#include "TcpLink.h"
#include "device/DeviceTraits.h"
#include "ftms/Bytes.h"
#include "strap/DemoStrap.h"

namespace {

constexpr int kScanMs = 10000;

// The picker's texts in English, for a picker without the app's string table.
const std::pair<const char*, const char*> kEnglish[] = {
    {"pickerTitle", "Choose a console"},
    {"pickerScan", "Scan"},
    {"pickerClose", "Close"},
    {"pickerDemo", "%1 (demo)"},
    {"pickerNetwork", "Console on the network"},
    {"pickerHost", "Host"},
    {"pickerPort", "Port"},
    {"pickerConnect", "Connect"},
    {"pickerPortRange", "Give a host and a port from 1 to 65535."},
    {"pickerNoName", "(no name)"},
    {"pickerNoBluetooth", "No Bluetooth adapter is available. The other entries still work."},
    {"pickerBluetoothOff", "Bluetooth is switched off."},
    {"DEV_Treadmill", "Treadmill"},
    {"DEV_Bike", "Bike"},
    {"DEV_Elliptical", "Elliptical"},
    {"pickerUnknown", "Unknown console"},
    {"standardTreadmill", "Standard treadmill"},
    {"smartBike", "Smart bike"},
    {"pickerDemoStrap", "Heart-rate strap (demo)"},
    {"pickerStrap", "%1 (heart-rate strap)"},
    {"pickerNoStrap", "No strap: the console's heart rate"},
    {"pickerStrapInUse", "%1 (in use)"},
};

// The string key of the type a demo console reports; the picker names an unknown one its own way.
std::string deviceKey(const std::string& type) {
    const auto& kind = device::traitsOfType(type);
    return kind.typeCode.empty() ? "pickerUnknown" : std::string(kind.key);
}

}  // namespace

QString DevicePicker::text(const QString& key) const {
    const std::string k = key.toStdString();
    if (d_.text)
        if (const auto t = d_.text(k)) return QString::fromStdString(*t);
    for (const auto& [name, english] : kEnglish)
        if (k == name) return QString::fromUtf8(english);
    return key;
}

QString DevicePicker::deviceText(const QBluetoothDeviceInfo& info) const {
    const QString name = info.name().isEmpty() ? text(QStringLiteral("pickerNoName")) : info.name();
    return name + QStringLiteral("  ") + info.address().toString();
}

DevicePicker::DevicePicker(Deps deps, QObject* parent) : QObject(parent), d_(std::move(deps)) {}

DevicePicker::~DevicePicker() {
    stopScan();
}

QStringList DevicePicker::entries() const {
    QStringList out;
    for (const auto& demo : sim::demoConsoles())
        out << text(QStringLiteral("pickerDemo"))
                   .arg(text(QString::fromStdString(deviceKey(demo.config.deviceType))));
    for (const auto& demo : sim::demoMachines()) {
        const bool treadmill = demo.config.kind == ftms::MachineKind::Treadmill;
        out << text(QStringLiteral("pickerDemo"))
                   .arg(text(treadmill ? QStringLiteral("standardTreadmill") : QStringLiteral("smartBike")));
    }
    for (const auto& info : devices_) out << deviceText(info);
    out << networkEntry();
    for (const auto& strap : strapEntries()) out << strapText(strap);
    return out;
}

std::vector<std::optional<StrapChoice>> DevicePicker::strapEntries() const {
    std::vector<std::optional<StrapChoice>> out;
    if (!d_.chooseStrap) return out;
    out.push_back(StrapChoice{sim::DemoStrap::kId, text(QStringLiteral("pickerDemoStrap")).toStdString()});
    for (const auto& info : straps_)
        out.push_back(StrapChoice{info.address().toString().toStdString(), info.name().toStdString()});
    if (d_.chosenStrap && d_.chosenStrap()) out.push_back(std::nullopt);
    return out;
}

QString DevicePicker::strapText(const std::optional<StrapChoice>& strap) const {
    if (!strap) return text(QStringLiteral("pickerNoStrap"));
    QString name =
        strap->id == sim::DemoStrap::kId
            ? QString::fromStdString(strap->name)
            : text(QStringLiteral("pickerStrap"))
                  .arg(strap->name.empty() ? text(QStringLiteral("pickerNoName")) + QStringLiteral("  ") +
                                                 QString::fromStdString(strap->id)
                                           : QString::fromStdString(strap->name));
    const auto chosen = d_.chosenStrap ? d_.chosenStrap() : std::nullopt;
    if (chosen && chosen->id == strap->id) name = text(QStringLiteral("pickerStrapInUse")).arg(name);
    return name;
}

bool DevicePicker::ble() const {
    const std::string& given = d_.links.isBLE();
    if (!given.empty()) return given == "1";
    return d_.useBle ? d_.useBle() : true;
}

void DevicePicker::show() {
    open_ = true;
    askingHost_ = false;
    emit changed();
    scan();
}

void DevicePicker::close() {
    stopScan();
    open_ = false;
    askingHost_ = false;
    emit changed();
}

void DevicePicker::stopScan() {
    if (agent_) {
        agent_->disconnect(this);
        agent_->stop();
        agent_->deleteLater();
        agent_ = nullptr;
    }
    busy_ = false;
}

void DevicePicker::scan() {
    stopScan();
    devices_.clear();
    straps_.clear();
    status_.clear();
    agent_ = new QBluetoothDeviceDiscoveryAgent(this);
    agent_->setLowEnergyDiscoveryTimeout(kScanMs);
    connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &DevicePicker::found);
    connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, this, [this] {
        busy_ = false;
        emit changed();
    });
    connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this] {
        // Bluetooth missing or switched off: say so, and the other entries still work.
        status_ = bluetoothProblem();
        busy_ = false;
        emit changed();
    });
    busy_ = true;
    emit changed();
    agent_->start(ble() ? QBluetoothDeviceDiscoveryAgent::LowEnergyMethod
                        : QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    if (agent_ && agent_->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
        status_ = bluetoothProblem();
        busy_ = false;
        emit changed();
    }
}

void DevicePicker::found(const QBluetoothDeviceInfo& info) {
    const bool wanted =
        ble() ? bool(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)
              : bool(info.coreConfigurations() & QBluetoothDeviceInfo::BaseRateCoreConfiguration);
    if (!wanted) return;
    const bool strap = ble() && d_.chooseStrap &&
                       info.serviceUuids().contains(QBluetoothUuid(quint16(ftms::uuid::heartRate)));
    auto& list = strap ? straps_ : devices_;
    for (const auto& d : list)
        if (d.address() == info.address() && d.deviceUuid() == info.deviceUuid()) return;
    list.push_back(info);
    emit changed();
}

void DevicePicker::pick(int index) {
    const int demos = int(sim::demoNames().size());
    if (index < 0) return;
    if (index < demos) {
        close();
        d_.links.use(std::make_unique<DemoLink>(d_.loop, std::size_t(index)));
    } else if (index < demos + int(devices_.size())) {
        const QBluetoothDeviceInfo info = devices_[std::size_t(index - demos)];
        const bool useBle = ble();
        close();
        if (useBle)
            d_.links.use(std::make_unique<BleConsoleLink>(info, d_.bleServices));
        else
            d_.links.use(std::make_unique<RfcommConsoleLink>(d_.loop, info.address(), info.name()));
    } else if (index == demos + int(devices_.size())) {
        askingHost_ = true;
        emit changed();
    } else if (const auto straps = strapEntries();
               index - demos - int(devices_.size()) - 1 < int(straps.size())) {
        // A strap goes beside the console: the picker stays open on its new marks.
        d_.chooseStrap(straps[std::size_t(index - demos - int(devices_.size()) - 1)]);
        emit changed();
    }
}

void DevicePicker::pickNetwork(const QString& host, int port) {
    if (host.trimmed().isEmpty() || port <= 0 || port > 65535) {
        status_ = text(QStringLiteral("pickerPortRange"));
        emit changed();
        return;
    }
    close();
    d_.links.use(std::make_unique<TcpLink>(d_.loop, host.trimmed(), quint16(port)));
}

QString DevicePicker::bluetoothProblem() const {
    if (agent_ && agent_->error() == QBluetoothDeviceDiscoveryAgent::PoweredOffError)
        return text(QStringLiteral("pickerBluetoothOff"));
    return text(QStringLiteral("pickerNoBluetooth"));
}
