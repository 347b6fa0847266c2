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
    int demos = int(sim::demoConsoles().size());
};

TEST(ShellPicker, ListsTheDemosThenWhatTheScanFindsThenTheNetwork) {
    PickerRig r;
    r.picker.show();
    EXPECT_TRUE(r.picker.isOpen());
    const QStringList entries = r.picker.entries();
    ASSERT_EQ(entries.size(), r.demos + 1) << "nothing found yet";
    for (int i = 0; i < r.demos; ++i) EXPECT_EQ(entries[i].toStdString(), sim::demoConsoles()[i].name);
    EXPECT_EQ(entries.back(), DevicePicker::networkEntry());
    if (QBluetoothLocalDevice::allDevices().isEmpty()) {
        QTRY_VERIFY(!r.picker.busy());
        EXPECT_EQ(r.picker.status(), QStringLiteral("Cannot find valid Bluetooth adapter."));
    }
    r.picker.close();
    EXPECT_FALSE(r.picker.isOpen());
    EXPECT_FALSE(r.picker.busy());
}

TEST(ShellPicker, PickingADemoClosesThePickerAndConnectsIt) {
    for (int i = 0; i < int(sim::demoConsoles().size()); ++i) {
        SCOPED_TRACE(sim::demoConsoles()[i].name);
        PickerRig r;
        r.picker.show();
        r.picker.pick(i);
        EXPECT_FALSE(r.picker.isOpen());
        ASSERT_TRUE(r.links.current());
        EXPECT_EQ(r.links.current()->describe(), sim::demoConsoles()[i].name);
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
