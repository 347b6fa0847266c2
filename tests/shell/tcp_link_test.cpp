// The TCP transport against the console simulator's server on 127.0.0.1: the whole handshake for
// each device type, and a closed socket reported once.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "App.h"
#include "ConsoleLinks.h"
#include "QtLoop.h"
#include "TcpLink.h"

namespace {

// trelvo-console on a free port of the loopback interface; ended with the test.
class ConsoleServer {
  public:
    // Port 0 lets the system pick a free port, which is then read from the program's output. If
    // the start fails or no port is announced, port() stays 0, and the tests assert on that before
    // they connect.
    explicit ConsoleServer(const QString& device) {
        process_.setProgram(QStringLiteral(TRELVO_BINARY_DIR "/trelvo-console"));
        process_.setArguments({"--device", device, "--port", "0"});
        process_.start();
        if (!process_.waitForStarted(5000)) return;
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        // Collected over all reads, because the announcement may arrive in pieces and one read
        // alone might not match.
        QByteArray out;
        (void)QTest::qWaitFor(
            [&] {
                out += process_.readAllStandardOutput();
                const auto m = listening.match(QString::fromUtf8(out));
                if (m.hasMatch()) port_ = quint16(m.captured(1).toUInt());
                // An early exit of the process ends the wait too, so a failed start does not cost
                // the full five seconds.
                return port_ != 0 || process_.state() == QProcess::NotRunning;
            },
            5000);
    }
    // Asks first and kills only if the process has not ended within three seconds. After stop()
    // there is no process left, and these calls do nothing.
    ~ConsoleServer() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(1000);
    }
    quint16 port() const { return port_; }
    void stop() {
        process_.terminate();
        process_.waitForFinished(3000);
    }

  private:
    QProcess process_;
    quint16 port_ = 0;
};

// The app is declared last because its environment is built from the members above; it is also
// destroyed first, while they still exist.
struct RealApp {
    QtLoop loop;
    engine::SystemClock clock;
    engine::Log log;
    engine::RecordingPlatform platform;
    ConsoleLinks links;
    App app{AppEnv{loop, clock, log, platform, links, "", {}}};
};

TEST(TcpConsole, TheWholeHandshakeForEachDeviceType) {
    struct Case {
        const char* device;
        const char* key;
        bool identified;
    };
    // Keys are compared exactly, so "DEV_Unknow" has to be spelled as the app spells it. An
    // unknown device is expected to finish the status query like the others.
    const Case cases[] = {{"treadmill", "DEV_Treadmill", true},
                          {"bike", "DEV_Bike", true},
                          {"elliptical", "DEV_Elliptical", true},
                          {"unknown", "DEV_Unknow", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        ConsoleServer server(c.device);
        ASSERT_NE(server.port(), 0) << "the console simulator did not start";
        RealApp r;
        r.app.start();
        r.links.use(std::make_unique<TcpLink>(r.loop, QStringLiteral("127.0.0.1"), server.port()));
        // Waiting this way keeps Qt's event loop running, which the socket needs to make progress.
        // The result is only expected, not asserted, so the checks below still show which part is
        // missing.
        const bool done = QTest::qWaitFor(
            [&] { return r.app.state.device == c.key && r.app.state.isEndDeviceStatusQuery == c.identified; },
            10000);
        EXPECT_TRUE(done);
        EXPECT_TRUE(r.app.state.isConnected);
        EXPECT_EQ(r.app.state.device, c.key);
        EXPECT_EQ(r.app.state.isEndDeviceStatusQuery, c.identified);
        EXPECT_TRUE(r.log.contains("speak:0400000000")) << "the first frame went over the socket";
    }
}

TEST(TcpConsole, AClosedSocketOrARefusedConnectIsReportedOnce) {
    RealApp r;
    int lost = 0;
    r.links.setIsDisConnectingRef([&] { ++lost; });
    {
        ConsoleServer server("treadmill");
        ASSERT_NE(server.port(), 0);
        const quint16 port = server.port();
        r.links.use(std::make_unique<TcpLink>(r.loop, QStringLiteral("127.0.0.1"), port));
        // The link must be up before the server stops, or the test would count a failed connect
        // instead of a closed socket.
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.links.up(); }, 5000));
        server.stop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return lost > 0; }, 5000));
        // Keeps events flowing a little longer, so that a second report of the same loss would
        // show up in the count.
        QTest::qWait(200);
        EXPECT_EQ(lost, 1);
        // Nobody listens there any more.
        r.links.use(std::make_unique<TcpLink>(r.loop, QStringLiteral("127.0.0.1"), port));
    }
    // The refused connect takes the count from 1 to 2, and the further wait checks that it stays
    // there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost == 2; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(lost, 2);
}

}  // namespace
