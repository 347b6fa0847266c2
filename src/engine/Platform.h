#pragma once
// What the platform tells the app about itself, and the few switches it offers.

#include <string>

namespace engine {

struct PlatformInfo {
    std::string model = "Desktop";  // device model text, e.g. "iPhone", "iPad", "Pixel 7"
    int pixelWidth = 1920;          // physical screen size in pixels, either orientation
    int pixelHeight = 1080;
    std::string environment = "device";  // "simulator" for the development simulator
    std::string locale = "en_US";
    // "phone": the platform's ways are a phone's (files leave through the share sheet, a sign-in
    // comes back through an app link); "desktop" otherwise.
    std::string ui = "desktop";
};

class Platform {
  public:
    virtual ~Platform() = default;
    virtual const PlatformInfo& info() const = 0;
    virtual void hideStatusBar() = 0;
    virtual void setIdleTimer(bool enabled) = 0;
};

// A platform that only records the switches (tests, the headless runner).
class RecordingPlatform final : public Platform {
  public:
    explicit RecordingPlatform(PlatformInfo info = {}) : info_(std::move(info)) {}
    const PlatformInfo& info() const override { return info_; }
    void hideStatusBar() override { statusBarHidden = true; }
    void setIdleTimer(bool enabled) override { idleTimer = enabled; }

    bool statusBarHidden = false;
    bool idleTimer = true;

  private:
    PlatformInfo info_;
};

}  // namespace engine
