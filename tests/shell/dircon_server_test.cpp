// The Direct Connect server on 127.0.0.1 with a client of our own: connect, discover, subscribe,
// take control, set targets and read the data notifications that follow; a second client is
// refused control; a dropped connection loses it; the app serves it as its settings chose.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <QTcpServer>

#include "App.h"
#include "BridgeTransports.h"
#include "DirConServer.h"
#include "QtLoop.h"
#include "bridge/BridgeChoice.h"
#include "console/DemoBridge.h"
#include "engine/Clock.h"
#include "ftms/Characteristics.h"
#include "ftms/MachineData.h"

namespace {

using namespace ftms;

// A Direct Connect client: one request at a time, notifications kept apart.
class Client {
  public:
    // TCP keeps no message borders, so one read may hold part of a message or several. The reader
    // collects the bytes and is emptied after each read. Notifications can arrive between a
    // request and its reply, so they go into their own list and ask() sees only replies.
    // Connecting merely begins here; connected() waits for it.
    explicit Client(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            const QByteArray b = socket_.readAll();
            reader_.feed(reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size()));
            while (auto m = reader_.next()) {
                if (m->type == static_cast<std::uint8_t>(dircon::Type::Notification)) {
                    notes.push_back(*m);
                } else {
                    replies_.push_back(*m);
                }
            }
        });
    }
    // This works even with the server on the same thread, since the system completes the TCP
    // handshake for a listening socket before the server's own code accepts it.
    bool connected() { return socket_.waitForConnected(5000); }

    // Sends one request and waits up to 5 s for its reply. A timeout, or a reply whose sequence
    // number or type differs, gives nullopt. The reply's code is left to the caller, so a refused
    // request still returns a message.
    std::optional<dircon::Message> ask(dircon::Type type, const Bytes& data) {
        // The counter is raised before use, so the first request carries 1; being one byte, it
        // goes from 255 back to 0.
        const dircon::Message m{static_cast<std::uint8_t>(type), ++seq_, 0, data};
        const Bytes b = dircon::encode(m);
        socket_.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
        // qWaitFor keeps processing events while it waits, which lets a server on this same thread
        // read the request and answer it.
        if (!QTest::qWaitFor([&] { return !replies_.empty(); }, 5000)) return std::nullopt;
        auto r = replies_.front();
        replies_.erase(replies_.begin());
        if (r.seq != m.seq || r.type != m.type) return std::nullopt;
        return r;
    }
    // The next notification of this characteristic, value only.
    std::optional<Bytes> note(std::uint16_t characteristic) {
        std::optional<Bytes> found;
        (void)QTest::qWaitFor(
            [&] {
                // Notifications that came earlier are searched too, oldest first, and those of
                // other characteristics stay for later calls. The erase invalidates the iterator,
                // so the search has to return right after it.
                for (auto it = notes.begin(); it != notes.end(); ++it) {
                    const auto uv = dircon::parseUuidValue(it->data);
                    if (uv && uv->uuid == characteristic) {
                        found = uv->value;
                        notes.erase(it);
                        return true;
                    }
                }
                return false;
            },
            5000);
        return found;
    }
    // A control point write is answered twice: first the reply to the write, then an indication
    // with the result, which is returned as hex. In "800001", 80 marks a response, 00 repeats the
    // operation and 01 means success. The client must have subscribed to the control point before,
    // or this ends in "no indication". The text passed in must be valid hex, as the parsed value
    // is used unchecked.
    std::string writeCp(std::string_view hex) {
        const auto r = ask(dircon::Type::Write, dircon::uuidValueData(uuid::controlPoint, *parseHex(hex)));
        if (!r || r->code != 0) return "write refused";
        const auto ind = note(uuid::controlPoint);
        return ind ? hexText(*ind) : "no indication";
    }
    void close() { socket_.disconnectFromHost(); }

    std::vector<dircon::Message> notes;

  private:
    QTcpSocket socket_;
    dircon::Reader reader_;
    std::vector<dircon::Message> replies_;
    std::uint8_t seq_ = 0;
};

