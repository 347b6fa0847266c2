#include "ShellPlatform.h"

#include <QLocale>
#include <QScreen>
#include <QSysInfo>

engine::PlatformInfo platformInfo(const QScreen* screen, const std::string& environment) {
    engine::PlatformInfo info;
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    info.model = QSysInfo::prettyProductName().toStdString();
#else
    info.model = "Desktop";
#endif
    if (screen) {
        const QSize px = screen->size() * screen->devicePixelRatio();
        info.pixelWidth = px.width();
        info.pixelHeight = px.height();
    }
    info.locale = QLocale::system().name().toStdString();
    if (!environment.empty()) info.environment = environment;
    return info;
}
