#pragma once
// The platform as Qt reports it: device model, screen size in pixels, locale; the status bar and
// the idle timer as the window can switch them.

#include <QSize>
#include <string>

#include "engine/Platform.h"

class QScreen;

bool runsOnPhone();

#if defined(Q_OS_IOS)
// UIDevice's model (platform/ios/DeviceModel.mm): "iPhone", "iPad" or "iPod touch", never the OS name.
std::string iosDeviceModel();
#endif

// The desktop window: the content area at the largest whole scale that fills at most 80 % of the screen.
QSize desktopWindowSize(const QScreen* screen, double contentW, double contentH);

// "Desktop" on desktop systems, the device kind on iOS, the product name on Android; the pixels of
// the screen on phones, of the window on desktops. ui: "desktop" or "phone" for this run; empty:
// this system's.
engine::PlatformInfo platformInfo(const QScreen* screen, const std::string& environment,
                                  const std::string& ui = {});

class ShellPlatform final : public engine::Platform {
  public:
    explicit ShellPlatform(engine::PlatformInfo info) : info_(std::move(info)) {}
    const engine::PlatformInfo& info() const override { return info_; }
    void hideStatusBar() override { statusBarHidden = true; }
    void setIdleTimer(bool enabled) override { idleTimer = enabled; }

    // Applied by the window (full screen on phones; the screen saver is the system's business on
    // desktops, and the phone manifests keep the screen on).
    bool statusBarHidden = false;
    bool idleTimer = true;

  private:
    engine::PlatformInfo info_;
};