// A treadmill behind the server: targets go into its record, the test sends its data.
struct Machine {
    // Port 0 lets the system choose a free one, so clients ask server.port() after start().
    DirConServer server{QHostAddress::LocalHost, 0};
    MachineData data;
    std::vector<std::pair<CentralId, LostReason>> lost;
    // Joins the control rules to the server through three callbacks: an accepted target is written
    // into data, a lost controller is noted in lost, and outgoing values go through server.send().
    // Since targets land in data, the next tick() reports them back to the subscribers.
    ControlServer control{target::Speed | target::Inclination,
                          {[this](CentralId, const Request& r) {
                               if (r.op == Op::TargetSpeed) data.set(Field::InstSpeed, *number(r));
                               if (r.op == Op::TargetInclination) data.set(Field::Incline, *number(r));
                               return ControlServer::Outcome{};
                           },
                           [this](CentralId c, LostReason why) { lost.emplace_back(c, why); },
                           [this](CentralId to, std::uint16_t ch, const Bytes& v) { server.send(to, ch, v); }}};
    std::vector<ServiceDef> services{
        {uuid::fitnessMachine,
         {{uuid::feature, dircon::prop::Read},
          {uuid::treadmillData, dircon::prop::Notify},
          {uuid::controlPoint, dircon::prop::Write | dircon::prop::Indicate},
          {uuid::machineStatus, dircon::prop::Notify}}}};

    Machine() {
        // The opposite direction: the server hands its connection events to control. Passing on
        // the disconnect is what frees control when the client holding it goes away.
        server.setHandlers({{},
                            [this](CentralId c) { control.disconnected(c); },
                            [](CentralId, std::uint16_t ch) -> std::optional<Bytes> {
                                if (ch != uuid::feature) return std::nullopt;
                                return encodeFeatures({feature::Inclination, target::Speed | target::Inclination});
                            },
                            [this](CentralId c, std::uint16_t, const Bytes& v) { return control.write(c, v); },
                            [this](CentralId c, std::uint16_t ch, bool on) { control.subscribe(c, ch, on); }});
    }
    // Data goes out only when a test calls this. One record may be encoded as several parts, and
    // each part is sent as its own notification.
    void tick() {
        for (CentralId c : control.subscribers(uuid::treadmillData))
            for (const Bytes& part : encodeData(MachineKind::Treadmill, data)) server.send(c, uuid::treadmillData, part);
    }
};

TEST(DirConServer, ConnectDiscoverSubscribeControlRide) {
    Machine m;
    std::string why;
    ASSERT_TRUE(m.server.start(m.services, {}, &why)) << why;
    ASSERT_NE(m.server.port(), 0);

    Client app(m.server.port());
    ASSERT_TRUE(app.connected());
    const auto services = app.ask(dircon::Type::DiscoverServices, {});
    ASSERT_TRUE(services);
    EXPECT_EQ(dircon::parseServices(services->data), std::vector<std::uint16_t>{uuid::fitnessMachine});
    const auto chars = app.ask(dircon::Type::DiscoverCharacteristics, dircon::uuidBytes(uuid::fitnessMachine));
    ASSERT_TRUE(chars);
    EXPECT_EQ(dircon::parseCharacteristics(chars->data)->characteristics.size(), 4u);
    const auto feat = app.ask(dircon::Type::Read, dircon::uuidBytes(uuid::feature));
    ASSERT_TRUE(feat);
    EXPECT_EQ(decodeFeatures(dircon::parseUuidValue(feat->data)->value)->targets, target::Speed | target::Inclination);

    for (auto ch : {uuid::controlPoint, uuid::machineStatus, uuid::treadmillData})
        ASSERT_EQ(app.ask(dircon::Type::EnableNotifications, dircon::enableData(ch, true))->code, 0) << uuidText(ch);
    // Operation 03 sets the inclination, its value low byte first in tenths of a percent: 2D 00 is
    // 45, or 4.5 %. Result 05 means control not permitted, because this client has not yet sent 00
    // to request control.
    EXPECT_EQ(app.writeCp("032D00"), "800305") << "control first";
    EXPECT_EQ(app.writeCp("00"), "800001");
    // Operation 02 sets the speed in hundredths of a km/h: 52 03 is 0x0352, or 850, so 8.5 km/h.
    EXPECT_EQ(app.writeCp("025203"), "800201");
    // The machine status repeats the value bytes behind its own code: 05 for a changed target
    // speed, and 06 below for a changed inclination.
    EXPECT_EQ(hexText(*app.note(uuid::machineStatus)), "055203");
    EXPECT_EQ(app.writeCp("032D00"), "800301");
    EXPECT_EQ(hexText(*app.note(uuid::machineStatus)), "062D00");

    m.data.set(Field::ElapsedTime, 5);
    m.tick();
    const auto data = app.note(uuid::treadmillData);
    ASSERT_TRUE(data);
    const auto ride = decodeData(MachineKind::Treadmill, *data);
    ASSERT_TRUE(ride);
    // These are the targets written above, back after passing through the control callback, the
    // record and the encoded notification.
    EXPECT_DOUBLE_EQ(*ride->get(Field::InstSpeed), 8.5);
    EXPECT_DOUBLE_EQ(*ride->get(Field::Incline), 4.5);

    // A second app may watch but not steer; when the first goes, control is free.
    Client other(m.server.port());
    ASSERT_TRUE(other.connected());
    ASSERT_EQ(other.ask(dircon::Type::EnableNotifications, dircon::enableData(uuid::controlPoint, true))->code, 0);
    EXPECT_EQ(other.writeCp("00"), "800005");
    app.close();
    // The disconnect reaches the server through the event loop, so the test waits until one
    // connection remains before it looks at lost and lets the other client ask for control.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.server.connections() == 1; }, 5000));
    ASSERT_EQ(m.lost.size(), 1u);
    EXPECT_EQ(m.lost[0].second, LostReason::Disconnected);
    EXPECT_EQ(other.writeCp("00"), "800001");
}

