// The device picker: what it lists, what a pick connects, the network entry's host and port, and a
// machine without Bluetooth saying so while the other entries still work.

#include <gtest/gtest.h>

#include <QBluetoothLocalDevice>
#include <QTest>

#include "DevicePicker.h"
#include "LinkRig.h"
#include "console/DemoBridge.h"

namespace {

struct PickerRig : LinkRig {
    DevicePicker picker{{loop, links, defaultBleServices(), [] { return true; }}};
    int demos = int(sim::demoNames().size());
};

TEST(ShellPicker, ListsTheDemosThenWhatTheScanFindsThenTheNetwork) {
    PickerRig r;
    r.picker.show();
    EXPECT_TRUE(r.picker.isOpen());
    const QStringList entries = r.picker.entries();
    ASSERT_EQ(entries.size(), r.demos + 1) << "nothing found yet";
    const char* const demos[] = {"Treadmill (demo)",          "Bike (demo)",
                                 "Elliptical (demo)",         "Unknown console (demo)",
                                 "Standard treadmill (demo)", "Smart bike (demo)"};
    ASSERT_EQ(std::size(demos), std::size_t(r.demos));
    for (int i = 0; i < r.demos; ++i) EXPECT_EQ(entries[i].toStdString(), demos[i]);
    EXPECT_EQ(entries.back(), QStringLiteral("Console on the network"));
    if (QBluetoothLocalDevice::allDevices().isEmpty()) {
        QTRY_VERIFY(!r.picker.busy());
        EXPECT_EQ(r.picker.status(), r.picker.text("pickerNoBluetooth"));
    }
    r.picker.close();
    EXPECT_FALSE(r.picker.isOpen());
    EXPECT_FALSE(r.picker.busy());
}

TEST(ShellPicker, PickingADemoClosesThePickerAndConnectsIt) {
    for (int i = 0; i < int(sim::demoNames().size()); ++i) {
        SCOPED_TRACE(sim::demoNames()[i]);
        PickerRig r;
        r.picker.show();
        r.picker.pick(i);
        EXPECT_FALSE(r.picker.isOpen());
        ASSERT_TRUE(r.links.current());
        EXPECT_EQ(r.links.current()->describe(), sim::demoNames()[i]);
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
    const Case bad[] = {{"", 8000}, {"   ", 8000}, {"127.0.0.1", 0}, {"127.0.0.1", -1}, {"127.0.0.1", 65536}};
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        r.picker.pickNetwork(QString::fromLatin1(c.host), c.port);
        EXPECT_EQ(r.picker.status(), QStringLiteral("Give a host and a port from 1 to 65535."));
        EXPECT_TRUE(r.picker.isOpen());
        EXPECT_EQ(r.links.current(), nullptr);
    }
    r.picker.pickNetwork(QStringLiteral(" 127.0.0.1 "), 65535);
    EXPECT_FALSE(r.picker.isOpen());
    EXPECT_FALSE(r.picker.askingHost());
    ASSERT_TRUE(r.links.current());
    EXPECT_EQ(r.links.current()->describe(), "127.0.0.1:65535");
}

TEST(ShellPicker, APickOutsideTheListDoesNothing) {
    PickerRig r;
    r.picker.show();
    for (int index : {-1, r.demos + 1, 1000}) {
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
    DevicePicker picker{{r.loop, r.links, defaultBleServices(), [] { return true; },
                         [&german](std::string_view key) { return german.str(key); }}};
    picker.show();
    const QStringList entries = picker.entries();
    EXPECT_EQ(entries.front(), QStringLiteral("Laufband (Demo)"));
    EXPECT_EQ(entries.back(), QStringLiteral("Konsole im Netzwerk"));
    picker.pick(int(entries.size()) - 1);
    picker.pickNetwork(QStringLiteral("127.0.0.1"), 0);
    EXPECT_EQ(picker.status(), QStringLiteral("Bitte einen Rechner und einen Port von 1 bis 65535 angeben."));
    EXPECT_EQ(picker.text("pickerTitle"), QStringLiteral("Konsole wählen"));
}
