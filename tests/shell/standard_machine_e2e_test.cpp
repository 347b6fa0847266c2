// A standard machine over the network transport on 127.0.0.1, on real time: the console program
// serving a demo smart bike, and Trelvo against Trelvo (one runner bridges its demo treadmill, a
// second drives that as a standard machine). A quick start runs through and is stored.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// The quick start a user runs from the menu: start, a set-point, pause, back, and the stored rows.
constexpr const char* kQuickStart =
    "wait 3000\ntap quick\nwait 1000\ntap quick\nwait 1500\ntap startBtn\nwait 6000\ntap background\n"
    "slide %1 %2\nwait 12000\ntap pauseBtn\nwait 3000\ntap backBtn\nwait 3000\nhistory\n";

struct Row {
    int time = 0;
    double distance = -1;
};

std::optional<Row> storedRow(const QString& out, const QString& program) {
    const QRegularExpression re(program + QStringLiteral(" time=(\\d+) distance=([0-9.]+)"));
    const auto m = re.match(out);
    if (!m.hasMatch()) return std::nullopt;
    return Row{m.captured(1).toInt(), m.captured(2).toDouble()};
}

// Starts a program with its input and waits for the port it prints as "<prefix>127.0.0.1:PORT".
quint16 startListening(QProcess& p, const QString& program, const QStringList& args, const QByteArray& input,
                       const QString& prefix, QByteArray& out) {
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(5000)) return 0;
    // The runner reads its whole script before its loop runs.
    p.write(input);
    p.closeWriteChannel();
    quint16 port = 0;
    const QRegularExpression listening(QRegularExpression::escape(prefix) +
                                       QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    (void)QTest::qWaitFor(
        [&] {
            out += p.readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(out));
            if (m.hasMatch()) port = quint16(m.captured(1).toUInt());
            return port != 0 || p.state() == QProcess::NotRunning;
        },
        15000);
    return port;
}

QString runDriver(quint16 port, const QString& slider, double value) {
    QProcess driver;
    driver.setProgram(QStringLiteral(TRELVO_BINARY_DIR "/trelvo-headless"));
    driver.setArguments({"--console", QStringLiteral("dircon:127.0.0.1:%1").arg(port)});
    driver.start();
    if (!driver.waitForStarted(5000)) return {};
    driver.write(QString::fromLatin1(kQuickStart).arg(slider).arg(value).toUtf8());
    driver.closeWriteChannel();
    (void)QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 60000);
    return QString::fromUtf8(driver.readAllStandardOutput());
}

TEST(StandardMachineNetwork, TheConsoleProgramServesASmartBike) {
    QProcess machine;
    QByteArray machineOut;
    const quint16 port = startListening(machine, QStringLiteral(TRELVO_BINARY_DIR "/trelvo-console"),
                                        {"--standard", "bike", "--dircon", "0"}, {},
                                        QStringLiteral("listening on "), machineOut);
    ASSERT_NE(port, 0) << machineOut.toStdString();
    const QString out = runDriver(port, QStringLiteral("SLIDER_INCLINE"), 5);
    const auto row = storedRow(out, QStringLiteral("quick"));
    ASSERT_TRUE(row) << out.toStdString();
    EXPECT_GE(row->time, 15);
    EXPECT_LE(row->time, 20);
    EXPECT_GT(row->distance, 0.05) << "a bike at 70 rpm covers about 100 m in 15 s";
    machine.kill();
    machine.waitForFinished(3000);
}

TEST(StandardMachineNetwork, TrelvoAgainstTrelvo) {
    // The bridging runner keeps its workout paused once the driver has gone; its user ends it.
    QProcess bridging;
    QByteArray bridgingOut;
    const quint16 port =
        startListening(bridging, QStringLiteral(TRELVO_BINARY_DIR "/trelvo-headless"),
                       {"--console", "sim:treadmill", "--time", "real", "--bridge", "dircon:0"},
                       "wait 38000\npress alert 1\nwait 500\ntap backBtn\nwait 3000\nhistory\n",
                       QStringLiteral("bridge: listening on "), bridgingOut);
    ASSERT_NE(port, 0) << bridgingOut.toStdString();

    const QString driven = runDriver(port, QStringLiteral("SLIDER_SPEED"), 6);
    const auto quick = storedRow(driven, QStringLiteral("quick"));
    ASSERT_TRUE(quick) << driven.toStdString();

    (void)QTest::qWaitFor([&] { return bridging.state() == QProcess::NotRunning; }, 30000);
    bridgingOut += bridging.readAllStandardOutput();
    const QString served = QString::fromUtf8(bridgingOut);
    const auto bridged = storedRow(served, QStringLiteral("bridge"));
    ASSERT_TRUE(bridged) << served.toStdString();
    EXPECT_GE(quick->time, 15);
    EXPECT_NEAR(quick->time, bridged->time, 1) << "one workout, timed on both sides";
    EXPECT_GT(bridged->distance, 0);
    EXPECT_NEAR(quick->distance, bridged->distance, 0.011);
}

}  // namespace
