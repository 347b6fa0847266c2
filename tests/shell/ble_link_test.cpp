// The Bluetooth LE link over a scripted peer: which service it takes, what it subscribes to, how
// notifications become frames and frames become writes, and that every end is reported once.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BleConsoleLink.h"
#include "LinkRig.h"
#include "console/Console.h"
#include "engine/FrameSplitter.h"

namespace {

using Events = std::vector<std::string>;
using Props = QLowEnergyCharacteristic::PropertyTypes;
using P = QLowEnergyCharacteristic::PropertyType;

// Goes through the same bleUuid that ServiceUuidTexts checks, so the texts used in the other tests
// are only as good as that one.
QBluetoothUuid uuid(const char* text) {
    return bleUuid(QString::fromLatin1(text));
}

// "FFF0" for a 16-bit UUID, the full text otherwise.
std::string uuidText(const QBluetoothUuid& u) {
    // toUInt16 sets this to true only if the UUID fits the 16-bit form; its return value means
    // nothing otherwise.
    bool shortForm = false;
    const quint16 v = u.toUInt16(&shortForm);
    // Padded with zeros to four digits, so 0x2A would read "002A". The recorded calls are compared
    // as text, so the form must not vary.
    if (shortForm) return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper().toStdString();
    return u.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// Turns "A181AA0100" into its five raw bytes. The size is passed along because frames contain zero
// bytes, at which a plain C string would end.
QByteArray bytesOf(const std::string& hexFrame) {
    const std::string b = engine::frameToBytes(hexFrame);
    return QByteArray(b.data(), qsizetype(b.size()));
}

struct OfferedService {
    QBluetoothUuid uuid;
    std::vector<GattCharacteristic> characteristics;
    bool usable = true;          // false: the stack cannot make a service object of it
    bool reportsDetails = true;  // false: its details never arrive
};

// The fake keeps its own copy and counts refusedConnects down there, so a table's peer is
// unchanged by the run that uses it.
struct Peer {
    std::vector<OfferedService> services;
    int refusedConnects = 0;  // this many connects fail before one succeeds
};

const Props kWriteBoth = Props(P::Write) | P::WriteNoResponse;
const Props kNotify = Props(P::Notify);

// A peer offering each service of the default list it is given, with the usual properties.
OfferedService serial(const char* service) {
    // Builds the service from the same list the link is given, so the two agree on the
    // characteristics. Where one characteristic serves both directions, as FFE1 does for FFE0, a
    // single entry carries all the properties; otherwise there are two, and only the notify one
    // has a CCCD.
    for (const auto& c : defaultBleServices()) {
        if (c.service != uuid(service)) continue;
        if (c.write == c.notify) return {c.service, {{c.write, kWriteBoth | P::Notify, true}}};
        return {c.service, {{c.write, kWriteBoth, false}, {c.notify, kNotify, true}}};
    }
    // A service outside the list, such as 180D, is offered without characteristics.
    return {uuid(service), {}};
}

// Answers each request later, as a real stack does: on its own queue, or on a loop when given one.
// It answers whatever it was asked, also after a disconnect, so that the link's own guards are
// what is tested.
class FakeGattClient final : public GattClient {
  public:
    // Without a loop, answers wait in queue_ until settle() is called, which lets a test stop
    // between two steps. With a loop they run as that loop advances, and settle() finds nothing to
    // do.
    explicit FakeGattClient(Peer peer, engine::Loop* loop = nullptr) : peer_(std::move(peer)), loop_(loop) {}

    void setEvents(GattEvents events) override { events_ = std::move(events); }
    void connectToDevice() override {
        calls.push_back("connect");
        // Each refused attempt uses up one count: with 1, the first open fails and the second
        // connects.
        if (peer_.refusedConnects > 0) {
            --peer_.refusedConnects;
            return later([this] { fire(events_.failed); });
        }
        later([this] { fire(events_.connected); });
    }
    void discoverServices() override {
        calls.push_back("services");
        // Shares the answer with servicesFoundAgain(), which records no call itself; so calls
        // lists only what the link asked for, not what the peer sent unasked.
        servicesFoundAgain();
    }
    // There are three outcomes: false at once for a service that is unusable or not offered, true
    // with the details to follow, or true with nothing to follow, which leaves the link waiting.
    bool discoverDetails(const QBluetoothUuid& service) override {
        calls.push_back("details " + uuidText(service));
        for (const auto& s : peer_.services) {
            if (s.uuid != service) continue;
            if (!s.usable) return false;
            if (!s.reportsDetails) return true;
            later([this, found = s.characteristics] {
                if (events_.detailsFound) events_.detailsFound(found);
            });
            return true;
        }
        return false;
    }
    void enableNotifications(const QBluetoothUuid& characteristic) override {
        // Recorded only: notify() delivers whether or not this was called, so the subscription has
        // to be checked through calls.
        calls.push_back("cccd " + uuidText(characteristic));
    }
    void write(const QBluetoothUuid& characteristic, const QByteArray& value, GattWrite mode) override {
        // Turned back into hex from the bytes actually written, so tests compare what would go
        // over the air and not the text handed to speakString.
        const std::string hex =
            engine::bytesToFrame(std::string_view(value.constData(), std::size_t(value.size())));
        calls.push_back("write " + uuidText(characteristic) + " " + hex +
                        (mode == GattWrite::WithoutResponse ? " without" : " with"));
        // Called within the write itself, not queued; a simulator set here sees the frame before
        // write() returns.
        if (onWrite) onWrite(hex);
    }
    // Raises no event and leaves queued answers in place, so they still reach the link after it
    // has hung up.
    void disconnectFromDevice() override { calls.push_back("disconnect"); }
    void read(const QBluetoothUuid& characteristic) override { calls.push_back("read " + uuidText(characteristic)); }
    QString peerName() const override { return QStringLiteral("Fake Console"); }

    // What the peer does of its own accord.
    void notify(const QBluetoothUuid& characteristic, const QByteArray& value) {
        // The handler is looked up when the answer runs, not when it is queued, so the event goes
        // to whatever setEvents installed last.
        later([this, characteristic, value] {
            if (events_.notified) events_.notified(characteristic, value);
        });
    }
    void fail() {
        later([this] { fire(events_.failed); });
    }
    void connectedAgain() {
        later([this] { fire(events_.connected); });
    }
    void servicesFoundAgain() {
        QList<QBluetoothUuid> offered;
        for (const auto& s : peer_.services) offered << s.uuid;
        later([this, offered] {
            if (events_.servicesFound) events_.servicesFound(offered);
        });
    }
    void detailsAgain(std::vector<GattCharacteristic> found) {
        later([this, found] {
            if (events_.detailsFound) events_.detailsFound(found);
        });
    }

    // Delivers every answer due, including those that answers lead to.
    void settle() {
        // Each answer is taken off the queue before it runs, because running it may add others at
        // the back. Answers are therefore delivered in the order they were queued, and the loop
        // ends once none leads to another.
        while (!queue_.empty()) {
            auto next = std::move(queue_.front());
            queue_.pop_front();
            next();
        }
    }

    std::vector<std::string> calls;
    std::function<void(const std::string& hexFrame)> onWrite;

  private:
    static void fire(const std::function<void()>& fn) {
        if (fn) fn();
    }
    void later(std::function<void()> fn) {
        if (!loop_) return queue_.push_back(std::move(fn));
        // The loop may still hold this call after the link, and the client with it, is destroyed.
        // The weak pointer then no longer locks, and fn, which captured this, is not run.
        loop_->after(0, [alive = std::weak_ptr<bool>(alive_), fn = std::move(fn)] {
            if (alive.lock()) fn();
        });
    }

    Peer peer_;
    engine::Loop* loop_;
    GattEvents events_;
    std::deque<std::function<void()>> queue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A link over a fake peer, with the bridge's callbacks recorded straight from the link: nothing in
// between that could hide a second disconnecting.
struct Rig {
    explicit Rig(Peer peer, std::vector<BleServiceChoice> list = defaultBleServices()) {
        auto owned = std::make_unique<FakeGattClient>(std::move(peer));
        // Taken before ownership moves into the link; the pointer is good only for as long as the
        // link keeps its client.
        fake = owned.get();
        link = std::make_unique<BleConsoleLink>(std::move(owned), std::move(list));
        link->setReadStringRef([this](const std::string& f) { events.push_back("frame " + f); });
        link->setIsConnectingRef([this] { events.push_back("connecting"); });
        link->setIsDisConnectingRef([this] { events.push_back("disconnecting"); });
    }
    // Runs the link as far as this peer lets it get: up, failed, or waiting for details that never
    // arrive.
    void openAndSettle() {
        link->open();
        fake->settle();
    }
    // Matches the whole text of a call, so a characteristic has to be named along with it, as in
    // "cccd FFF1".
    int count(const std::string& call) const {
        return int(std::count(fake->calls.begin(), fake->calls.end(), call));
    }
    // Read straight from the calls: a write is recorded the moment the link makes it, so no
    // settle() is needed after speakString.
    Events writes() const {
        Events out;
        for (const auto& c : fake->calls)
            if (c.rfind("write ", 0) == 0) out.push_back(c);
        return out;
    }

    FakeGattClient* fake = nullptr;
    std::unique_ptr<BleConsoleLink> link;
    Events events;
};

TEST(BleLink, ServiceUuidTexts) {
    struct Case {
        const char* text;
        QBluetoothUuid want;
    };
    // Letter case, leading zeros up to eight digits and braces make no difference; a text that is
    // no UUID gives the null UUID.
    const Case cases[] = {
        {"FFF0", QBluetoothUuid(quint16(0xFFF0))},
        {"fff0", QBluetoothUuid(quint16(0xFFF0))},
        {"0000FFE0", QBluetoothUuid(quint16(0xFFE0))},
        {"6E400001-B5A3-F393-E0A9-E50E24DCCA9E",
         QBluetoothUuid(QStringLiteral("6E400001-B5A3-F393-E0A9-E50E24DCCA9E"))},
        {"{6E400001-B5A3-F393-E0A9-E50E24DCCA9E}",
         QBluetoothUuid(QStringLiteral("6E400001-B5A3-F393-E0A9-E50E24DCCA9E"))},
        {"serial", QBluetoothUuid()},
        {"", QBluetoothUuid()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both sides go through uuidText so that a mismatch prints as readable text.
        EXPECT_EQ(uuidText(bleUuid(QString::fromLatin1(c.text))), uuidText(c.want));
    }
}

TEST(BleLink, TakesTheFirstServiceOfTheListThatTheDeviceOffers) {
    const char* uart = "6E400001-B5A3-F393-E0A9-E50E24DCCA9E";
    struct Case {
        const char* what;
        std::vector<OfferedService> offered;
        Events details;     // the services asked for their details, in order
        const char* write;  // where a frame then goes; nullptr: the link fails
    };
    // The device lists this service, but asking for its details returns false. The link must then
    // go on to the next match, which is why that case expects two details calls.
    OfferedService unusableFff0 = serial("FFF0");
    unusableFff0.usable = false;
    // Together the cases pin the order of the default list: FFF0 before FFE0, and FFE0 before the
    // long UUID. The first case offers the last two in reverse, and FFE0 still wins.
    const Case cases[] = {
        {"list order, not the device's", {serial(uart), serial("FFE0")}, {"details FFE0"}, "FFE1"},
        {"first of all three", {serial("FFE0"), serial(uart), serial("FFF0")}, {"details FFF0"}, "FFF2"},
        {"only the last",
         {serial("180D"), serial(uart)},
         {std::string("details ") + uart},
         "6E400002-B5A3-F393-E0A9-E50E24DCCA9E"},
        {"one the stack cannot use is passed over",
         {unusableFff0, serial("FFE0")},
         {"details FFF0", "details FFE0"},
         "FFE1"},
        {"none of the list", {serial("180D"), serial("180A")}, {}, nullptr},
        {"no services at all", {}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(Peer{c.offered});
        r.openAndSettle();
        // Sent in the failing cases too, so that the empty list of writes checked below shows a
        // refusal and not merely that nobody tried.
        r.link->speakString("A181000000");
        Events details;
        for (const auto& call : r.fake->calls)
            if (call.rfind("details ", 0) == 0) details.push_back(call);
        EXPECT_EQ(details, c.details) << "only services the device offers are asked for";
        if (!c.write) {
            EXPECT_EQ(r.events, Events{"disconnecting"});
            EXPECT_EQ(r.count("disconnect"), 1) << "the failed link is torn down";
            EXPECT_TRUE(r.writes().empty());
            continue;
        }
        EXPECT_EQ(r.events, Events{"connecting"});
        EXPECT_EQ(r.writes(), Events{std::string("write ") + c.write + " A181000000 without"});
    }
}

TEST(BleLink, BothCharacteristicsAreNeededAndNotificationsAreSwitchedOnWhereTheyCanBe) {
    const QBluetoothUuid fff0 = uuid("FFF0"), fff1 = uuid("FFF1"), fff2 = uuid("FFF2");
    struct Case {
        const char* what;
        std::vector<GattCharacteristic> characteristics;
        Events want;
        int cccdWrites;
    };
    // A missing characteristic ends the link, but a missing CCCD does not: the link still comes up
    // and just skips the subscription.
    const Case cases[] = {
        {"both, notify with CCCD", {{fff2, kWriteBoth, false}, {fff1, kNotify, true}}, {"connecting"}, 1},
        {"both, notify without CCCD", {{fff2, kWriteBoth, false}, {fff1, kNotify, false}}, {"connecting"}, 0},
        {"no write characteristic", {{fff1, kNotify, true}}, {"disconnecting"}, 0},
        {"no notify characteristic", {{fff2, kWriteBoth, true}}, {"disconnecting"}, 0},
        {"neither", {{uuid("2A37"), kNotify, true}}, {"disconnecting"}, 0},
        {"no characteristics", {}, {"disconnecting"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The service is built by hand under FFF0, for which the default list expects writes on
        // FFF2 and notifications on FFF1.
        Rig r(Peer{{{fff0, c.characteristics}}});
        r.openAndSettle();
        EXPECT_EQ(r.events, c.want);
        EXPECT_EQ(r.count("cccd FFF1"), c.cccdWrites);
        EXPECT_EQ(r.count("cccd FFF2"), 0) << "only the notify characteristic is subscribed";
        // The expected count follows from the outcome: a link that fails here must also hang up,
        // and one that came up must not.
        EXPECT_EQ(r.count("disconnect"), c.want == Events{"disconnecting"} ? 1 : 0);
    }
}

TEST(BleLink, EachNotificationCarriesWholeFrames) {
    struct Case {
        QByteArray value;
        Events want;
    };
    // A frame is five bytes. Ten bytes give two frames in order, seven give one and the last two
    // yield nothing, and four or none give no frame. The last case holds byte values that text
    // handling could damage, among them zero and those above 0x7F.
    const Case cases[] = {
        {bytesOf("A181AA0100"), {"frame A181AA0100"}},
        {bytesOf("A1AA050F00") + bytesOf("04AA112D00"), {"frame A1AA050F00", "frame 04AA112D00"}},
        {bytesOf("E6AA000000") + QByteArray("\x01\x02", 2), {"frame E6AA000000"}},
        {QByteArray("\xA1\x81\xAA\x01", 4), {}},
        {QByteArray(), {}},
        {QByteArray("\x00\xFF\x7F\x80\x0A", 5), {"frame 00FF7F800A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toHex().toStdString());
        Rig r(Peer{{serial("FFF0")}});
        r.openAndSettle();
        ASSERT_EQ(r.events, Events{"connecting"});
        // Drops the "connecting" already checked, leaving only the frames to compare.
        r.events.clear();
        r.fake->notify(uuid("FFF1"), c.value);
        r.fake->settle();
        EXPECT_EQ(r.events, c.want);
    }
}

TEST(BleLink, OnlyTheNotifyCharacteristicOfAnUpLinkDeliversFrames) {
    Rig r(Peer{{serial("FFF0")}});
    r.link->open();
    // Lands in the middle of the setup. The connect answer is queued ahead of it and the services
    // answer behind it, so the link is connected but has not yet chosen a characteristic when it
    // arrives.
    r.fake->notify(uuid("FFF1"), bytesOf("A181AA0100"));  // before the link is up
    r.fake->settle();
    // FFF2 is the write characteristic of the same service. The link is up by now, so only the
    // characteristic can be the reason to ignore this.
    r.fake->notify(uuid("FFF2"), bytesOf("A181AA0200"));  // another characteristic
    r.fake->notify(uuid("FFF1"), bytesOf("A181AA0300"));
    r.fake->settle();
    EXPECT_EQ(r.events, (Events{"connecting", "frame A181AA0300"}));
}

TEST(BleLink, FramesAreWrittenInTheModeTheCharacteristicAllows) {
    struct Case {
        const char* what;
        Props properties;
        const char* frame;
        Events want;
    };
    // Where both modes are allowed, the one without response is used. Frames go out as bytes, so
    // lower-case digits come back in upper case. A text that is not exactly ten hex digits is
    // dropped whole: six digits, twelve, a G or nothing at all leave no write behind.
    const Case cases[] = {
        {"write only", Props(P::Write), "A181000000", {"write FFF2 A181000000 with"}},
        {"without response only", Props(P::WriteNoResponse), "A181000000", {"write FFF2 A181000000 without"}},
        {"both", kWriteBoth, "0400000000", {"write FFF2 0400000000 without"}},
        {"lower-case digits", Props(P::Write), "e9aa0a0b0c", {"write FFF2 E9AA0A0B0C with"}},
        {"too short", kWriteBoth, "A18100", {}},
        {"too long", kWriteBoth, "A18100000000", {}},
        {"not hex", kWriteBoth, "A18100000G", {}},
        {"empty", kWriteBoth, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(Peer{{{uuid("FFF0"), {{uuid("FFF2"), c.properties, false}, {uuid("FFF1"), kNotify, true}}}}});
        r.openAndSettle();
        ASSERT_EQ(r.events, Events{"connecting"});
        r.link->speakString(c.frame);
        EXPECT_EQ(r.writes(), c.want);
    }
}

TEST(BleLink, NothingIsWrittenUnlessTheLinkIsUp) {
    // Accepts the request for its details and never answers, which holds the link between
    // connected and up for as long as a test needs.
    OfferedService silent = serial("FFE0");
    silent.reportsDetails = false;
    struct Case {
        const char* what;
        Peer peer;
        std::function<void(Rig&)> before;
    };
    // The second case leaves the connect answer in the queue on purpose. The third has run the
    // queue dry and is still not up, so being connected alone must not let a frame out.
    const Case cases[] = {
        {"never opened", Peer{{serial("FFE0")}}, [](Rig&) {}},
        {"connecting", Peer{{serial("FFE0")}}, [](Rig& r) { r.link->open(); }},
        {"waiting for the service's details", Peer{{silent}}, [](Rig& r) { r.openAndSettle(); }},
        {"closed after up", Peer{{serial("FFE0")}},
         [](Rig& r) {
             r.openAndSettle();
             r.link->close();
         }},
        {"lost after up", Peer{{serial("FFE0")}},
         [](Rig& r) {
             r.openAndSettle();
             // Only queued here; the link learns of the loss in the settle() that follows.
             r.fake->fail();
             r.fake->settle();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.peer);
        c.before(r);
        r.link->speakString("A181000000");
        EXPECT_TRUE(r.writes().empty());
    }
}

TEST(BleLink, EveryWayTheLinkEndsIsReportedOnce) {
    struct Case {
        const char* what;
        Peer peer;
        std::function<void(Rig&)> run;
        Events want;
    };
    const Case cases[] = {
        {"connect refused", Peer{{serial("FFF0")}, 1}, [](Rig& r) { r.openAndSettle(); }, {"disconnecting"}},
        {"errors while discovering",
         Peer{{serial("FFF0")}},
         [](Rig& r) {
             r.link->open();
             // The queue is now connected, failed, failed. Running the first adds the services
             // answer at the end, so the first error strikes during discovery, and both the second
             // error and the found services reach a link that has already ended.
             r.fake->fail();
             r.fake->fail();
             r.fake->settle();
         },
         {"disconnecting"}},
        {"lost after up",
         Peer{{serial("FFF0")}},
         [](Rig& r) {
             r.openAndSettle();
             r.fake->fail();
             r.fake->settle();
         },
         {"connecting", "disconnecting"}},
        {"lost, then an error, then a late notification",
         Peer{{serial("FFF0")}},
         [](Rig& r) {
             r.openAndSettle();
             r.fake->fail();
             r.fake->fail();
             // The notification is queued behind both errors, so it meets a link that is down and
             // must not appear as a frame.
             r.fake->notify(uuid("FFF1"), bytesOf("A181AA0100"));
             r.fake->settle();
         },
         {"connecting", "disconnecting"}},
        {"no usable service, then an error",
         Peer{{serial("180D")}},
         [](Rig& r) {
             // The link has already failed by the end of this call, for want of a service it
             // knows; the error after it must add no second "disconnecting".
             r.openAndSettle();
             r.fake->fail();
             r.fake->settle();
         },
         {"disconnecting"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.peer);
        c.run(r);
        EXPECT_EQ(r.events, c.want);
        // Holds for the refused connect as well: the link hangs up even though it never got
        // through.
        EXPECT_EQ(r.count("disconnect"), 1) << "torn down once, when the end was first seen";
    }
}

TEST(BleLink, CloseIsSilentAndWhatArrivesAfterItDoesNothing) {
    OfferedService silent = serial("FFF0");
    silent.reportsDetails = false;
    struct Case {
        const char* what;
        Peer peer;
        std::function<void(Rig&)> reach;  // how far the link gets before close()
        Events before;
    };
    // Only the last case has reported "connecting" before close(). In none may "disconnecting"
    // follow, since the side that closes the link already knows.
    const Case cases[] = {
        {"while connecting", Peer{{serial("FFF0")}}, [](Rig& r) { r.link->open(); }, {}},
        {"while waiting for the service's details", Peer{{silent}}, [](Rig& r) { r.openAndSettle(); }, {}},
        {"when up", Peer{{serial("FFF0")}}, [](Rig& r) { r.openAndSettle(); }, {"connecting"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.peer);
        c.reach(r);
        r.link->close();
        // A copy that already includes the disconnect made by close(). Comparing the whole log
        // afterwards catches any further request, of whatever kind.
        const auto callsAtClose = r.fake->calls;
        // Whatever a stack might still have in flight, and more.
        r.fake->connectedAgain();
        r.fake->servicesFoundAgain();
        r.fake->detailsAgain(serial("FFF0").characteristics);
        r.fake->notify(uuid("FFF1"), bytesOf("A181AA0100"));
        r.fake->fail();
        // In the case closed while connecting, the real connect answer is still queued too and is
        // delivered here ahead of the made-up ones.
        r.fake->settle();
        r.link->speakString("A181000000");
        // A second close() must not hang up again; the count of one below covers it.
        r.link->close();
        EXPECT_EQ(r.events, c.before);
        EXPECT_EQ(r.fake->calls, callsAtClose) << "the link asked for nothing more after close()";
        EXPECT_EQ(r.count("disconnect"), 1);
    }
}

TEST(BleLink, OpensAgainAfterAFailure) {
    // The single refusal is spent on the first open, so the same link object gets through on the
    // second.
    Rig r(Peer{{serial("FFE0")}, 1});
    r.openAndSettle();
    EXPECT_EQ(r.events, Events{"disconnecting"});
    r.openAndSettle();
    r.link->speakString("0400000000");
    r.fake->notify(uuid("FFE1"), bytesOf("04AA112D00"));
    r.fake->settle();
    EXPECT_EQ(r.events, (Events{"disconnecting", "connecting", "frame 04AA112D00"}));
    // FFE1 both takes the writes and sends the notifications, so the frame out and the frame in
    // above name the same characteristic.
    EXPECT_EQ(r.writes(), Events{"write FFE1 0400000000 without"});
    // One subscription over two opens: the refused attempt never got as far as the
    // characteristics.
    EXPECT_EQ(r.count("cccd FFE1"), 1);
    EXPECT_EQ(r.link->describe(), "BLE Fake Console");
}

TEST(BleLink, TheWholeHandshakeWithTheConsoleSimulatorBehindThePeer) {
    struct Case {
        sim::ConsoleConfig config;
        const char* device;
        bool identified;
    };
    const Case cases[] = {{sim::ConsoleConfig::treadmill(), "DEV_Treadmill", true},
                          {sim::ConsoleConfig::bike(), "DEV_Bike", true},
                          {sim::ConsoleConfig::unknown(), "DEV_Unknow", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        LinkRig rig;
        // Given the rig's loop, the peer answers as virtual time advances, interleaved with the
        // app and the simulator, and nobody has to call settle().
        auto owned = std::make_unique<FakeGattClient>(Peer{{serial("FFF0")}}, &rig.loop);
        FakeGattClient& peer = *owned;
        // The simulator's frames travel as notification bytes, and the link's writes come back as
        // hex frames through onWrite below, so the app and the console talk only through the link
        // under test.
        sim::Console console(rig.loop, c.config,
                             [&peer](std::string frame) { peer.notify(uuid("FFF1"), bytesOf(frame)); });
        peer.onWrite = [&console](const std::string& frame) { console.receive(frame); };
        // Ownership of the peer passes on with the link; the reference taken above is good only
        // while that link exists.
        rig.links.use(std::make_unique<BleConsoleLink>(std::move(owned), defaultBleServices()));
        rig.loop.advance(5000);

        EXPECT_TRUE(rig.app.state.isConnected);
        EXPECT_EQ(rig.app.state.device, c.device);
        // Expected for the unknown console too: the handshake runs to its end there as well, and
        // only the device name differs.
        EXPECT_EQ(rig.app.state.isEndDeviceStatusQuery, c.identified);
        // Must stop the test here, since front() on an empty list is undefined.
        ASSERT_FALSE(console.framesReceived().empty());
        EXPECT_EQ(console.framesReceived().front(), "0400000000") << "the first frame went over the peer";
        // The order matters. The simulator calls the peer by reference, and closing may end the
        // link that owns it, so answers still pending are dropped before the loop runs on. The
        // last advance lets the remaining work run out while the console and the rig still exist.
        rig.links.closeCurrent();
        console.dropPendingAnswers();
        rig.loop.advance(1000);
    }
}

}  // namespace
