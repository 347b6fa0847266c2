#include "AppRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <fstream>
#include <iostream>

#include "App.h"
#include "DevicePicker.h"
#include "FirstFrame.h"
#include "Script.h"
#include "ShellView.h"

namespace {

// Real time passes while the window keeps drawing and the console keeps answering.
void waitReal(std::int64_t ms) {
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits up to five seconds for the window's next frame.
bool nextFrame(ShellView& view) {
    QEventLoop loop;
    bool swapped = false;
    // With loop as the context, the lambda runs on this thread even when the frame is swapped on
    // the render thread, and the connection ends with the locals it refers to.
    QObject::connect(
        view.window(), &QQuickWindow::frameSwapped, &loop,
        [&] {
            swapped = true;
            loop.quit();
        },
        Qt::SingleShotConnection);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return swapped;
}

// Before a memory reading: what the app's own loop does between a user's taps. Items let go with
// deleteLater() are deleted once the handler that let them go returns, and a script's commands all
// run in one handler. The QML engine's garbage is taken when its collector decides (a saw-tooth of
// some 300 kB on the workout screen): read at a random point of that cycle, the heap would show
// where the cycle stands, not what the app keeps.
void settle(ShellView& view) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QQmlEngine* engine = qmlEngine(view.content())) engine->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // what the collector let go
}

bool saveShot(ShellView& view, const QString& file) {
    const QImage shot = view.grab();
    if (shot.isNull() || !shot.save(file, "PNG")) {
        std::cerr << "trelvo: cannot save the screenshot " << file.toStdString() << "\n";
        return false;
    }
    return true;
}

}  // namespace

void quitAfterFirstFrameWhenAsked(ShellView& view) {
    if (!qEnvironmentVariableIsSet("TRELVO_QUIT_AFTER_FIRST_FRAME")) return;
    QObject::connect(
        view.window(), &QQuickWindow::frameSwapped, qGuiApp,
        [] {
            reportFirstFrame();
            QTimer::singleShot(0, qGuiApp, &QCoreApplication::quit);
        },
        Qt::SingleShotConnection);
}

void scheduleJob(App& app, ShellView& view, DevicePicker& picker, engine::MemoryRenderer* mirror,
                 ScriptJob job) {
    if (job.script.isEmpty() && job.screenshot.isEmpty()) return;
    QTimer::singleShot(job.script.isEmpty() ? 1000 : 0, qGuiApp, [&app, &view, &picker, mirror, job] {
        int code = 0;
        if (!job.script.isEmpty()) {
            std::ifstream in(job.script.toStdString());
            if (!in) {
                std::cerr << "trelvo: cannot read script " << job.script.toStdString() << "\n";
                QCoreApplication::exit(2);
                return;
            }
            ScriptRunner::Driver driver{
                .wait = waitReal,
                .pick =
                    [&picker](int index) {
                        if (index < 1 || index > int(picker.entries().size())) return false;
                        picker.pick(index - 1);
                        return true;
                    },
                .deviceList =
                    [&picker] {
                        std::vector<std::string> names;
                        for (const QString& e : picker.entries()) names.push_back(e.toStdString());
                        return names;
                    },
                .pickRoute = job.pickRoute,
                // A relative name goes beside the final screenshot.
                .screenshot =
                    [&view, job](const std::string& file) {
                        const QString name = QString::fromStdString(file);
                        const QDir dir = QFileInfo(job.screenshot).absoluteDir();
                        return saveShot(view, QDir::isAbsolutePath(name) || job.screenshot.isEmpty()
                                                  ? name
                                                  : dir.filePath(name));
                    },
                .strap = job.strap,
                .nextFrame = [&view] { return nextFrame(view); },
                .settle = [&view] { settle(view); },
            };
            ScriptRunner runner(app, mirror, driver, std::cout);
            code = runner.run(in) ? 0 : 1;
            waitReal(50);  // the last changes on screen before the picture
        }
        if (!job.screenshot.isEmpty() && !saveShot(view, job.screenshot)) code = 2;
        QCoreApplication::exit(code);
    });
}
