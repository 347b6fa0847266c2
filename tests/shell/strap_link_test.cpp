// Heart-rate straps in the shell: the strap link over a scripted Bluetooth LE peer and over the demo
// strap, and the device picker's strap entries beside the consoles.

#include <gtest/gtest.h>

#include "DevicePicker.h"
#include "LinkRig.h"
#include "StrapLink.h"
#include "console/DemoBridge.h"

namespace {

// Built from 16-bit numbers, which Qt expands to full UUIDs on the Bluetooth base, so they compare
// equal to the UUIDs the tests below build from a quint16.
const QBluetoothUuid kHrs(quint16(0x180D)), kHrm(quint16(0x2A37));

// A peripheral that answers on the loop with the services and characteristics it is given.
class ScriptedStrap final : public GattClient {
  public:
    ScriptedStrap(engine::Loop& loop, QList<QBluetoothUuid> services, std::vector<GattCharacteristic> details)
        : loop_(loop), services_(std::move(services)), details_(std::move(details)) {}
    void setEvents(GattEvents events) override { events_ = std::move(events); }
    void connectToDevice() override {
        calls.push_back("connect");
        later([this] { events_.connected(); });
    }
    // Answers with the constructor's list as it stands, so a case without the heart-rate service
    // still gets a normal reply and not an error.
    void discoverServices() override {
        later([this] { events_.servicesFound(services_); });
    }
    // The return value says at once whether the service was offered. The details event is queued
    // in either case and carries the same list whatever service was asked for.
    bool discoverDetails(const QBluetoothUuid& service) override {
        calls.push_back("details");
        later([this] { events_.detailsFound(details_); });
        return services_.contains(service);
    }
    void enableNotifications(const QBluetoothUuid&) override { calls.push_back("cccd"); }
    void write(const QBluetoothUuid&, const QByteArray&, GattWrite) override {}
    void read(const QBluetoothUuid& c) override { calls.push_back("read " + c.toString().toStdString()); }
    void disconnectFromDevice() override { calls.push_back("disconnect"); }
    QString peerName() const override { return QStringLiteral("Scripted strap"); }
    // Sends whether or not enableNotifications was called, so a test can also check that a link
    // which never came up passes nothing on.
    void notify(const QBluetoothUuid& c, QByteArray value) {
        later([this, c, value] { events_.notified(c, value); });
    }

    std::vector<std::string> calls;

