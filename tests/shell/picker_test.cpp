// The device picker: what it lists, what a pick connects, the network entry's host and port, the
// machines on the network (found, or typed in and remembered), and a machine without Bluetooth
// saying so while the other entries still work.

#include <gtest/gtest.h>

#include <QBluetoothLocalDevice>
#include <QTest>

#include "DevicePicker.h"
#include "LinkRig.h"
#include "console/DemoBridge.h"

namespace {

// Drives a DevicePicker by showing it, picking rows by index and handing it hosts and ports, then
// reads back its rows, its status text and the link it leaves in links. The demos come first, then
// found or remembered machines, then the network entry and last the entry that adds a machine by
// address, so indices are counted from demos or from the end of the list. A pick that connects
// closes the picker and sets the current link. Refused input leaves the picker open, with a status
// text and no link. The tests build their own rigs, so no link or stored machine passes from one
// to another.
struct PickerRig : LinkRig {
    DevicePicker picker{{loop, links, defaultBleServices(), [] { return true; }}};
    int demos = int(sim::demoNames().size());
};

TEST(ShellPicker, ListsTheDemosThenWhatTheScanFindsThenTheNetwork) {
    PickerRig r;
    r.picker.show();
    EXPECT_TRUE(r.picker.isOpen());
    const QStringList entries = r.picker.entries();
    ASSERT_EQ(entries.size(), r.demos + 2) << "nothing found yet";
    const char* const demos[] = {"Treadmill (demo)",          "Bike (demo)",
                                 "Elliptical (demo)",         "Unknown console (demo)",
                                 "Standard treadmill (demo)", "Smart bike (demo)"};
    // The loop below indexes demos[] up to r.demos, so the two counts must agree before it runs. A
    // demo added to sim::demoNames() needs its label in this array too.
    ASSERT_EQ(std::size(demos), std::size_t(r.demos));
    for (int i = 0; i < r.demos; ++i) EXPECT_EQ(entries[i].toStdString(), demos[i]);
    EXPECT_EQ(entries[r.demos], QStringLiteral("Console on the network"));
    EXPECT_EQ(entries.back(), QStringLiteral("Add a machine by address"));
    // The outcome is known just for a machine without an adapter, so the status is checked there
    // alone. busy() may drop some time after show(), hence the retrying check that runs the event
    // loop.
    if (QBluetoothLocalDevice::allDevices().isEmpty()) {
        QTRY_VERIFY(!r.picker.busy());
        EXPECT_EQ(r.picker.status(), r.picker.text("pickerNoBluetooth"));
    }
    r.picker.close();
    EXPECT_FALSE(r.picker.isOpen());
    // Read with no event loop turn in between, so close() itself has to end the busy state.
    EXPECT_FALSE(r.picker.busy());
}

TEST(ShellPicker, PickingADemoClosesThePickerAndConnectsIt) {
    for (int i = 0; i < int(sim::demoNames().size()); ++i) {
        SCOPED_TRACE(sim::demoNames()[i]);
        // A new rig for each demo, so the link seen below can come from this pick alone.
        PickerRig r;
        r.picker.show();
        r.picker.pick(i);
        EXPECT_FALSE(r.picker.isOpen());
        ASSERT_TRUE(r.links.current());
        EXPECT_EQ(r.links.current()->describe(), sim::demoNames()[i]);
        // Moves the rig's own loop forward instead of waiting in real time. The link exists right
        // after the pick, but the connected state is expected after this advance.
        r.loop.advance(5000);
        EXPECT_TRUE(r.app.state.isConnected);
    }
}

TEST(ShellPicker, TheNetworkEntryAsksForAHostAndAPort) {
    PickerRig r;
    r.picker.show();
    r.picker.pick(r.demos);  // nothing found here, so the network entry comes right after the demos
    EXPECT_TRUE(r.picker.askingHost());
    EXPECT_TRUE(r.picker.isOpen());
    EXPECT_EQ(r.links.current(), nullptr);

    struct Case {
        const char* host;
        int port;
    };
    // Ports 0 and 65536 are the first values outside the range on either side. The host of three
    // spaces shows that a blank host counts as missing, just like an empty one.
    const Case bad[] = {{"", 8000}, {"   ", 8000}, {"127.0.0.1", 0}, {"127.0.0.1", -1}, {"127.0.0.1", 65536}};
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        r.picker.pickNetwork(QString::fromLatin1(c.host), c.port);
        EXPECT_EQ(r.picker.status(), QStringLiteral("Give a host and a port from 1 to 65535."));
        EXPECT_TRUE(r.picker.isOpen());
        EXPECT_EQ(r.links.current(), nullptr);
    }
    // The same picker accepts good input after five refusals. The spaces around the host are
    // dropped, as describe() shows, and 65535 is the highest port allowed.
    r.picker.pickNetwork(QStringLiteral(" 127.0.0.1 "), 65535);
    EXPECT_FALSE(r.picker.isOpen());
    EXPECT_FALSE(r.picker.askingHost());
    ASSERT_TRUE(r.links.current());
    EXPECT_EQ(r.links.current()->describe(), "127.0.0.1:65535");
}

