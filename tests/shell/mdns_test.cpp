// The network transport's mDNS record: its TXT as apps read it, and its publication through a real
// Avahi daemon, found again with avahi-browse. Skipped, with the reason, where no daemon runs.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "DirConServer.h"
#include "MdnsPublisher.h"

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

TEST(Mdns, PublishedThroughTheSystemsResponder) {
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
    EXPECT_TRUE(out.contains(QString::fromStdString(published))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\"ble-service-uuids=0x1826\""))) << out.toStdString();
}

}  // namespace