  private:
    // The 5 ms delay lets the calling method return before its event arrives, as with a real
    // radio. Connect, services and details in a row take 15 ms, well inside the 100 ms the test
    // advances.
    void later(std::function<void()> fn) { loop_.after(5, std::move(fn)); }
    engine::Loop& loop_;
    QList<QBluetoothUuid> services_;
    std::vector<GattCharacteristic> details_;
    GattEvents events_;
};

TEST(StrapLink, SubscribesToTheMeasurementOrTriesAgainLater) {
    struct Case {
        const char* name;
        QList<QBluetoothUuid> services;
        std::vector<GattCharacteristic> details;
        bool up;
    };
    // The first case lists another service ahead of the heart-rate one, so the link has to search
    // the list. The last offers the right characteristic with Read only, so finding its UUID is
    // not enough.
    const Case cases[] = {
        {"a strap",
         {QBluetoothUuid(quint16(0x180A)), kHrs},
         {{kHrm, QLowEnergyCharacteristic::Notify, true}},
         true},
        {"no heart-rate service", {QBluetoothUuid(quint16(0xFFF0))}, {}, false},
        {"a measurement that does not notify",
         {kHrs},
         {{kHrm, QLowEnergyCharacteristic::Read, false}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::VirtualLoop loop;
        auto client = std::make_unique<ScriptedStrap>(loop, c.services, c.details);
        // Taken before the move: ownership goes to the link, but the object stays at its address,
        // so the test can go on driving it.
        auto& peer = *client;
        StrapLink link(loop, std::move(client));
        std::vector<ftms::Bytes> packets;
        int lost = 0;
        link.onPacket = [&](const ftms::Bytes& v) { packets.push_back(v); };
        link.onLost = [&] { ++lost; };
        link.open();
        loop.advance(100);
        EXPECT_EQ(link.up(), c.up);
        EXPECT_EQ(lost, c.up ? 0 : 1);
        // The explicit length matters because the first byte is zero, and a plain C string would
        // end there. The bytes are flags 0 and then 0x48, a rate of 72.
        peer.notify(kHrm, QByteArray("\x00\x48", 2));
        peer.notify(QBluetoothUuid(quint16(0x2A38)), QByteArray("\x01", 1));  // not the measurement
        loop.advance(100);
        const std::vector<ftms::Bytes> expected =
            c.up ? std::vector<ftms::Bytes>{{0x00, 0x48}} : std::vector<ftms::Bytes>{};
        EXPECT_EQ(packets, expected);
        // Counted just before the wait, so the check below sees only connects made during it. The
        // loss came in the first 100 ms, so a retry kRetryMs later falls inside this window.
        const auto connects = std::count(peer.calls.begin(), peer.calls.end(), "connect");
        loop.advance(StrapLink::kRetryMs);
        EXPECT_EQ(std::count(peer.calls.begin(), peer.calls.end(), "connect"), connects + (c.up ? 0 : 1))
            << "a strap out of reach is tried again";
    }
}

TEST(StrapLink, TheDemoStrapDeliversDropsAndComesBack) {
    engine::VirtualLoop loop;
    StrapLinks straps(loop);
    std::vector<ftms::Bytes> packets;
    int lost = 0;
    straps.onPacket = [&](const ftms::Bytes& v) { packets.push_back(v); };
    straps.onLost = [&] { ++lost; };
    straps.demo().setBpm(123);
    straps.useStrap(StrapChoice{"demo", "Demo strap"});
    // Three packets are expected here, and the odd 50 ms keeps the check off the exact moment of a
    // delivery.
    loop.advance(3050);
    ASSERT_EQ(packets.size(), 3u);
    // Byte 0 holds the flags and byte 1 the rate; 123 fits in that single byte.
    EXPECT_EQ(packets[0][1], 123);
    EXPECT_FALSE(sim::applyStrapFault("drop", straps.demo()));
    loop.advance(1000);
    EXPECT_EQ(lost, 1);
    // The link is still down after a second, so the count must stand at the three packets from
    // before the drop.
    EXPECT_EQ(packets.size(), 3u);
    // Allows the whole retry delay plus a little over a second for the new connection to deliver
    // something.
    loop.advance(StrapLink::kRetryMs + 1100);
    EXPECT_GT(packets.size(), 3u) << "connected again";
    straps.useStrap(std::nullopt);
    // Read after the strap is given up, so a single late packet in the next five seconds would
    // fail the comparison.
    const auto before = packets.size();
    loop.advance(5000);
    EXPECT_EQ(packets.size(), before);
    EXPECT_FALSE(straps.demo().connected());
}

// The picker's callbacks reach into the app of the base class, which is constructed before the
// picker and destroyed after it. They ask for the current strap each time and keep no copy.
struct StrapPickerRig : LinkRig {
    DevicePicker picker{{loop,
                         links,
                         defaultBleServices(),
                         [] { return true; },
                         {},
                         [this] { return app.heart.chosen(); },
                         [this](std::optional<StrapChoice> s) { app.chooseStrap(std::move(s)); }}};
    // Entry positions are counted from here, so the tests hold when demo consoles are added. With
    // 4 demos, the network entry is at index 4 and the strap at 6.
    int demos = int(sim::demoNames().size());
};

TEST(StrapPicker, ListsTheStrapsAfterTheConsolesAndMarksTheChosenOne) {
    StrapPickerRig r;
    r.picker.show();
    QStringList entries = r.picker.entries();
    ASSERT_EQ(entries.size(), r.demos + 3);
    EXPECT_EQ(entries[r.demos], QStringLiteral("Console on the network"))
        << "the consoles' entries stay where they were";
    EXPECT_EQ(entries[r.demos + 1], QStringLiteral("Add a machine by address"));
    EXPECT_EQ(entries.back(), QStringLiteral("Heart-rate strap (demo)"));

    r.picker.pick(r.demos + 2);
    EXPECT_TRUE(r.picker.isOpen()) << "a console can still be picked beside the strap";
    EXPECT_EQ(r.app.heart.chosen()->id, "demo");
    // The earlier list is a snapshot, so it is fetched again to see the mark and the added last
    // entry.
    entries = r.picker.entries();
    ASSERT_EQ(entries.size(), r.demos + 4);
    EXPECT_EQ(entries[r.demos + 2], QStringLiteral("Heart-rate strap (demo) (in use)"));
    EXPECT_EQ(entries.back(), QStringLiteral("No strap: the console's heart rate"));

    // This is the "No strap" entry, which is listed only while a strap is chosen; picking it
    // brings the list back to its first length.
    r.picker.pick(r.demos + 3);
    EXPECT_FALSE(r.app.heart.chosen());
    EXPECT_EQ(r.picker.entries().size(), r.demos + 3);
    EXPECT_FALSE(r.app.db.getStrap(r.app.db.getCurrentUser()->id)) << "forgotten for the profile";
}

}  // namespace