TEST(DirConServer, AStreamOfAnotherVersionIsClosed) {
    Machine m;
    ASSERT_TRUE(m.server.start(m.services, {}, nullptr));
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, m.server.port());
    ASSERT_TRUE(raw.waitForConnected(5000));
    // The first byte is the protocol version, 2 here instead of 1. The six bytes form a complete
    // header with a zero length, so the server is not left waiting for more data.
    raw.write(QByteArray::fromHex("020100000000"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return raw.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

TEST(DirConServer, APortInUseIsReported) {
    Machine a;
    ASSERT_TRUE(a.server.start(a.services, {}, nullptr));
    DirConServer b(QHostAddress::LocalHost, a.server.port());
    std::string why;
    // Machine a still listens on this port, so the second server cannot bind it; start() must
    // return false and give a reason.
    EXPECT_FALSE(b.start(a.services, {}, &why));
    EXPECT_FALSE(why.empty());
}

// trelvo-headless --bridge on real time, against its demo treadmill: a training app connects, finds
// the treadmill, takes control and sets a speed the console then runs at.
TEST(DirConServer, TheRunnerServesItsConsole) {
    QProcess runner;
    runner.setProgram(QStringLiteral(TRELVO_BINARY_DIR "/trelvo-headless"));
    // With port 0 the system picks the port, so the test has to read it from the runner's output.
    runner.setArguments({"--console", "sim:treadmill", "--time", "real", "--bridge", "dircon:0"});
    runner.start();
    ASSERT_TRUE(runner.waitForStarted(5000));
    runner.write("wait 30000\n");
    runner.closeWriteChannel();
    quint16 port = 0;
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("bridge: listening on 127\\.0\\.0\\.1:(\\d+)"));
    (void)QTest::qWaitFor(
        [&] {
            out += runner.readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(out));
            if (m.hasMatch()) port = quint16(m.captured(1).toUInt());
            // A runner that quits early ends the wait too; port is then still 0 and the assertion
            // prints what the runner said, without sitting out the 15 s.
            return port != 0 || runner.state() == QProcess::NotRunning;
        },
        15000);
    ASSERT_NE(port, 0) << out.toStdString() << runner.readAllStandardError().toStdString();

    Client app(port);
    ASSERT_TRUE(app.connected());
    const auto chars = app.ask(dircon::Type::DiscoverCharacteristics, dircon::uuidBytes(uuid::fitnessMachine));
    ASSERT_TRUE(chars);
    const auto list = dircon::parseCharacteristics(chars->data);
    ASSERT_TRUE(list);
    EXPECT_TRUE(std::any_of(list->characteristics.begin(), list->characteristics.end(),
                            [](const auto& c) { return c.uuid == uuid::treadmillData; }))
        << "the demo console is a treadmill";
    for (auto ch : {uuid::controlPoint, uuid::treadmillData})
        ASSERT_EQ(app.ask(dircon::Type::EnableNotifications, dircon::enableData(ch, true))->code, 0);
    EXPECT_EQ(app.writeCp("00"), "800001");
    EXPECT_EQ(app.writeCp("07"), "800701");
    EXPECT_EQ(app.writeCp("025203"), "800201") << "the quick start opened by the start is there to take it";
    std::optional<double> speed;
    (void)QTest::qWaitFor(
        [&] {
            // Takes the data notifications one by one until one shows more than 8 km/h, so
            // readings from before the belt has reached its target do not fail the test.
            if (const auto v = app.note(uuid::treadmillData))
                if (const auto d = decodeData(MachineKind::Treadmill, *v)) speed = d->get(Field::InstSpeed);
            return speed && *speed > 8;
        },
        15000);
    EXPECT_NEAR(speed.value_or(0), 8.5, 0.05) << "the console runs at the speed the app set";
    runner.kill();
    // Waits for the killed process to end, so that the QProcess is not destroyed while it still
    // runs.
    runner.waitForFinished(3000);
}

}  // namespace

