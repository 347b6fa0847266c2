#include "scene/menu.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Widgets.h"
#include "plugins/disconnect.h"
#include "scene/ScreenServices.h"

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr const char* kConnectButton = "mbtnConnect";
constexpr double kButtonWidth = 160;
// Where an item stands at rest, by steps from the front: its distance from the middle as a share of
// the width, its height from the screen's middle and its scale; halfway between the two at the back
// it passes behind the middle. Every card keeps clear of the icons of the cards behind it (the
// middle three fifths of a card) on 16:10, 4:3 and 19.5:9: the side items stand out beyond the
// ones beside the front, the two at the back stand higher, between them. Between places an item
// moves straight.
struct Place {
    double x, y, scale;
};
constexpr std::array<Place, 5> kPlaces{{
    {0, 32, 0.88},
    {0.215, 6, 0.7},
    {0.39, -32, 0.56},
    {0.118, -70, 0.48},
    {0, -72, 0.46},
}};
static_assert(MenuScene::kItems == 7, "the places are those of seven items");
// The core has no font metrics; a Latin text is about 0.55 of its size per letter.
double estimatedWidth(std::string_view text, double size) {
    return 0.55 * size * static_cast<double>(text.size());
}
}  // namespace

const std::array<const char*, MenuScene::kItems>& MenuScene::itemNames() {
    static const std::array<const char*, kItems> names = {"program", "game",  "history", "calendar",
                                                          "maps",    "quick", "setting"};
    return names;
}

void MenuScene::later(std::int64_t ms, std::function<void()> fn) {
    app_.loop.after(ms, visit_.guard(std::move(fn)));
}

void MenuScene::create(engine::Group& view) {
    auto& s = app_.state;
    visit_.begin();
    rotation_ = kTwoPi;
    step_ = kTwoPi / kItems;
    centre_ = 1;
    lastTouchX_ = 0;
    s.calendarRunTime = 0;

    app_.ui.createBackground(view);
    auto& logo = view.addImage("images/ovy.png");
    logo.setName("cloudLogo");
    logo.setAnchor(0, 0);
    logo.setPosition(8, 8);
    const auto user = app_.db.getCurrentUser();
    if (user && !user->ovyUserId.empty()) {
        auto& nick =
            view.addText({.text = user->nickname, .size = 40, .bold = true, .align = engine::Align::Left});
        nick.setName("nickname");
        nick.setAnchor(0, 0.5);
        nick.setPosition(16 + app_.stage.imageSize("images/ovy.png").width,
                         8 + app_.stage.imageSize("images/ovy.png").height / 2);
        // Up to the connect button, with a gap.
        nick.setRoom(s.screenW - 90 - kButtonWidth / 2 - 12 - nick.x());
    } else {
        logo.setGreyscale(true);
    }

    auto& version = view.addText({.text = "ver 2.0.4", .size = 14, .align = engine::Align::Right});
    version.setName("version");
    version.setAnchor(1, 1);
    version.setPosition(s.screenW - 6, s.screenH - 4);

    // Centred, it keeps clear of the version on both sides.
    const double versionRoom = 2 * (estimatedWidth("ver 2.0.4", 14) + 6 + 10);
    centreLabel_ = &view.addText({.text = "", .size = 40, .room = s.screenW - versionRoom});
    centreLabel_->setName("centreLabel");
    centreLabel_->setAnchor(0.5, 1);
    centreLabel_->setPosition(s.screenW / 2, s.screenH - 8);

    // The items reorder among themselves only, never behind the background.
    auto& ring = view.addGroup("ring");
    for (int i = 1; i <= kItems; ++i) {
        const std::string name = itemNames()[i - 1];
        auto& item = ring.addImage("menu/" + name + ".png");
        item.setName(name);
        // The items overlap: a tap goes to the one whose drawing is under the finger, front first.
        item.setHitByPixels(true);
        item.addTap([this, i](const engine::TapEvent&) {
            tapItem(i);
            return true;
        });
        items_[i - 1] = &item;
    }
    reposition();

    app_.stage.widgets().button({.name = kConnectButton,
                                 .theme = "theme_3",
                                 .label = app_.strings.str("connecttodevice").value_or(""),
                                 .x = s.screenW - 90,
                                 .y = 28,
                                 .width = kButtonWidth,
                                 .height = 36,
                                 .onRelease = [this] { connectReleased(); }});
}

void MenuScene::show(engine::ScenePhase phase) {
    if (phase == engine::ScenePhase::Will) {
        quickRotate(kItems * step_);
        return;
    }
    later(0, [this] { app_.ui.hideOtherScene(); });
    dragListener_ = app_.stage.addRuntimeTouch([this](const engine::TouchEvent& e) { return drag(e); });
    // The hook outlives the screen when it is left other than through an item (the device list):
    // then only the button is gone, and the lock and the touch gate must still be released.
    app_.hooks.refreshBtnConnect = [redraw = visit_.guard([this] { redrawConnectButton(); }), &app = app_] {
        redraw();
        app.stage.widgets().destroy("WIN_LOCK");
        app.state.canTouch = true;
    };
    app_.hooks.refreshBtnConnect();
}

void MenuScene::hide(engine::ScenePhase phase) {
    if (phase == engine::ScenePhase::Will && dragListener_) {
        app_.stage.removeRuntimeListener(dragListener_);
        dragListener_ = 0;
    }
}

void MenuScene::destroy() {
    visit_.end();
    if (dragListener_) app_.stage.removeRuntimeListener(dragListener_);
    dragListener_ = 0;
    app_.stage.widgets().destroy(kConnectButton);
    items_.fill(nullptr);
    centreLabel_ = nullptr;
}

