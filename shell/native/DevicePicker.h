#pragma once
// The device picker: lists the demo consoles, the Bluetooth devices found while scanning, the
// fitness machines on the network transport (found by mDNS, or once typed in by address and
// remembered) and a console on the network; picking one hands a link to ConsoleLinks, which
// connects it. Below them the heart-rate straps (the demo strap, and devices that offer the
// heart-rate service): picking one makes it the profile's strap, beside whichever console is
// connected.

#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BleConsoleLink.h"
#include "MdnsBrowser.h"
#include "ftms/DirConRecord.h"
#include "records.h"

class QBluetoothDeviceDiscoveryAgent;
class ConsoleLinks;
namespace engine {
class Loop;
}

class DevicePicker final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QStringList entries READ entries NOTIFY changed)
    Q_PROPERTY(bool askingHost READ askingHost NOTIFY changed)
    Q_PROPERTY(bool askingMachine READ askingMachine NOTIFY changed)
  public:
    struct Deps {
        engine::Loop& loop;
        ConsoleLinks& links;
        std::vector<BleServiceChoice> bleServices;
        std::function<bool()> useBle;  // the stored isBLE setting, when the App gave none
        // The app's string table; without one the picker speaks English.
        std::function<std::optional<std::string>(std::string_view key)> text;
        // The current profile's strap, and choosing one (none: the console's reading). Without
        // them the picker lists no straps.
        std::function<std::optional<StrapChoice>()> chosenStrap;
        std::function<void(std::optional<StrapChoice>)> chooseStrap;
        // The machines typed in by address, kept as text (ftms::dircon::addressesText); without
        // them none is remembered.
        std::function<std::string()> loadMachines;
        std::function<void(const std::string&)> saveMachines;
        // Finds machines on the network while the picker is open; none: only typed ones.
        MdnsBrowser* browser = nullptr;
        std::function<void(const std::string&)> log;
    };
    // The app-wide preference the typed machines are kept under.
    static constexpr const char* kMachinesPreference = "networkMachines";
    // A machine on the network transport, as the picker lists it.
    struct NetworkMachine {
        std::string name;  // empty for one typed in
        std::string host;  // what the row shows
        ftms::dircon::Address address;
    };
    explicit DevicePicker(Deps deps, QObject* parent = nullptr);
    ~DevicePicker() override;

    bool isOpen() const { return open_; }
    bool busy() const { return busy_; }
    const QString& status() const { return status_; }
    QStringList entries() const;
    bool askingHost() const { return askingHost_; }
    bool askingMachine() const { return askingMachine_; }
    const std::vector<NetworkMachine>& networkMachines() const { return found_; }
    const std::vector<ftms::dircon::Address>& remembered() const { return remembered_; }

    // Opens the picker and starts a scan.
    Q_INVOKABLE void show();
    Q_INVOKABLE void close();
    Q_INVOKABLE void scan();
    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void pickNetwork(const QString& host, int port);
    // The machine form's fields as typed: a bad one is named in the status and nothing connects.
    Q_INVOKABLE void pickMachine(const QString& host, const QString& port);
    // What the browser found now: the records that offer a fitness machine become rows.
    void machinesFound(const std::vector<MdnsBrowser::Service>& services);

    // A text of the app's string table, or the English one when there is none.
    Q_INVOKABLE QString text(const QString& key) const;
    QString networkEntry() const { return text(QStringLiteral("pickerNetwork")); }

  signals:
    void changed();

  private:
    // What each entry is, in the order listed.
    enum class Row { Demo, Device, Found, Remembered, Network, AddMachine, Strap };
    std::vector<std::pair<Row, std::size_t>> rows() const;
    std::vector<ftms::dircon::Address> rememberedNotFound() const;
    void connectMachine(ftms::dircon::Address a);  // a copy: closing forgets what was found
    bool ble() const;
    QString deviceText(const QBluetoothDeviceInfo& info) const;
    QString bluetoothProblem() const;
    void stopScan();
    void found(const QBluetoothDeviceInfo& info);
    // The straps' entries after the network entry: the demo strap, the straps found, and "no
    // strap" while one is chosen.
    std::vector<std::optional<StrapChoice>> strapEntries() const;
    QString strapText(const std::optional<StrapChoice>& strap) const;

    Deps d_;
    QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
    std::vector<QBluetoothDeviceInfo> devices_, straps_;
    std::vector<NetworkMachine> found_;
    std::vector<ftms::dircon::Address> remembered_;
    bool open_ = false, busy_ = false, askingHost_ = false, askingMachine_ = false, toldNoBrowser_ = false;
    QString status_;
};