namespace {

// A free port on 127.0.0.1 just now (the settings keep ports from 1024 on, so not 0).
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    // The probe closes when it goes out of scope, after its port has been read, which leaves the
    // port free for the bridge to bind.
    return probe.serverPort();
}

}  // namespace

// The app's own bridge, as the settings turn it on: the host makes the network transport on
// 127.0.0.1 at the chosen port once the demo treadmill is identified, and a training app rides it.
TEST(DirConServer, TheAppServesWhatItsSettingsChose) {
    QtLoop loop;
    engine::SystemClock clock;
    engine::Log log;
    engine::RecordingPlatform platform;
    sim::DemoBridge console(loop, sim::ConsoleConfig::treadmill());
    App app(AppEnv{loop, clock, log, platform, console, "", {}});
    app.start();
    bridge::BridgeChoice choice;
    choice.enabled = true;
    choice.port = freePort();
    ASSERT_NE(choice.port, 0);
    choice.topSpeedKmh = 6;
    // Saved before the host is made, so the host starts with the bridge turned on and its first
    // status is about the absent console.
    bridge::saveBridgeChoice(app.db, choice);
    bridge::BridgeHost host(app, bridgeTransports(QHostAddress::LocalHost, {}), true);
    EXPECT_EQ(host.status(), std::string(bridge::status::kNoConsole)) << "nothing to present yet";
    console.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.bridge() && host.bridge()->running(); }, 10000))
        << host.status();
    EXPECT_EQ(host.status(), std::string(bridge::status::kServing));

    Client trainingApp(choice.port);
    ASSERT_TRUE(trainingApp.connected()) << "the chosen port on 127.0.0.1";
    ASSERT_TRUE(trainingApp.ask(dircon::Type::DiscoverServices, {}));
    ASSERT_EQ(trainingApp.ask(dircon::Type::EnableNotifications, dircon::enableData(uuid::controlPoint, true))->code, 0);
    EXPECT_EQ(trainingApp.writeCp("00"), "800001");
    EXPECT_EQ(trainingApp.writeCp("07"), "800701");
    // The start command makes the app build its play screen. The test waits for that and for the
    // flag before it sends a speed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.play.built() && app.state.isCanLoopAskBT; }, 15000));
    // E8 03 is 0x03E8, or 1000, so 10 km/h. The request is answered with success even though the
    // cap lowers it, so the result is checked at the console's set point, which must be 6.
    EXPECT_EQ(trainingApp.writeCp("02E803"), "800201") << "10 km/h asked";
    EXPECT_TRUE(QTest::qWaitFor([&] { return console.console().speedSetPoint() == 6.0; }, 5000))
        << "the settings' cap holds it at 6: " << console.console().speedSetPoint();

    choice.enabled = false;
    bridge::saveBridgeChoice(app.db, choice);
    // The hook runs after the new choice is saved. The transport has to be gone as soon as the
    // call returns, as no events are processed before the next check.
    callHook(app.hooks.bridgeChoiceChanged);
    EXPECT_EQ(host.transport(), nullptr);
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, choice.port);
    // A refused connection and one that gets no answer within a second both count as closed.
    EXPECT_FALSE(late.waitForConnected(1000)) << "turned off, the port is closed";
    app.applicationEvent("exit");
}