// A picker whose typed machines are kept in a string, as the app keeps them in its preferences.
struct MachineRig : LinkRig {
    std::string stored;
    // Both callbacks capture this, so the rig must stay where it was built. stored is declared
    // above picker so that it is already constructed when the picker gets the callbacks, and it
    // outlives the picker.
    DevicePicker picker{{loop, links, defaultBleServices(), [] { return true; }, {}, {}, {},
                         [this] { return stored; }, [this](const std::string& s) { stored = s; }}};
    int demos = int(sim::demoNames().size());
    QStringList machineRows() const {
        const QStringList all = picker.entries();
        // Takes the rows between the last demo and the network entry. With 6 demos and the network
        // entry at index 8, that is mid(6, 2), the two machines at 6 and 7.
        return all.mid(demos, all.indexOf(QStringLiteral("Console on the network")) - demos);
    }
};

MdnsBrowser::Service record(const char* name, const char* host, const char* address, std::uint16_t port,
                            std::vector<std::string> txt) {
    return {name, host, address, port, std::move(txt)};
}

TEST(ShellPicker, MachinesFoundOnTheNetworkAreRowsUntilTheyLeave) {
    MachineRig r;
    r.picker.show();
    // 0x1826 is the Bluetooth Fitness Machine service, which earns this record its row. The final
    // dot of the host name is absent from the row expected below.
    const auto bike = record("Trelvo bike", "bike.local.", "192.0.2.7", 36866, {"ble-service-uuids=0x1826,0x1818"});
    const auto quiet = record("Old trainer", "", "192.0.2.8", 36867, {});
    // Four records give two rows. The power meter names its services and lacks 0x1826, and the
    // half resolved one has no address. The old trainer has no host, so its row shows the address
    // instead.
    r.picker.machinesFound({bike, record("Power meter", "pm.local", "192.0.2.9", 36866, {"ble-service-uuids=0x1818"}),
                            quiet, record("Half resolved", "x.local", "", 1, {})});
    EXPECT_EQ(r.machineRows(), (QStringList{"Trelvo bike  bike.local:36866", "Old trainer  192.0.2.8:36867"}))
        << "only what offers a fitness machine, or says nothing of its services";

    // A call replaces the earlier findings rather than adding to them, so leaving the bike out is
    // what removes its row.
    r.picker.machinesFound({quiet});
    EXPECT_EQ(r.machineRows(), QStringList{"Old trainer  192.0.2.8:36867"}) << "the bike left the network";

    r.picker.pick(r.demos);
    EXPECT_FALSE(r.picker.isOpen());
    ASSERT_TRUE(r.links.current());
    EXPECT_EQ(r.links.current()->describe(), "dircon 192.0.2.8:36867") << "by its address, over the network transport";
    EXPECT_TRUE(r.stored.empty()) << "a found machine is not remembered";
}

