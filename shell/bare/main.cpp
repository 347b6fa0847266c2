// The yardstick for the start-up benchmark: an empty Qt Quick window from the same Qt; like the app,
// it quits after its first frame when TRELVO_QUIT_AFTER_FIRST_FRAME is set.
//   trelvo_bare_window [WIDTHxHEIGHT]   the app's window size, so both draw as many pixels

#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>

#include "../FirstFrame.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setColor(Qt::black);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/bare/Bare.qml")));
    QSize size(1024, 640);
    if (argc > 1) {
        const QStringList wh = QString::fromLocal8Bit(argv[1]).split('x');
        if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
            size = QSize(wh[0].toInt(), wh[1].toInt());
    }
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
