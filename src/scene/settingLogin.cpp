#include "scene/settingLogin.h"

namespace {
constexpr const char* kName = "TXT_LOGIN_NAME";
constexpr const char* kPassword = "TXT_LOGIN_PASSWORD";
constexpr const char* kWidgets[] = {kName, kPassword, "btnLogin", "btnLoginCancel", "LOGIN_FAIL_ALERT"};
}  // namespace

void SettingLogin::build(engine::Group& view) {
    const auto& st = d_.state;
    form_ = &view.addGroup("loginForm");
    auto& shade = form_->addRect(st.screenW, st.screenH);
    shade.setName("loginShade");
    shade.setFill({0, 0, 0, 0.8f});
    shade.setPosition(st.screenW / 2, st.screenH / 2);
    shade.addTouch([](const engine::TouchEvent&) { return true; });
    shade.addTap([](const engine::TapEvent&) { return true; });
    const double cx = st.screenW / 2, cy = st.screenH / 2;
    // Each field with its label on its left and a hint inside while it is empty.
    struct Field {
        const char* name;
        double y;
        bool secure;
        const char *label, *hint;
    };
    const Field fields[] = {{kName, cy - 60, false, "loginNameLabel", "loginNameHint"},
                            {kPassword, cy - 20, true, "loginPasswordLabel", "loginPasswordHint"}};
    for (const Field& f : fields) {
        d_.widgets.textField({.name = f.name,
                              .x = cx + 40,
                              .y = f.y,
                              .width = 180,
                              .height = 30,
                              .placeholder = str(f.hint),
                              .secure = f.secure,
                              .returnKey = "done",
                              .centred = true,
                              .host = form_});
        auto& label = form_->addText(
            {.text = str(f.label), .size = 15, .align = engine::Align::Right, .room = cx - 50 - 20});
        label.setName(std::string(f.label));
        label.setAnchor(1, 0.5);
        label.setPosition(cx - 56, f.y);
    }
    // Why nothing happened, when the service did not answer.
    message_ = &form_->addText({.text = "", .size = 13, .width = st.screenW * 0.8});
    message_->setName("loginMessage");
    message_->setFill({1, 0.64f, 0.47f, 1});
    message_->setPosition(cx, cy + 72);
    d_.widgets.button({.name = "btnLogin",
                       .label = str("login"),
                       .x = cx - 64,
                       .y = cy + 34,
                       .width = 112,
                       .height = 34,
                       .host = form_,
                       .onRelease = [this] { login(); }});
    d_.widgets.button({.name = "btnLoginCancel",
                       .label = str("cancel"),
                       .x = cx + 64,
                       .y = cy + 34,
                       .width = 112,
                       .height = 34,
                       .host = form_,
                       .onRelease = [this] {
                           if (auto* p = d_.widgets.get<engine::TextField>(kPassword)) p->setText("");
                           show(false);
                       }});
    form_->setVisible(false);
}

void SettingLogin::open() {
    if (auto* password = d_.widgets.get<engine::TextField>(kPassword)) password->setText("");
    show(true);
}

void SettingLogin::destroy() {
    visit_.end();
    for (const char* name : kWidgets) d_.widgets.destroy(name);
    form_ = nullptr;
    message_ = nullptr;
}

void SettingLogin::show(bool open) {
    if (form_) form_->setVisible(open);
    for (const char* name : {kName, kPassword})
        if (auto* f = d_.widgets.find(name)) f->setVisible(open);
    if (d_.opened) d_.opened(open);
}

void SettingLogin::login() {
    auto* name = d_.widgets.get<engine::TextField>(kName);
    auto* password = d_.widgets.get<engine::TextField>(kPassword);
    if (!name || !password) return;
    d_.state.canTouch = false;
    if (message_) message_->setText("");
    d_.cloud.login(name->text(), password->text(), visit_.guard([this](const LoginOutcome& outcome) {
        switch (outcome.result) {
            case LoginResult::Success:
                if (auto* p = d_.widgets.get<engine::TextField>(kPassword)) p->setText("");
                show(false);
                if (d_.loggedIn) d_.loggedIn();
                break;
            case LoginResult::Rejected:
                failed();
                break;
            case LoginResult::EmptyProfile:
                break;  // the form stays open for another try or Cancel
            case LoginResult::TransportFailure:
                if (message_) message_->setText(str("loginUnreachable"));
                break;
        }
    }));
}

void SettingLogin::failed() {
    for (const char* name : {kName, kPassword})
        if (auto* f = d_.widgets.find(name)) f->setVisible(false);
    d_.widgets.window({.name = "LOGIN_FAIL_ALERT",
                       .title = str("sorry"),
                       .text = str("loginfail"),
                       .buttons = {str("ok")},
                       .onButton = visit_.guard([this](int) {
                           for (const char* name : {kName, kPassword})
                               if (auto* f = d_.widgets.find(name)) f->setVisible(true);
                       })});
}