TEST(ShellPicker, AMachineTypedInIsCheckedConnectedAndListedNextTime) {
    MachineRig r;
    r.picker.show();
    const int add = int(r.picker.entries().size()) - 1;
    ASSERT_EQ(r.picker.entries()[add], QStringLiteral("Add a machine by address"));
    r.picker.pick(add);
    EXPECT_TRUE(r.picker.askingMachine());
    EXPECT_FALSE(r.picker.askingHost());

    struct Case {
        const char* host;
        const char* port;
        const char* status;
    };
    // A dotted number with a part above 255 is refused and not taken as a host name. The port
    // arrives as text here, so "36a" must fail as a whole instead of being read as 36.
    const Case bad[] = {{"", "36866", "Give the machine's host name or IP address."},
                        {"bike local", "36866", "Give the machine's host name or IP address."},
                        {"300.1.1.1", "36866", "Give the machine's host name or IP address."},
                        {"bike.local", "", "Give a port from 1 to 65535."},
                        {"bike.local", "70000", "Give a port from 1 to 65535."},
                        {"bike.local", "36a", "Give a port from 1 to 65535."}};
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.port);
        r.picker.pickMachine(QString::fromLatin1(c.host), QString::fromLatin1(c.port));
        EXPECT_EQ(r.picker.status().toStdString(), c.status);
        EXPECT_TRUE(r.picker.isOpen());
        EXPECT_EQ(r.links.current(), nullptr);
        EXPECT_TRUE(r.stored.empty());
    }
    r.picker.pickMachine(QStringLiteral(" 192.0.2.7 "), QStringLiteral("36866"));
    EXPECT_FALSE(r.picker.isOpen());
    ASSERT_TRUE(r.links.current());
    EXPECT_EQ(r.links.current()->describe(), "dircon 192.0.2.7:36866");

    // Next time it is a row of its own, newest first, and a pick connects it.
    r.picker.show();
    // The remembered machine has made the list one row longer, so the index in add is out of date
    // and the last row is looked up again.
    r.picker.pick(int(r.picker.entries().size()) - 1);
    // An IPv6 address holds colons itself, so the row puts it in brackets to keep the port apart.
    r.picker.pickMachine(QStringLiteral("::1"), QStringLiteral("8080"));
    r.picker.show();
    EXPECT_EQ(r.machineRows(), (QStringList{"Machine at [::1]:8080", "Machine at 192.0.2.7:36866"}));
    // The second machine row, which is the older entry now that the newest stands first.
    r.picker.pick(r.demos + 1);
    ASSERT_TRUE(r.links.current());
    EXPECT_EQ(r.links.current()->describe(), "dircon 192.0.2.7:36866");

    // Found on the network too, it is listed once, under its name.
    r.picker.show();
    // The typed entry knew the address and port but not the name, so those two are what the record
    // shares with it. The found row comes first and the other remembered machine stays.
    r.picker.machinesFound({record("Trelvo bike", "bike.local", "192.0.2.7", 36866, {})});
    EXPECT_EQ(r.machineRows(), (QStringList{"Trelvo bike  bike.local:36866", "Machine at [::1]:8080"}));
}

TEST(ShellPicker, APickOutsideTheListDoesNothing) {
    PickerRig r;
    r.picker.show();
    // With nothing found, valid indices run from 0 to r.demos + 1, so r.demos + 2 is the first one
    // past the end.
    for (int index : {-1, r.demos + 2, 1000}) {
        SCOPED_TRACE(index);
        r.picker.pick(index);
        EXPECT_TRUE(r.picker.isOpen());
        EXPECT_FALSE(r.picker.askingHost());
        EXPECT_EQ(r.links.current(), nullptr);
    }
}

}  // namespace

TEST(ShellPicker, SpeaksTheLanguageOfTheAppsStringTable) {
    LinkRig r;
    i18n::Strings german;
    engine::Log log;
    german.load("de_DE", log);
    // The last argument looks up the picker's texts by key. It refers to german, which is declared
    // earlier and so outlives the picker.
    DevicePicker picker{{r.loop, r.links, defaultBleServices(), [] { return true; },
                         [&german](std::string_view key) { return german.str(key); }}};
    picker.show();
    const QStringList entries = picker.entries();
    EXPECT_EQ(entries.front(), QStringLiteral("Laufband (Demo)"));
    EXPECT_EQ(entries[entries.size() - 2], QStringLiteral("Konsole im Netzwerk"));
    EXPECT_EQ(entries.back(), QStringLiteral("Gerät per Adresse hinzufügen"));
    picker.pick(int(entries.size()) - 2);
    // Port 0 is refused, which is the way to get a status text to compare.
    picker.pickNetwork(QStringLiteral("127.0.0.1"), 0);
    EXPECT_EQ(picker.status(), QStringLiteral("Bitte einen Rechner und einen Port von 1 bis 65535 angeben."));
    EXPECT_EQ(picker.text("pickerTitle"), QStringLiteral("Konsole wählen"));
}
