/*
 * Flattens several sources of consoles, machines and straps into one indexed list, and turns a
 * chosen index back into a link or a strap. rows() fixes the order; entries() words it and pick()
 * resolves an index through it, so the two have to agree on what a row's number means. show()
 * loads the typed machines, starts the network browser and then a Bluetooth scan. Results come in
 * through found() and machinesFound(), which update the lists and emit changed() so that the view
 * reads entries() again. Choosing a console closes the picker before the link is handed over.
 */
#include "DevicePicker.h"

#include <QBluetoothDeviceDiscoveryAgent>

#include "BleMachineLink.h"
#include "ConsoleLinks.h"
#include "DemoLink.h"
#include "DirConConsoleLink.h"
#include "RfcommConsoleLink.h"
#include "TcpLink.h"
#include "device/DeviceTraits.h"
#include "ftms/Bytes.h"
#include "ftms/DirCon.h"
#include "strap/DemoStrap.h"

namespace {

// Milliseconds, so a scan looks for ten seconds. The limit applies to low-energy discovery; a
// classic scan ends by itself.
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
    {"pickerAddMachine", "Add a machine by address"},
    {"pickerMachineAt", "Machine at %1"},
    {"pickerBadHost", "Give the machine's host name or IP address."},
    {"pickerBadPort", "Give a port from 1 to 65535."},
};

// The string key of the type a demo console reports; the picker names an unknown one its own way.
std::string deviceKey(const std::string& type) {
    const auto& kind = device::traitsOfType(type);
    return kind.typeCode.empty() ? "pickerUnknown" : std::string(kind.key);
}

}  // namespace

// Looks in the app's table first, then in the English list. A key found in neither comes back
// unchanged, so a missing text shows up as its key and not as an empty label.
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

// The browser reports a change without saying what changed, so its whole current list is passed on
// and found_ is rebuilt from it.
DevicePicker::DevicePicker(Deps deps, QObject* parent) : QObject(parent), d_(std::move(deps)) {
    if (d_.browser) d_.browser->onChanged = [this] { machinesFound(d_.browser->services()); };
}

DevicePicker::~DevicePicker() {
    stopScan();
}

// Pairs a row's kind with its index inside that kind's own source. With three demos and two
// devices, entry 4 is {Device, 1}. Since entries() and pick() both walk this list, a new kind of
// row needs a case in each of them, and its count here has to match the list they index.
std::vector<std::pair<DevicePicker::Row, std::size_t>> DevicePicker::rows() const {
    std::vector<std::pair<Row, std::size_t>> out;
    const auto add = [&out](Row row, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out.emplace_back(row, i);
    };
    // demoNames() has to count the demo consoles and the demo machines together, consoles first:
    // entries() splits the index on that basis.
    add(Row::Demo, sim::demoNames().size());
    add(Row::Device, devices_.size());
    add(Row::Found, found_.size());
    // Counts the filtered list, so the index belongs to rememberedNotFound() and not to
    // remembered_.
    add(Row::Remembered, rememberedNotFound().size());
    add(Row::Network, 1);
    add(Row::AddMachine, 1);
    add(Row::Strap, strapEntries().size());
    return out;
}

QStringList DevicePicker::entries() const {
    const auto demos = sim::demoConsoles();
    const auto machines = sim::demoMachines();
    const auto remembered = rememberedNotFound();
    const auto straps = strapEntries();
    QStringList out;
    for (const auto& [row, i] : rows()) {
        switch (row) {
            case Row::Demo:
                if (i < demos.size()) {
                    out << text(QStringLiteral("pickerDemo"))
                               .arg(text(QString::fromStdString(deviceKey(demos[i].config.deviceType))));
                } else {
                    // Indexes past the consoles run on into the machines: with three consoles, i =
                    // 3 is machines[0].
                    const bool treadmill =
                        machines[i - demos.size()].config.kind == ftms::MachineKind::Treadmill;
                    out << text(QStringLiteral("pickerDemo"))
                               .arg(text(treadmill ? QStringLiteral("standardTreadmill")
                                                   : QStringLiteral("smartBike")));
                }
                break;
            case Row::Device:
                out << deviceText(devices_[i]);
                break;
            case Row::Found: {
                const auto& m = found_[i];
                // Shows the host name where one is known, while connecting uses the numeric
                // address kept beside it.
                out << QString::fromStdString(m.name + "  " +
                                              ftms::dircon::addressText({m.host, m.address.port}));
                break;
            }
            case Row::Remembered:
                out << text(QStringLiteral("pickerMachineAt"))
                           .arg(QString::fromStdString(ftms::dircon::addressText(remembered[i])));
                break;
            case Row::Network:
                out << networkEntry();
                break;
            case Row::AddMachine:
                out << text(QStringLiteral("pickerAddMachine"));
                break;
            case Row::Strap:
                out << strapText(straps[i]);
                break;
        }
    }
    return out;
}

