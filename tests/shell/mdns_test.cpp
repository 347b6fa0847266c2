// The network transport's mDNS record: its TXT as apps read it, its publication through a real
// Avahi daemon, found again with avahi-browse, and the picker finding it with MdnsBrowser until it
// is withdrawn. Where none runs and the tests run as root (CI on a fresh system), a test starts a
// bus and a daemon of its own for the while (one test at a time, across processes); otherwise it is
// skipped with the reason.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <iostream>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "DevicePicker.h"
#include "DirConServer.h"
#include "LinkRig.h"
#include "MdnsBrowser.h"
#include "MdnsPublisher.h"
#include "console/DemoBridge.h"

namespace {

TEST(Mdns, TheRecordOfTheNetworkTransport) {
    const ftms::Advertisement ad{"Trelvo bike", ftms::machineType::IndoorBike, {0x1826, 0x1818, 0x180D}, "TB-0001"};
    const auto r = dirconRecord(ad, 36866);
    EXPECT_EQ(r.type, "_wahoo-fitness-tnp._tcp");
    EXPECT_EQ(r.port, 36866);
    ASSERT_EQ(r.txt.size(), 3u);
    EXPECT_EQ(r.txt[0], (std::pair<std::string, std::string>{"serial-number", "TB-0001"}));
    EXPECT_EQ(r.txt[1].first, "mac-address");
    EXPECT_EQ(r.txt[1].second.size(), 17u) << "six bytes as XX-XX-XX-XX-XX-XX";
    EXPECT_EQ(r.txt[1].second.substr(0, 2), "02") << "a locally administered address";
    EXPECT_EQ(dirconRecord(ad, 1).txt[1], r.txt[1]) << "the same on every start";
    EXPECT_EQ(r.txt[2], (std::pair<std::string, std::string>{"ble-service-uuids", "0x1826,0x1818,0x180D"}));
}

QString program(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name),
                                          {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin"});
}

// Whether an Avahi daemon answers on the bus the environment names.
bool avahiRuns() {
    const QString avahi = program("avahi-daemon");
    if (avahi.isEmpty()) return false;
    QProcess check;
    check.start(avahi, {"--check"});
    return check.waitForFinished(5000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

// A message bus and an Avahi daemon of the test's own, in a temporary folder: no system file is
// changed but the daemon's pid file, which it removes itself. Both are stopped by their ids.
class OwnResponder {
  public:
    // Tests run in parallel processes would each see the other's daemon, on a bus of the other's.
    OwnResponder() : lock_(::open("/tmp/trelvo-mdns-test.lock", O_CREAT | O_RDWR, 0666)) {
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    }
    // Empty when a responder is there (the system's, or ours now); otherwise why there is none.
    std::string start() {
        if (avahiRuns()) return {};
        if (::geteuid() != 0) return "no Avahi daemon runs, and only root may start one";
        const QString bus = program("dbus-daemon"), avahi = program("avahi-daemon");
        if (bus.isEmpty() || avahi.isEmpty()) return "dbus-daemon or avahi-daemon is not installed";
        if (!dir_.isValid()) return "no temporary folder";
        const QString socket = dir_.filePath(QStringLiteral("bus"));
        const QString busConf = dir_.filePath(QStringLiteral("bus.conf")), avahiConf = dir_.filePath(QStringLiteral("avahi.conf"));
        if (!write(busConf, QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                           "<busconfig><type>system</type><listen>unix:path=%1</listen>"
                                           "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                                           "<allow own=\"*\"/><allow send_type=\"*\"/><allow receive_type=\"*\"/></policy>"
                                           "</busconfig>\n").arg(socket)) ||
            !write(avahiConf, QStringLiteral("[server]\nuse-ipv6=no\n[wide-area]\nenable-wide-area=no\n"
                                             "[publish]\npublish-workstation=no\npublish-hinfo=no\n")))
            return "cannot write the daemons' configuration";
        bus_.start(bus, {"--config-file=" + busConf, "--nofork"});
        if (!bus_.waitForStarted(5000) || !QTest::qWaitFor([&] { return QFile::exists(socket); }, 5000))
            return "the message bus did not start: " + bus_.readAllStandardError().toStdString();
        oldBus_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());
        busSet_ = true;
        madeRunDir_ = !QDir(QStringLiteral("/run/avahi-daemon")).exists();
        avahi_.setProcessChannelMode(QProcess::MergedChannels);
        avahi_.start(avahi, {"-f", avahiConf, "--no-drop-root", "--no-chroot", "--no-rlimits"});
        if (!avahi_.waitForStarted(5000) ||
            !QTest::qWaitFor([&] { return avahi_.state() != QProcess::Running || avahiRuns(); }, 10000) ||
            avahi_.state() != QProcess::Running)
            return "avahi-daemon did not start: " + avahi_.readAll().toStdString();
        std::cout << "started a message bus (" << bus_.processId() << ") and avahi-daemon (" << avahi_.processId()
                  << ") for this test\n";
        return {};
    }
    ~OwnResponder() {
        for (QProcess* p : {&avahi_, &bus_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();  // SIGTERM to this process id: the daemon leaves as it should
            if (!p->waitForFinished(5000)) p->kill();
        }
        if (busSet_) {
            if (oldBus_.isNull()) {
                qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
            } else {
                qputenv("DBUS_SYSTEM_BUS_ADDRESS", oldBus_);
            }
        }
        if (madeRunDir_) QDir().rmdir(QStringLiteral("/run/avahi-daemon"));  // only when left empty
        if (lock_ >= 0) ::close(lock_);
    }

  private:
    static bool write(const QString& file, const QString& text) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }
    QTemporaryDir dir_;
    QProcess bus_, avahi_;
    QByteArray oldBus_;
    bool busSet_ = false, madeRunDir_ = false;
    int lock_ = -1;
};

TEST(Mdns, PublishedThroughTheSystemsResponder) {
    // Before the first use of the bus: the client library reads its address once.
    OwnResponder own;
    if (const std::string why = own.start(); !why.empty()) GTEST_SKIP() << "no mDNS responder here: " << why;
    MdnsPublisher publisher;
    std::string published, problem;
    bool done = false;
    publisher.onResult = [&](const std::string& name, const std::string& why) {
        published = name, problem = why, done = true;
    };
    const ftms::Advertisement ad{"Trelvo test " + std::to_string(QCoreApplication::applicationPid()),
                                 ftms::machineType::Treadmill, {0x1826}, ""};
    std::string why;
    if (!publisher.publish(dirconRecord(ad, 36866), &why)) GTEST_SKIP() << "no mDNS responder here: " << why;
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << "Avahi never said";
    ASSERT_FALSE(published.empty()) << problem;

    const QString browse = QStandardPaths::findExecutable(QStringLiteral("avahi-browse"));
    if (browse.isEmpty()) GTEST_SKIP() << "published as " << published << "; avahi-browse is not installed to look";
    QProcess p;
    p.start(browse, {"-rtp", "_wahoo-fitness-tnp._tcp"});
    ASSERT_TRUE(p.waitForFinished(15000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // avahi-browse -p writes a name's spaces as \032.
    EXPECT_TRUE(out.contains(QString::fromStdString(published).replace(' ', QStringLiteral("\\032"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\"ble-service-uuids=0x1826\""))) << out.toStdString();
}

// The console program's demo smart bike on 127.0.0.1, announced as the bridge announces itself.
TEST(Mdns, APublishedMachineIsAPickerRowUntilItIsWithdrawn) {
    OwnResponder own;
    if (const std::string why = own.start(); !why.empty()) GTEST_SKIP() << "no mDNS responder here: " << why;
    QProcess machine;
    machine.start(QStringLiteral(TRELVO_BINARY_DIR "/trelvo-console"), {"--standard", "bike", "--dircon", "0"});
    quint16 port = 0;
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += machine.readAllStandardOutput();
            const auto m = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                               .match(QString::fromUtf8(said));
            if (m.hasMatch()) port = quint16(m.captured(1).toUInt());
            return port != 0 || machine.state() == QProcess::NotRunning;
        },
        15000));
    ASSERT_NE(port, 0) << said.toStdString();
    const std::string name = "Trelvo found " + std::to_string(QCoreApplication::applicationPid());
    MdnsPublisher publisher;
    std::string why;
    if (!publisher.publish(dirconRecord({name, ftms::machineType::IndoorBike, {0x1826, 0x1818}, "TF-1"}, port), &why))
        GTEST_SKIP() << "no mDNS responder here: " << why;

    LinkRig r;
    MdnsBrowser browser;
    std::vector<std::string> told;
    DevicePicker picker{{r.loop, r.links, defaultBleServices(), [] { return true; }, {}, {}, {}, {}, {}, &browser,
                         [&told](const std::string& line) { told.push_back(line); }}};
    const auto row = [&]() -> QString {
        for (const QString& e : picker.entries())
            if (e.startsWith(QString::fromStdString(name + "  "))) return e;
        return {};
    };
    picker.show();
    ASSERT_TRUE(browser.browsing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row().isEmpty(); }, 10000)) << picker.entries().join('\n').toStdString();
    EXPECT_TRUE(row().endsWith(QStringLiteral(":%1").arg(port))) << row().toStdString();
    ASSERT_EQ(picker.networkMachines().size(), 1u);
    EXPECT_EQ(picker.networkMachines()[0].address.host, "127.0.0.1") << "a service of this host, by loopback";
    EXPECT_TRUE(told.empty()) << told.front();

    picker.pick(int(picker.entries().indexOf(row())));
    EXPECT_FALSE(picker.isOpen());
    EXPECT_FALSE(browser.browsing()) << "looked for only while the picker is open";
    // The app's clock kept near real time while the machine answers over the socket.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            r.loop.advance(10);
            return r.app.state.isConnected;
        },
        15000))
        << "the pick connects the machine over the network transport";

    picker.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row().isEmpty(); }, 10000)) << "found again on the next look";
    publisher.withdraw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return row().isEmpty(); }, 10000)) << "gone with its record";
    picker.close();
    r.links.closeCurrent();
    machine.kill();  // the process this test started, by its id
    machine.waitForFinished(3000);
}

TEST(Mdns, WithoutAResponderThePickerSaysSoOnceInTheLog) {
    // A bus with no daemon on it: the client library cannot reach a responder.
    QTemporaryDir dir;
    const QByteArray old = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.filePath(QStringLiteral("none"))).toUtf8());
    LinkRig r;
    MdnsBrowser browser;
    std::vector<std::string> told;
    DevicePicker picker{{r.loop, r.links, defaultBleServices(), [] { return true; }, {}, {}, {}, {}, {}, &browser,
                         [&told](const std::string& line) { told.push_back(line); }}};
    for (int i = 0; i < 3; ++i) {
        picker.show();
        QTest::qWait(50);
        EXPECT_FALSE(browser.browsing());
        EXPECT_EQ(picker.entries().size(), int(sim::demoNames().size()) + 2) << "the picker as before";
        picker.close();
    }
    if (old.isNull()) {
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", old);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("no network machines"), std::string::npos) << told[0];
}

}  // namespace
