/*
 * Runs an account panel laid over another screen: one section saves or forgets an athlete id and
 * key, the other signs in or out through a browser. build places the button that leads to open,
 * and open creates the panel, whose buttons call the action methods. Those act on the shared
 * uploads object, note a failure as a string key, and finish in showStatus, which reads the state
 * back and redraws the texts. panel_ doubles as the open flag, so it and the two status pointers
 * are set and cleared together.
 */
#include "scene/settingPlatforms.h"

namespace {
constexpr const char* kAthlete = "TXT_PLATFORM_ATHLETE";
constexpr const char* kKey = "TXT_PLATFORM_KEY";
// Every native widget that open creates, by name. close and destroy remove widgets through this
// list, so one added to open must be added here too.
constexpr const char* kWidgets[] = {
    kAthlete, kKey, "btnPlatformSave", "btnPlatformForget", "btnPlatformSignIn", "btnPlatformsClose"};
}  // namespace

std::string SettingPlatforms::str(const char* key) const {
    // A key with no translation is shown as the key itself.
    return d_.strings.str(key).value_or(key);
}

void SettingPlatforms::build(engine::Group& view, double x, double y, double width) {
    view_ = &view;
    d_.widgets.button({.name = kButton,
                       .theme = "theme_3",
                       .label = str("platforms"),
                       .x = x,
                       .y = y,
                       .width = width,
                       .height = 32,
                       .fontSize = 14,
                       .onRelease = [this] { open(); }});
}

// Ending visit_ first keeps a late sign-in reply from running against a screen that is going away.
// The entry button goes here too, while close leaves it in place.
void SettingPlatforms::destroy() {
    visit_.end();
    d_.widgets.destroy(kButton);
    for (const char* name : kWidgets) d_.widgets.destroy(name);
    panel_ = nullptr;
    keyStatus_ = oauthStatus_ = nullptr;
}

engine::Text& SettingPlatforms::text(const std::string& value, double x, double y, double size,
                                     engine::Align align, double room) {
    auto& t = panel_->addText({.text = value, .size = size, .align = align, .room = room});
    // The anchor follows the alignment, so x is the left edge, the right edge or the middle of the
    // text, and y is its vertical middle.
    t.setAnchor(align == engine::Align::Left ? 0 : align == engine::Align::Right ? 1 : 0.5, 0.5);
    t.setPosition(x, y);
    return t;
}

void SettingPlatforms::open() {
    // Does nothing if the panel is already up or build has not yet supplied a view.
    if (panel_ || !view_) return;
    const double w = d_.screenW, h = d_.screenH;
    if (d_.opened) d_.opened(true);
    panel_ = &view_->addGroup("platformsPanel");
    auto& shade = panel_->addRect(w, h);
    shade.setName("platformsShade");
    shade.setFill({0, 0, 0, 0.85f});
    shade.setPosition(w / 2, h / 2);
    shade.addTouch([](const engine::TouchEvent&) { return true; });
    shade.addTap([](const engine::TapEvent&) { return true; });
    text(str("platforms"), w / 2, 24, 18, engine::Align::Center, 0).setName("platformsTitle");

    // A platform's name and its state share a line: each keeps to its part of it.
    const double left = 24, right = w - 24, nameRoom = w * 0.38, statusRoom = right - left - nameRoom - 8;
    // With w = 512 the name starts at 24 with room for 194.56, and the status ends at 488 with
    // room for 261.44, which leaves 8 between them.
    text(str("keyPlatform"), left, 62, 16, engine::Align::Left, nameRoom).setName("keyPlatformName");
    keyStatus_ = &text("", right, 62, 13, engine::Align::Right, statusRoom);
    keyStatus_->setName("keyPlatformStatus");
    const double field = w * 0.42;
    d_.widgets.textField({.name = kAthlete,
                          .x = w * 0.27,
                          .y = 98,
                          .width = field,
                          .height = 30,
                          .text = d_.uploads.athleteId(),
                          .placeholder = str("athleteId"),
                          .fontSize = 14,
                          .returnKey = "next",
                          .host = panel_});
    // Unlike the athlete id, a stored key is not filled in here.
    d_.widgets.textField({.name = kKey,
                          .x = w * 0.73,
                          .y = 98,
                          .width = field,
                          .height = 30,
                          .placeholder = str("apiKey"),
                          .fontSize = 14,
                          .secure = true,
                          .host = panel_});
    const auto button = [this](const char* name, const char* key, double x, double y, double width,
                               std::function<void()> action) {
        d_.widgets.button({.name = name,
                           .label = str(key),
                           .x = x,
                           .y = y,
                           .width = width,
                           .height = 30,
                           .fontSize = 13,
                           .host = panel_,
                           .onRelease = std::move(action)});
    };
    button("btnPlatformSave", "platformSave", w / 2 - 62, 136, 112, [this] { saveKey(); });
    button("btnPlatformForget", "platformForget", w / 2 + 62, 136, 112, [this] { forgetKey(); });

    text(str("oauthPlatform"), left, 184, 16, engine::Align::Left, nameRoom).setName("oauthPlatformName");
    oauthStatus_ = &text("", right, 184, 13, engine::Align::Right, statusRoom);
    oauthStatus_->setName("oauthPlatformStatus");
    button("btnPlatformSignIn", "platformSignIn", w / 2, 222, 160, [this] { signInOrOut(); });
    button("btnPlatformsClose", "platformClose", w / 2, h - 30, 112, [this] { close(); });
    // Cleared before showStatus so that reopening shows the present state instead of an earlier
    // failure. showStatus comes last because it needs both status texts and the sign-in button.
    keyProblem_.clear();
    oauthProblem_.clear();
    showStatus();
}