// Leaves out a typed machine that the browser has also found, so it isn't listed twice. The port
// must match, and the typed host may be either the address or the host name of the found one. The
// result shifts as machines come and go, so an index into it holds just for the current found_.
std::vector<ftms::dircon::Address> DevicePicker::rememberedNotFound() const {
    std::vector<ftms::dircon::Address> out;
    for (const auto& a : remembered_) {
        const bool listed = std::any_of(found_.begin(), found_.end(), [&](const NetworkMachine& m) {
            return m.address.port == a.port && (m.address.host == a.host || m.host == a.host);
        });
        if (!listed) out.push_back(a);
    }
    return out;
}

// Replaces the earlier finds with the given list, so a machine that has left the network loses its
// row. A record without a port or an address can't be connected to and is skipped, as is one whose
// TXT data offers no fitness machine.
void DevicePicker::machinesFound(const std::vector<MdnsBrowser::Service>& services) {
    found_.clear();
    for (const auto& s : services) {
        if (s.port == 0 || s.address.empty() || !ftms::dircon::readTxt(s.txt).offersMachine()) continue;
        std::string host = s.host;
        // mDNS names end in the root dot. Without it "bike.local." becomes "bike.local", which
        // reads better and matches the name as a user types it in rememberedNotFound().
        if (!host.empty() && host.back() == '.') host.pop_back();
        found_.push_back({s.name, host.empty() ? s.address : host, {s.address, s.port}});
    }
    emit changed();
}

// An empty optional stands for "no strap". It is offered just while a strap is chosen, as there is
// nothing to undo otherwise.
std::vector<std::optional<StrapChoice>> DevicePicker::strapEntries() const {
    std::vector<std::optional<StrapChoice>> out;
    if (!d_.chooseStrap) return out;
    out.push_back(StrapChoice{sim::DemoStrap::kId, text(QStringLiteral("pickerDemoStrap")).toStdString()});
    for (const auto& info : straps_)
        out.push_back(StrapChoice{info.address().toString().toStdString(), info.name().toStdString()});
    if (d_.chosenStrap && d_.chosenStrap()) out.push_back(std::nullopt);
    return out;
}

// Builds the label from the inside out. A found strap named "Band" that is the chosen one reads
// "Band (heart-rate strap) (in use)" in English. A strap without a name shows its id, so that two
// of them can be told apart; the demo strap's name is already a full label.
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

// The value given through ConsoleLinks wins: "1" means low energy and other non-empty text means
// classic. When it is empty the stored setting decides, and without one low energy is used.
bool DevicePicker::ble() const {
    const std::string& given = d_.links.isBLE();
    if (!given.empty()) return given == "1";
    return d_.useBle ? d_.useBle() : true;
}

void DevicePicker::show() {
    open_ = true;
    askingHost_ = askingMachine_ = false;
    // Read again at each opening, which is how a machine saved by pickMachine() gets its row the
    // next time.
    remembered_ = d_.loadMachines ? ftms::dircon::readAddresses(d_.loadMachines())
                                  : std::vector<ftms::dircon::Address>{};
    if (d_.browser && !d_.browser->browsing()) {
        std::string why;
        // Without a responder the picker works as before: said once in the log, not on screen.
        if (!d_.browser->browse(ftms::dircon::kServiceType, &why) && !toldNoBrowser_) {
            toldNoBrowser_ = true;
            if (d_.log) d_.log("picker: no network machines are looked for: " + why);
        }
    }
    emit changed();
    scan();
}

// Empties found_, so a caller that still needs an entry from it must copy it first.
void DevicePicker::close() {
    stopScan();
    if (d_.browser) d_.browser->stop();
    found_.clear();  // what was found holds while the picker looks
    open_ = false;
    askingHost_ = askingMachine_ = false;
    emit changed();
}

void DevicePicker::stopScan() {
    if (agent_) {
        // Disconnecting comes first so that stopping can't call back into the picker. That also
        // silences the finished handler, which is why busy_ is reset by hand below. deleteLater()
        // matters because this can run inside one of the agent's own signals.
        agent_->disconnect(this);
        agent_->stop();
        agent_->deleteLater();
        agent_ = nullptr;
    }
    busy_ = false;
}

