/*
 * Gathers what the core is told about the device: model, pixel size, locale and interface kind.
 * The window size is worked out here too, and platformInfo uses it on desktops so that the
 * reported pixels match the window.
 */
#include "ShellPlatform.h"

#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <algorithm>
#include <cmath>

#include "config.h"

bool runsOnPhone() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

QSize desktopWindowSize(const QScreen* screen, double contentW, double contentH) {
    const QSize room = screen ? screen->availableSize() : QSize(1280, 800);
    // For 480 x 320 content on a 1920 x 1080 area the ratios are 3.2 and 2.7, so the scale is 2
    // and the window 960 x 640. The scale never drops below 1, even if the window then passes 80
    // %.
    const double fit =
        std::max(1.0, std::floor(std::min(room.width() * 0.8 / contentW, room.height() * 0.8 / contentH)));
    return QSize(int(contentW * fit), int(contentH * fit));
}

engine::PlatformInfo platformInfo(const QScreen* screen, const std::string& environment,
                                  const std::string& ui) {
    engine::PlatformInfo info;
#if defined(Q_OS_IOS)
    info.model = iosDeviceModel();
#elif defined(Q_OS_ANDROID)
    info.model = QSysInfo::prettyProductName().toStdString();
#else
    info.model = "Desktop";
#endif
    if (screen) {
        // On a desktop the app lives in a window, so its pixels, not the screen's, pick the pictures.
        QSize px = screen->size();
        if (!runsOnPhone()) {
            const DisplayConfig d = chooseDisplay(info.model, px.width(), px.height());
            px = desktopWindowSize(screen, d.width, d.height);
        }
        // Qt's sizes are device-independent; the ratio turns them into real pixels.
        px *= screen->devicePixelRatio();
        info.pixelWidth = px.width();
        info.pixelHeight = px.height();
    }
    info.locale = QLocale::system().name().toStdString();
    if (!environment.empty()) info.environment = environment;
    info.ui = !ui.empty() ? ui : runsOnPhone() ? "phone" : "desktop";
    return info;
}
