// The yardstick for the benchmarks: a Qt Quick window from the same Qt and nothing else. Like the
// app, it quits after its first frame when TRELVO_QUIT_AFTER_FIRST_FRAME is set.
//   trelvo_bare_window [WIDTHxHEIGHT] [--pictures N --picture FILE --lane-left X --lane W --speed V
//                      --texts K --text-ms MS]
// The size is the app's window, so both draw as many pixels; the motion options make it do what
// a workout screen does at the least (see Bare.qml). Without them the window stays empty.

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlPropertyMap>
#include <QQuickView>
#include <QTimer>

#include "../FirstFrame.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlPropertyMap motion;
    motion.insert("pictures", 0);
    motion.insert("picture", QString());
    motion.insert("laneLeft", 50);
    motion.insert("lane", 200);
    motion.insert("speed", 100);
    motion.insert("texts", 0);
    motion.insert("textMs", 0);
    QSize size(1024, 640);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith("--") && i + 1 < args.size()) {
            const QString key = a.mid(2) == "lane-left" ? "laneLeft"
                                : a.mid(2) == "text-ms" ? "textMs"
                                                        : a.mid(2);
            if (key == "picture") {
                motion.insert(key, QUrl::fromLocalFile(args[++i]).toString());
            } else {
                motion.insert(key, args[++i].toDouble());
            }
            continue;
        }
        const QStringList wh = a.split('x');
        if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
            size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    QQuickView view;
    view.setColor(Qt::black);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.rootContext()->setContextProperty("motion", &motion);
    view.setSource(QUrl(QStringLiteral("qrc:/bare/Bare.qml")));
    view.resize(size);
    if (qEnvironmentVariableIsSet("TRELVO_QUIT_AFTER_FIRST_FRAME"))
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, qApp,
            [] {
                reportFirstFrame();
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            },
            Qt::SingleShotConnection);
    view.show();
    return app.exec();
}