// Starts afresh: an earlier scan is stopped and its devices, straps and status are dropped before
// a new agent is made.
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
    // Set before start(), because an error raised during the call already resets it; set
    // afterwards, it would leave the picker looking busy.
    busy_ = true;
    emit changed();
    agent_->start(ble() ? QBluetoothDeviceDiscoveryAgent::LowEnergyMethod
                        : QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    // Catches an error that is already there when start() returns. agent_ is tested again because
    // a listener of changed() may have closed the picker meanwhile, which sets it to null.
    if (agent_ && agent_->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
        status_ = bluetoothProblem();
        busy_ = false;
        emit changed();
    }
}

// Keeps devices that support the radio mode in use; a dual-mode device has both flags and passes
// in either mode. Straps are split off in low-energy mode alone, and when they can't be chosen
// such a device stays among the ordinary ones.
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
    const auto all = rows();
    if (index < 0 || index >= int(all.size())) return;
    const auto [row, i] = all[std::size_t(index)];
    switch (row) {
        case Row::Demo:
            close();
            d_.links.use(std::make_unique<DemoLink>(d_.loop, i));
            break;
        case Row::Device: {
            // The device and the mode are both read before closing, so the link is built from the
            // state the user picked in.
            const QBluetoothDeviceInfo info = devices_[i];
            const bool useBle = ble();
            close();
            // A standard fitness machine and a console with its own services both come over low
            // energy, so the device's offer decides between them. Classic mode has a single kind
            // of link.
            if (useBle && offersFitnessMachine(info))
                d_.links.use(std::make_unique<BleMachineLink>(d_.loop, info));
            else if (useBle)
                d_.links.use(std::make_unique<BleConsoleLink>(info, d_.bleServices));
            else
                d_.links.use(std::make_unique<RfcommConsoleLink>(d_.loop, info.address(), info.name()));
            break;
        }
        case Row::Found:
            connectMachine(found_[i].address);
            break;
        case Row::Remembered:
            connectMachine(rememberedNotFound()[i]);
            break;
        case Row::Network:
        case Row::AddMachine:
            // Exactly one of the two forms is asked for, so going from one to the other hides the
            // first. Nothing connects until pickNetwork() or pickMachine() gets the fields.
            askingHost_ = row == Row::Network;
            askingMachine_ = row == Row::AddMachine;
            status_.clear();
            emit changed();
            break;
        // The entry may be the empty one, which tells chooseStrap to go back to the console's
        // reading.
        case Row::Strap:
            // A strap goes beside the console: the picker stays open on its new marks.
            d_.chooseStrap(strapEntries()[i]);
            emit changed();
            break;
    }
}

void DevicePicker::connectMachine(ftms::dircon::Address a) {
    close();
    d_.links.use(std::make_unique<DirConConsoleLink>(d_.loop, QString::fromStdString(a.host), a.port));
}

void DevicePicker::pickNetwork(const QString& host, int port) {
    // The range is checked while port is still an int: cast to quint16 first, 65537 would wrap to
    // 1 and pass. On a bad value the picker stays open with the reason in its status.
    if (host.trimmed().isEmpty() || port <= 0 || port > 65535) {
        status_ = text(QStringLiteral("pickerPortRange"));
        emit changed();
        return;
    }
    close();
    d_.links.use(std::make_unique<TcpLink>(d_.loop, host.trimmed(), quint16(port)));
}

void DevicePicker::pickMachine(const QString& host, const QString& port) {
    const auto check = ftms::dircon::checkAddress(host.toStdString(), port.toStdString());
    if (!check.address) {
        status_ = text(check.problem == ftms::dircon::AddressProblem::Host ? QStringLiteral("pickerBadHost")
                                                                           : QStringLiteral("pickerBadPort"));
        emit changed();
        return;
    }
    // Saved before connecting, so the address is kept even if the machine doesn't answer now.
    if (d_.saveMachines)
        d_.saveMachines(ftms::dircon::addressesText(ftms::dircon::remember(remembered_, *check.address)));
    connectMachine(*check.address);
}

// Switched-off Bluetooth gets its own text; other errors are reported as a missing adapter.
QString DevicePicker::bluetoothProblem() const {
    if (agent_ && agent_->error() == QBluetoothDeviceDiscoveryAgent::PoweredOffError)
        return text(QStringLiteral("pickerBluetoothOff"));
    return text(QStringLiteral("pickerNoBluetooth"));
}
