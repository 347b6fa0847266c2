// The configuration file, the console choice on the command line and the rotating log file.

#include "Settings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "LogFile.h"
#include "Options.h"

namespace {

// Checks how the shell gets its setup from a JSON file and from the command line, and how its log
// reaches disk. The settings tests load from a temporary folder, either empty or holding text
// written by this helper, and look at the resulting values and at the problem text. The option
// tests parse strings without touching files. The log tests poll the disk with a time limit,
// because a written line may arrive there later. A failed open here ends the helper alone, and the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(ShellSettings, DefaultsAreWrittenOnFirstStartAndReadBack) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so loading has to create it as well as the file.
    const QString file = dir.filePath("sub/trelvo.json");
    const ShellSettings first = loadSettings(file);
    EXPECT_TRUE(first.problem.isEmpty());
    ASSERT_TRUE(QFile::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(o.value("site").toString().toStdString(), AppConfig{}.site);
    EXPECT_TRUE(o.contains("mapKey"));
    EXPECT_EQ(o.value("bleServices").toArray().size(), 3);
    EXPECT_EQ(o.value("bleServices").toArray().at(0).toObject().value("service").toString(), "FFF0");

    // This load reads what the first one wrote, so it proves that the written defaults parse back,
    // short and full UUIDs alike.
    const ShellSettings again = loadSettings(file);
    EXPECT_TRUE(again.problem.isEmpty());
    ASSERT_EQ(again.bleServices.size(), 3u);
    // The cast picks the 16-bit constructor, which expands the short number to a full Bluetooth
    // UUID, so it can equal one parsed from four hex digits.
    EXPECT_EQ(again.bleServices[1].service, QBluetoothUuid(quint16(0xFFE0)));
    EXPECT_EQ(again.bleServices[2].notify,
              QBluetoothUuid(QStringLiteral("6E400003-B5A3-F393-E0A9-E50E24DCCA9E")));
}

TEST(ShellSettings, TheFileOverridesAndBadFilesAreReported) {
    struct Case {
        const char* what;
        QByteArray text;
        std::string site;  // what site ends up as
        std::size_t services;
        QBluetoothUuid firstService;
        bool problem;
    };
    const QBluetoothUuid fff0(quint16(0xFFF0));
    // A valid service list replaces the three defaults instead of adding to them, giving a count
    // of 1. A list with no usable entry falls back to the defaults without a problem text, while
    // text that is not JSON or a site that is a number keeps the defaults and does report one.
    const Case cases[] = {
        {"site without its slash", R"({"site": "https://cloud.test/app"})", "https://cloud.test/app/", 3,
         fff0, false},
        {"own service", R"({"bleServices": [{"service": "FFB0", "write": "FFB2", "notify": "FFB1"}]})",
         AppConfig{}.site, 1, QBluetoothUuid(quint16(0xFFB0)), false},
        {"bad service entries keep the defaults", R"({"bleServices": [{"service": "nope"}]})",
         AppConfig{}.site, 3, fff0, false},
        {"not JSON", "site = x", AppConfig{}.site, 3, fff0, true},
        {"site of the wrong type", R"({"site": 5})", AppConfig{}.site, 3, fff0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath("trelvo.json");
        writeFile(file, c.text);
        const ShellSettings s = loadSettings(file);
        EXPECT_EQ(s.app.site, c.site);
        // Stops here on a wrong count, so that the next line cannot index an empty list.
        ASSERT_EQ(s.bleServices.size(), c.services);
        EXPECT_EQ(s.bleServices[0].service, c.firstService);
        EXPECT_EQ(!s.problem.isEmpty(), c.problem) << s.problem.toStdString();
    }
}

TEST(ShellOptions, ConsoleChoices) {
    // The defaults let a rejected row give just its text and false; the remaining fields are not
    // compared for it.
    struct Case {
        const char* text;
        bool ok;
        ConsoleChoice::Kind kind = ConsoleChoice::Demo;
        int demo = 0;
        const char* host = "";
        quint16 port = 0;
    };
    // The sim prefix gives the same result as demo, and "unknown" is a demo with its own index,
    // unlike "rower", which is refused. A TCP choice needs a host and a port from 1 to 65535. The
    // 70000 row guards against narrowing before the range check: cut to 16 bits it would become
    // 4464 and look valid.
    const Case cases[] = {
        {"demo:treadmill", true, ConsoleChoice::Demo, 0},
        {"demo:bike", true, ConsoleChoice::Demo, 1},
        {"demo:elliptical", true, ConsoleChoice::Demo, 2},
        {"demo:unknown", true, ConsoleChoice::Demo, 3},
        {"sim:bike", true, ConsoleChoice::Demo, 1},
        {"tcp:127.0.0.1:7000", true, ConsoleChoice::Tcp, 0, "127.0.0.1", 7000},
        {"tcp:localhost:65535", true, ConsoleChoice::Tcp, 0, "localhost", 65535},
        {"demo:rower", false},
        {"tcp:127.0.0.1", false},
        {"tcp:127.0.0.1:0", false},
        {"tcp:127.0.0.1:70000", false},
        {"tcp::7000", false},
        {"bluetooth:xx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = parseConsole(QString::fromLatin1(c.text));
        ASSERT_EQ(got.has_value(), c.ok);
        if (!got) continue;
        EXPECT_EQ(got->kind, c.kind);
        // Compares just the fields that belong to the chosen kind.
        if (c.kind == ConsoleChoice::Demo) {
            EXPECT_EQ(got->demoIndex, c.demo);
        }
        if (c.kind == ConsoleChoice::Tcp) {
            EXPECT_EQ(got->host, QString::fromLatin1(c.host));
            EXPECT_EQ(got->port, c.port);
        }
    }
}

TEST(ShellOptions, TheCommandLine) {
    QString why;
    const auto o =
        parseOptions({"trelvo", "--data", "/d", "--script", "s.txt", "--screenshot", "x.png"}, &why);
    ASSERT_TRUE(o) << why.toStdString();
    EXPECT_EQ(o->dataDir, "/d");
    EXPECT_EQ(o->script, "s.txt");
    EXPECT_EQ(o->screenshot, "x.png");
    // The successful parse above needs no reason; a refused one has to fill it in.
    EXPECT_FALSE(parseOptions({"trelvo", "--frobnicate"}, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(parseOptions({"trelvo", "--data"}, &why)) << "a value is missing";
    const auto phone = parseOptions({"trelvo", "--platform-ui", "phone", "--share-outbox", "/o"}, &why);
    ASSERT_TRUE(phone) << why.toStdString();
    EXPECT_EQ(phone->platformUi, "phone");
    EXPECT_EQ(phone->shareOutbox, "/o");
    EXPECT_FALSE(parseOptions({"trelvo", "--platform-ui", "watch"}, &why));
    EXPECT_EQ(why, "--platform-ui takes desktop or phone");
}

TEST(ShellLogFile, RotatesAtItsSizeAndKeepsThreeFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("trelvo.log");
    // Each line takes at least 85 bytes: 23 for the time, 60 for the x's, a digit and the newline.
    // Twenty of them come to 1700 or more, far beyond three files of about 200 bytes, so the
    // oldest must be dropped. The three files are the current one, .1 and .2.
    LogFile log(path, 200, 3, 50);
    const std::string line(60, 'x');
    for (int i = 0; i < 20; ++i) log.write(line + std::to_string(i));
    EXPECT_TRUE(QFile::exists(path + ".1"));
    EXPECT_TRUE(QFile::exists(path + ".2"));
    EXPECT_FALSE(QFile::exists(path + ".3"));
    // A missing file reads as empty, which lets the polling below run even when a rotation has
    // just moved the current file away.
    auto read = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The newest line reaches the current file soon after, or, right after a rotation, is at the end
    // of .1.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return read(path).contains("x19") || read(path + ".1").endsWith("x19\n"); }, 2000));
    // The extra 100 leaves room for one line that carries a file past its limit of 200.
    for (const QString& f : {path, path + ".1", path + ".2"}) EXPECT_LT(QFileInfo(f).size(), 200 + 100);
    // Each line starts with the local time.
    const QByteArray text = read(path).isEmpty() ? read(path + ".1") : read(path);
    const QByteArray last = text.split('\n').first();
    // The first 23 characters hold a stamp such as 2024-01-31T12:34:56.789. It has no zone suffix,
    // so Qt reads it as local time.
    const QDateTime stamped = QDateTime::fromString(QString::fromUtf8(last.left(23)), Qt::ISODateWithMs);
    ASSERT_TRUE(stamped.isValid()) << last.toStdString();
    EXPECT_LT(std::abs(stamped.secsTo(QDateTime::currentDateTime())), 60) << last.toStdString();
}

TEST(ShellLogFile, LinesReachTheFileSoonAndAtTheEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath("trelvo.log");
    // Builds a new QFileInfo for each call because one object may cache the size; a file that does
    // not exist yet counts as 0.
    auto size = [&] { return QFileInfo(path).size(); };
    QDateTime before, after;
    {
        // The limit of 1048576 bytes keeps rotation out of this test. The block ends the log's
        // life before the file is read back, so the second line must be there by then.
        LogFile log(path, 1 << 20, 3, 100);
        // Taken on both sides of the write, so the stamp has to be the moment of the call and not
        // that of the later flush.
        before = QDateTime::currentDateTime();
        log.write("first");
        after = QDateTime::currentDateTime();
        EXPECT_TRUE(QTest::qWaitFor([&] { return size() > 0; }, 2000)) << "flushed after a moment";
        const qint64 one = size();
        log.write("second");
        EXPECT_EQ(size(), one) << "not at once";
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.endsWith(" second\n")) << "the last lines are written when the log closes";
    // The local time to the millisecond.
    const QDateTime stamped = QDateTime::fromString(QString::fromUtf8(text.left(23)), Qt::ISODateWithMs);
    EXPECT_TRUE(stamped >= before && stamped <= after)
        << text.left(23).toStdString() << " not within " << before.toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace
