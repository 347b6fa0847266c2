// The yardstick for the start-up benchmark: an empty Qt Quick window from the same Qt; like the app,
// it quits after its first frame when TRELVO_QUIT_AFTER_FIRST_FRAME is set.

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
    view.resize(1024, 640);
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
