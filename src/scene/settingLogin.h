#pragma once
// The settings' cloud login form: a name and a password over a shade, Log in and Cancel. A rejected
// login says so in a window; an unreachable service says so under the buttons. While the form is up,
// the screen's own widgets are hidden (native widgets lie above every drawing).

#include <functional>
#include <string>

#include "engine/Lifetime.h"
#include "engine/Node.h"
#include "engine/Widgets.h"
#include "plugins/cloud.h"
#include "plugins/i18n.h"
#include "state.h"

class SettingLogin {
  public:
    struct Deps {
        engine::Widgets& widgets;
        const i18n::Strings& strings;
        Cloud& cloud;
        AppState& state;                        // canTouch while the service answers; the screen's size
        std::function<void(bool open)> opened;  // hides the screen's widgets while the form is up
        std::function<void()> loggedIn;         // the current profile may be the linked one now
    };

    explicit SettingLogin(Deps deps) : d_(std::move(deps)) { visit_.begin(); }

    // The form, hidden, in view; open shows it with an empty password.
    void build(engine::Group& view);
    void open();
    void destroy();

  private:
    std::string str(const char* key) const { return d_.strings.str(key).value_or(key); }
    void show(bool open);
    void login();
    void failed();

    Deps d_;
    engine::Group* form_ = nullptr;
    engine::Text* message_ = nullptr;
    engine::Lifetime visit_;  // the login's reply may come after the screen is gone
};
