/*
 * Moves the app between scenes and builds the background and navigation bar that screens share.
 * Going forward pushes the current scene's key onto sceneTree, and going back pops it, while
 * replacing, reloading and the first scene leave that stack alone. The canTouch flag in the shared
 * state gates the bar's back button; load and both ways back set it again. Deferred work runs
 * through the loop with a bare this, so the object must outlive its pending callbacks.
 */
#include "plugins/UIBase.h"

#include <algorithm>

#include "engine/Widgets.h"
#include "plugins/database.h"

const std::vector<std::string>& UIBase::themes() {
    static const std::vector<std::string> names = {"theme_1", "theme_2", "theme_3", "theme_4",
                                                   "theme_5", "theme_6", "theme_7", "theme_8"};
    return names;
}

void UIBase::load() {
    theme = "theme_1";
    landscapeOnly = true;
    sceneTree.clear();
    d_.state.canTouch = true;
}

// The key is pushed before the switch, while currentKey still names the scene being left. From A
// to B to C the stack holds A, B.
void UIBase::gotoScene(std::string_view key) {
    sceneTree.push_back(d_.composer.currentKey());
    d_.composer.gotoScene(key, engine::Effect::SlideRight, kSlideMs);
    d_.composer.removeHidden(false);
}

void UIBase::backPrevScene() {
    // Only the native layer's back event can arrive with an empty stack; the menu is the bottom.
    if (sceneTree.empty()) {
        backToMenuScene();
        return;
    }
    // Copied, so the key does not depend on the stack entry that is popped below.
    const std::string key = sceneTree.back();
    d_.composer.gotoScene(key, engine::Effect::SlideLeft, kSlideMs);
    sceneTree.pop_back();
    d_.composer.removeHidden(false);
    d_.state.canTouch = true;
}

void UIBase::backToMenuScene() {
    sceneTree.clear();
    d_.composer.gotoScene("scene.menu", engine::Effect::SlideLeft, kSlideMs);
    d_.composer.removeHidden(false);
    d_.state.canTouch = true;
}

void UIBase::hideOtherScene() {
    d_.composer.removeHidden(true);
}

void UIBase::discardOthersWhenShown(engine::ScenePhase phase) {
    if (phase == engine::ScenePhase::Did) d_.loop.after(500, [this] { hideOtherScene(); });
}

// A delay of 0 still goes through the loop, so the removal is not run inside the phase callback
// itself.
void UIBase::discardOthersWhenHidden(engine::ScenePhase phase) {
    if (phase == engine::ScenePhase::Did) d_.loop.after(0, [this] { hideOtherScene(); });
}

void UIBase::showFirstScene(std::string_view key, std::int64_t fadeMs) {
    d_.composer.gotoScene(key, engine::Effect::Fade, fadeMs);
}

void UIBase::reload() {
    reload(d_.composer.currentKey());
}

// The key is kept in beforeReload_ because scene.reload becomes the current scene and its own key
// would say nothing of what to restart.
void UIBase::reload(std::string_view workoutKey) {
    beforeReload_ = std::string(workoutKey);
    d_.composer.gotoScene("scene.reload", engine::Effect::SlideUp, kSlideMs);
}

// Nothing is pushed: if A opened B and B is replaced by C, back from C leads to A.
void UIBase::replaceScene(std::string_view key) {
    d_.composer.gotoScene(key, engine::Effect::SlideRight, kSlideMs);
    d_.composer.removeHidden(false);
}

void UIBase::leaveWorkout(WorkoutExit exit, std::string_view workoutKey) {
    switch (exit) {
        case WorkoutExit::Menu:
            backToMenuScene();
            break;
        case WorkoutExit::Back:
            backPrevScene();
            break;
        case WorkoutExit::Restart:
            reload(workoutKey);
            break;
    }
}

engine::Image& UIBase::createBackground(engine::Group& view) {
    auto& bg = view.addImage("bg.jpg");
    bg.setName("background");
    bg.setPosition(d_.state.screenW / 2, d_.state.screenH / 2);
    bg.setScale(1.1, 1.1);
    bg.addTap([this](const engine::TapEvent&) {
        d_.stage.widgets().dismissKeyboard();
        return false;
    });
    background = &bg;
    return bg;
}

engine::Group& UIBase::navbar(engine::Group& view, std::string_view title, std::function<void()> onBack,
                              double rightEnd) {
    auto& bar = view.addGroup("navbar");
    auto& image = bar.addImage("navbar.png");
    image.setName("navbarImage");
    image.setScale(10, 1.6);
    // The image's height after its vertical scale, so half of it is the middle line for title and
    // button.
    const double height = d_.stage.imageSize("navbar.png").height * 1.6;
    image.setPosition(d_.state.screenW / 2, height / 2);

    // Centred, so as far from the left as from the right: the back button is 8 + 40 wide.
    const double clear = std::max(8.0 + 40, rightEnd) + 6;
    // With rightEnd 100 on a screen 480 wide, clear is 106 and the title gets 268; with rightEnd 0
    // the back button decides and clear is 54.
    auto& text = bar.addText({.text = std::string(title), .size = 25, .room = d_.state.screenW - 2 * clear});
    text.setName("title");
    text.setPosition(d_.state.screenW / 2, height / 2);

    auto& back = bar.addImage("icon/back.png");
    back.setName("backBtn");
    back.setAnchor(0, 0.5);
    back.setPosition(8, height / 2);
    back.addTap([this, onBack = std::move(onBack)](const engine::TapEvent&) {
        if (!d_.state.canTouch) return true;
        // A given onBack replaces the step back entirely, so it must do its own navigation.
        if (onBack)
            onBack();
        else
            backPrevScene();
        return true;
    });
    return bar;
}

void UIBase::enableTouchAfter(std::int64_t ms) {
    d_.loop.after(ms, [this] { enableTouch(); });
}

void UIBase::showDevicesButton() {
    const auto& type = d_.state.mobileType;
    if (type == "ios") {
        const auto setting = d_.db.getSetting();
        // Set before the list opens; without a stored setting it is "0".
        d_.bridge.setIsBLE(setting && setting->isBLE == 1 ? "1" : "0");
        gotoScene("scene.devicelist");
    } else if (type == "android") {
        d_.bridge.showDeviceList();
    }
}
