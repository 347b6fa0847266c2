// The app itself, run as a user would under the offscreen platform: it starts on the menu, saves a
// screenshot that shows something, and runs scripts against the live window.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace {

// The code stays -1 and both texts stay empty when the run did not finish, so a hang fails a
// test's exit code check.
struct AppRun {
    int code = -1;
    QString out, err;
};

AppRun runApp(const QTemporaryDir& dir, QStringList args, const QString& asanOptions = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_QUICK_CONTROLS_STYLE", "Basic");
    if (!asanOptions.isEmpty()) env.insert("ASAN_OPTIONS", asanOptions);
    p.setProcessEnvironment(env);
    args << "--data" << dir.filePath("data") << "--config" << dir.filePath("trelvo.json");
    p.start(QStringLiteral(TRELVO_BINARY_DIR "/shell/trelvo"), args);
    AppRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A script file in the run's folder; its name.
QString writeScript(const QTemporaryDir& dir, const char* text) {
    QFile script(dir.filePath("run.script"));
    if (!script.open(QIODevice::WriteOnly)) return {};
    script.write(text);
    return script.fileName();
}

// Samples every second pixel both ways, so the result is a lower bound: a 512 by 320 image gives
// 256 times 160 samples.
int colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
    return int(seen.size());
}

TEST(ShellApp, TheScreenshotShowsTheMenu) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shot = dir.filePath("shot.png");
    const AppRun r = runApp(dir, {"--screenshot", shot});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QImage image(shot);
    ASSERT_FALSE(image.isNull()) << "no PNG was saved";
    EXPECT_GE(image.width(), 512);
    // A blank or single-colour window has a handful of colours; pictures and text have hundreds.
    EXPECT_GT(colours(image), 50);
    EXPECT_TRUE(QFile::exists(dir.filePath("data/data.db"))) << "the database lives in the data folder";
    EXPECT_TRUE(QFile::exists(dir.filePath("data/trelvo.log")));
    EXPECT_TRUE(QFile::exists(dir.filePath("trelvo.json"))) << "the configuration is written on first start";
}

TEST(ShellApp, AScriptDrivesTheRealWindowAndADemoConsoleConnects) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = writeScript(dir, "wait 3000\nlog\ndump\nkey down back\nbogus\n");
    ASSERT_FALSE(script.isEmpty());
    const QString shot = dir.filePath("after.png");
    const AppRun r = runApp(dir, {"--console", "demo:bike", "--script", script, "--screenshot", shot});
    EXPECT_EQ(r.code, 1) << "a failed command makes the run fail";
    EXPECT_TRUE(r.out.contains("speak:0400000000")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Image")) << "dump prints the tree";
    EXPECT_TRUE(r.out.contains("unknown command 'bogus'"));
    EXPECT_FALSE(QImage(shot).isNull());
}

// Under the sanitizers the tests run the app with leak checks off (Qt keeps some memory for the
// life of the process); this run checks them, so what the window leaves at exit is seen.
TEST(ShellApp, AScriptRunEndsWithoutALeak) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = writeScript(dir, "wait 2500\ntap mbtnConnect\nwait 800\n");
    ASSERT_FALSE(script.isEmpty());
    const AppRun r = runApp(
        dir, {"--console", "demo:treadmill", "--script", script, "--screenshot", dir.filePath("end.png")},
        "detect_leaks=1");
    EXPECT_FALSE(r.err.contains("LeakSanitizer")) << r.err.right(4000).toStdString();
    EXPECT_EQ(r.code, 0) << r.err.right(2000).toStdString();
}

// Run as a phone, the app's exports are the share sheet's: the history's buttons say so.
TEST(ShellApp, AsAPhoneTheHistorySharesItsExports) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = writeScript(dir, "wait 2500\ntap history\nwait 900\ntap history\nwait 1500\ndump\n");
    ASSERT_FALSE(script.isEmpty());
    for (const char* ui : {"desktop", "phone"}) {
        SCOPED_TRACE(ui);
        const AppRun r = runApp(dir, {"--platform-ui", ui, "--script", script});
        EXPECT_EQ(r.code, 0) << r.err.right(2000).toStdString();
        const bool phone = QLatin1String(ui) == QLatin1String("phone");
        EXPECT_EQ(r.out.contains("Share FIT"), phone) << r.out.right(3000).toStdString();
        EXPECT_EQ(r.out.contains("Export FIT"), !phone);
    }
}

TEST(ShellApp, ABadCommandLineIsRefused) {
    const char* const bad[][2] = {
        {"--console", "serial:1"}, {"--console", "tcp:host"}, {"--console", "demo:rower"}};
    for (const auto& args : bad) {
        SCOPED_TRACE(args[1]);
        QTemporaryDir dir;
        const AppRun r = runApp(dir, {args[0], args[1]});
        // Code 2 tells a refused command line from a script that ran and failed, which gives 1.
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains("--console")) << r.err.toStdString();
    }
}

}  // namespace