void SettingPlatforms::close() {
    if (!panel_) return;
    // Stops a pending sign-in while the panel and its texts still exist, so a reply made during
    // this call would find them valid.
    d_.uploads.oauth().cancelSignIn();
    for (const char* name : kWidgets) d_.widgets.destroy(name);
    view_->remove(*panel_);
    panel_ = nullptr;
    keyStatus_ = oauthStatus_ = nullptr;
    if (d_.opened) d_.opened(false);
}

void SettingPlatforms::showStatus() {
    // A sign-in reply can arrive after close but before destroy, when visit_ is still running and
    // the texts are gone.
    if (!panel_) return;
    const bool keySet = d_.uploads.isSetUp(upload::Platform::Key);
    // A recorded problem outranks the stored state, so a rejected key reads as invalid even if
    // isSetUp is true.
    keyStatus_->setText(str(!keyProblem_.empty() ? keyProblem_.c_str()
                            : keySet             ? "platformSetUp"
                                                 : "platformNotSetUp"));
    const bool signedIn = d_.uploads.isSetUp(upload::Platform::OAuth);
    const bool waiting = d_.uploads.oauth().signingIn();
    oauthStatus_->setText(str(waiting                  ? "platformWaiting"
                              : !oauthProblem_.empty() ? oauthProblem_.c_str()
                              : signedIn               ? "platformSignedIn"
                                                       : "platformNotSignedIn"));
    // Signed in is tested before waiting, the same order as in signInOrOut, so the label names
    // what a press will do.
    if (auto* b = d_.widgets.get<engine::Button>("btnPlatformSignIn"))
        b->setLabel(str(signedIn ? "platformSignOut" : waiting ? "cancel" : "platformSignIn"));
}

void SettingPlatforms::saveKey() {
    auto* athlete = d_.widgets.get<engine::TextField>(kAthlete);
    auto* key = d_.widgets.get<engine::TextField>(kKey);
    if (!athlete || !key) return;
    d_.widgets.dismissKeyboard();
    // An empty string means no problem. The key field is emptied on either outcome, so a rejected
    // key has to be typed again, while the athlete id stays for correction.
    keyProblem_ = d_.uploads.setKey(athlete->text(), key->text()) ? "" : "platformKeyInvalid";
    // The key is not shown again, masked or not.
    key->setText("");
    showStatus();
}

void SettingPlatforms::forgetKey() {
    d_.uploads.forgetKey();
    if (auto* athlete = d_.widgets.get<engine::TextField>(kAthlete)) athlete->setText("");
    if (auto* key = d_.widgets.get<engine::TextField>(kKey)) key->setText("");
    keyProblem_.clear();
    showStatus();
}

void SettingPlatforms::signInOrOut() {
    auto& oauth = d_.uploads.oauth();
    oauthProblem_.clear();
    if (oauth.signedIn()) {
        oauth.signOut();
    } else if (oauth.signingIn()) {
        oauth.cancelSignIn();
    } else if (!d_.browser) {
        oauthProblem_ = "platformSignInFailed";
    } else {
        // The reply comes through the guard, and any result but SignedIn counts as a failure. The
        // showStatus after the branches shows the waiting state meanwhile, and the one in the
        // reply replaces it.
        oauth.signIn(*d_.browser, visit_.guard([this](upload::OAuthPlatform::SignIn result) {
            oauthProblem_ = result == upload::OAuthPlatform::SignIn::SignedIn ? "" : "platformSignInFailed";
            showStatus();
        }));
    }
    showStatus();
}