void MenuScene::reposition() {
    if (!centreLabel_) return;
    const auto& s = app_.state;
    for (int i = 1; i <= kItems; ++i) {
        auto* item = items_[i - 1];
        // Steps from the front, right of the middle when above zero.
        const double d = std::remainder(step_ * (i - 1) + rotation_, kTwoPi) / step_;
        const double far = std::fabs(d);
        const auto k = std::min<std::size_t>(static_cast<std::size_t>(far), kPlaces.size() - 2);
        const double t = std::min(1.0, (far - static_cast<double>(k)) / (k + 2 == kPlaces.size() ? 0.5 : 1));
        const Place &from = kPlaces[k], &to = kPlaces[k + 1];
        auto between = [t](double a, double b) { return a + (b - a) * t; };
        item->setPosition(s.screenW / 2 + std::copysign(between(from.x, to.x), d) * s.screenW,
                          s.screenH / 2 + between(from.y, to.y));
        const double scale = between(from.scale, to.scale);
        item->setScale(scale, scale);
    }
    // Nearer items are drawn over farther ones: the one in front (cos above 0.8) is topmost and those
    // at the back (below -0.8) lowest, and the sides overlap the way they stand on the ring.
    std::array<int, kItems> byDepth{};
    for (int i = 0; i < kItems; ++i) byDepth[i] = i;
    auto depth = [this](int i) { return std::cos(step_ * i + rotation_); };
    std::sort(byDepth.begin(), byDepth.end(), [&](int a, int b) { return depth(a) < depth(b); });
    auto* ring = items_[0]->parent();
    bool ordered = true;
    for (int k = 0; k < kItems; ++k)
        ordered = ordered && &ring->child(static_cast<std::size_t>(k)) == items_[byDepth[k]];
    if (!ordered) {
        for (int i : byDepth) items_[i]->toFront();
    }
    const auto k = static_cast<long>(std::lround(std::fmod(rotation_, kTwoPi) / step_));
    centre_ = static_cast<int>((((kItems - k) % kItems) + kItems) % kItems) + 1;
    centreLabel_->setText(app_.strings.str(itemNames()[centre_ - 1]).value_or(""));
}

void MenuScene::snap() {
    if (!centreLabel_) return;
    auto* item = items_[centre_ - 1];
    const double cx = app_.state.screenW / 2;
    if (item->x() > cx) {
        rotation_ -= 0.02;
    } else if (item->x() < cx) {
        rotation_ += 0.02;
    }
    reposition();
    if (std::fabs(item->x() - cx) > 3) later(10, [this] { snap(); });
}

void MenuScene::quickRotate(double angle) {
    quickStep(angle / 5, 1);
}

// One fifth of a quick rotation; the fifth step snaps.
void MenuScene::quickStep(double part, int step) {
    rotation_ += part;
    reposition();
    if (step < 5) {
        later(10, [this, part, step] { quickStep(part, step + 1); });
    } else {
        snap();
    }
}

bool MenuScene::drag(const engine::TouchEvent& e) {
    switch (e.phase) {
        case engine::Phase::Began:
            lastTouchX_ = e.x;
            break;
        case engine::Phase::Moved:
            rotation_ += (e.x - lastTouchX_) / 100;
            lastTouchX_ = e.x;
            reposition();
            break;
        case engine::Phase::Ended:
            snap();
            break;
        case engine::Phase::Cancelled:
            break;
    }
    return true;
}

void MenuScene::tapItem(int id) {
    if (id == centre_) {
        const std::string name = itemNames()[id - 1];
        if (name == "game") {
            app_.stage.widgets().alert({.title = "Trelvo+",
                                        .message = app_.strings.text("comingSoon"),
                                        .buttons = {app_.strings.text("ok")}});
            return;
        }
        app_.hooks.refreshBtnConnect = [] {};
        app_.ui.gotoScene("scene." + name);
        return;
    }
    int d = centre_ - id;
    if (d > 3.5) d -= kItems;
    if (d < -3.5) d += kItems;
    quickRotate(d * step_);
}

void MenuScene::connectReleased() {
    auto& s = app_.state;
    if (!s.canTouch) return;
    if (s.isConnected) {
        disconnect::ask(s, app_.stage.widgets(), app_.strings, [&app = app_, still = visit_.watch()] {
            auto& st = app.state;
            st.isConnected = false;
            st.isEndDeviceStatusQuery = false;
            app.bluetooth.speak("0500000000");
            if (!still()) return;
            if (auto* button = app.stage.widgets().get<engine::Button>(kConnectButton)) {
                button->setLabel(app.strings.str("connecttodevice").value_or(""));
                button->setTheme("theme_3");
            }
        });
        return;
    }
    app_.ui.showDevicesButton();
}

void MenuScene::redrawConnectButton() {
    const auto& s = app_.state;
    if (auto* button = app_.stage.widgets().get<engine::Button>(kConnectButton)) {
        if (s.isConnected && s.isEndDeviceStatusQuery) {
            // The tables name no console of unknown type by its key; it has a short name of its own.
            const auto name = app_.strings.str(s.device);
            button->setLabel(name ? *name : app_.strings.str("unknownConsole").value_or(s.device));
            button->setTheme("theme_8");
        } else if (s.isConnected) {
            button->setLabel(app_.strings.text("connecting"));
        } else {
            button->setLabel(app_.strings.str("connecttodevice").value_or(""));
            button->setTheme("theme_3");
        }
    }
}
