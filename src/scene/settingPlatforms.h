#pragma once
// The settings' training platforms: a panel over the settings screen with a section per platform.
// The key platform takes an athlete id and an API key (masked, never shown again once kept); the
// OAuth platform signs in through the system browser and out again. Opened by one button; while it
// is up, the screen's own widgets are hidden (native widgets lie above every drawing).

#include <functional>
#include <memory>
#include <string>

#include "engine/Lifetime.h"
#include "engine/Node.h"
#include "engine/SignInBrowser.h"
#include "engine/Widgets.h"
#include "plugins/i18n.h"
#include "upload/Uploads.h"

class SettingPlatforms {
  public:
    struct Deps {
        engine::Widgets& widgets;
        const i18n::Strings& strings;
        upload::Uploads& uploads;
        engine::SignInBrowser* browser;  // none: signing in cannot work here
        double screenW = 0, screenH = 0;
        std::function<void(bool open)> opened;  // hides the screen's widgets while the panel is up
    };
    static constexpr const char* kButton = "btnPlatforms";

    explicit SettingPlatforms(Deps deps) : d_(std::move(deps)) { visit_.begin(); }

    // The button that opens the panel, centred at x, y; the panel is drawn in view.
    void build(engine::Group& view, double x, double y, double width);
    void destroy();

  private:
    std::string str(const char* key) const;
    void open();
    void close();
    void saveKey();
    void forgetKey();
    void signInOrOut();
    void showStatus();
    engine::Text& text(const std::string& value, double x, double y, double size, engine::Align align,
                       double room);

    Deps d_;
    engine::Group* view_ = nullptr;
    engine::Group* panel_ = nullptr;
    engine::Text* keyStatus_ = nullptr;
    engine::Text* oauthStatus_ = nullptr;
    std::string keyProblem_, oauthProblem_;  // string keys of what went wrong last, or empty
    engine::Lifetime visit_;                 // replies may come after the screen is gone
};
