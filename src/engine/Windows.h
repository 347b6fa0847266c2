#pragma once
// Modal widgets: the confirmation window, the lock window and the platform's native alert. While
// one is up, touches on the display and events for widgets beneath it are dropped.

#include <functional>
#include <string>
#include <vector>

#include "engine/Widget.h"

namespace engine {

struct WindowSpec {
    std::string name;
    double width = 256;
    std::string title, text;
    std::vector<std::string> buttons{"OK"};  // one or two
    std::int64_t fadeInMs = 0;
    // Runs after the window has closed, with the 1-based index of the pressed button.
    std::function<void(int index)> onButton;
};

class Window final : public Widget {
  public:
    Window(Widgets& owner, WindowSpec desc, double stageWidth, double stageHeight);
    const std::string& title() const { return spec_.title; }
    const std::string& text() const { return spec_.text; }
    const std::vector<std::string>& buttons() const { return spec_.buttons; }
    const std::function<void(int)>& onButton() const { return spec_.onButton; }

  private:
    void describe(WidgetState& out) const override;
    WindowSpec spec_;
};

// A full-screen window without title that only code removes.
struct LockWindowSpec {
    std::string name;
    std::string label;     // centred, e.g. "Please Wait..."
    std::string progress;  // under the label on the same panel, e.g. "2/5"; empty: none
    std::int64_t fadeInMs = 0;
};

class LockWindow final : public Widget {
  public:
    LockWindow(Widgets& owner, LockWindowSpec desc, double stageWidth, double stageHeight);
    void setLabel(std::string_view label);
    void setProgress(std::string_view progress);

  private:
    void describe(WidgetState& out) const override;
    LockWindowSpec spec_;
};

struct AlertSpec {
    std::string title, message;
    std::vector<std::string> buttons{"OK"};
    std::function<void(int index)> onButton;  // 1-based, after the alert has closed
};

// The platform's native alert. Alerts queue: the oldest is shown, the others wait their turn.
class Alert final : public Widget {
  public:
    Alert(Widgets& owner, std::string name, AlertSpec desc);
    const std::string& title() const { return spec_.title; }
    const std::string& message() const { return spec_.message; }
    const std::vector<std::string>& buttons() const { return spec_.buttons; }
    const std::function<void(int)>& onButton() const { return spec_.onButton; }
    bool shown() const { return shown_; }
    void setShown(bool shown);

  private:
    void describe(WidgetState& out) const override;
    AlertSpec spec_;
    bool shown_ = false;
};

}  // namespace engine
