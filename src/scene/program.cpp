// The program chooser: tabs, the scrolling list of program buttons with their press feedback, and
// the choice of screen by name key.

#include "scene/program.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "device/DeviceTraits.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "scene/ScreenServices.h"

namespace program {

// Tabs 1 to 3 share out the ids 0 to 16 without overlap. An id alone does not identify a program,
// since the custom programs of tab 5 reuse 1 and 2 from tab 3. The name key tells them apart.
std::vector<Entry> catalogue(int tab, std::string_view prefix) {
    std::vector<int> ids;
    std::vector<std::string> suffixes;
    switch (tab) {
        case 1:
            ids = {12, 13, 14, 15, 16};
            break;
        case 2:
            ids = {7, 8, 9, 10, 11};
            break;
        case 3:
            ids = {0, 1, 2, 3, 4, 5, 6};
            break;
        case 4:
            return {{std::string(prefix) + "_hrc_constant", 20}, {std::string(prefix) + "_hrc_interval", 21}};
        case 5:
            // Here the number in the key and the id differ: the key ending in 4 carries id 1, the
            // key ending in 5 carries id 2.
            return {{std::string(prefix) + "_cus_4", 1}, {std::string(prefix) + "_cus_5", 2}};
        default:
            return {};
    }
    std::vector<Entry> out;
    // The key is prefix, underscore and id, so "pro" with id 7 gives "pro_7".
    for (int id : ids) out.push_back({std::string(prefix) + "_" + engine::intText(id), id});
    return out;
}

// The decision rests on the marker alone, with both underscores: "pro_hrc_interval" opens the hrc
// screen and "trea_cus_4" the custom one. A key with neither marker, such as "trea_12", falls
// through to the normal screen.
std::string screenFor(std::string_view nameKey) {
    if (nameKey.find("_hrc_") != std::string_view::npos) return "scene.hrcProgram";
    if (nameKey.find("_cus_") != std::string_view::npos) return "scene.customProgram";
    return "scene.normalProgram";
}

}  // namespace program

namespace {

constexpr const char* kList = "LST_PROGRAM";
constexpr const char* kTabBar = "tabBar";
// The order is binding: place in this array plus one is the tab number that catalogue expects.
// Each key also names the caption string and the picture file.
constexpr std::array<const char*, 5> kTabs = {"tabLoss", "tabHealth", "tabGame", "tabHeart", "tabCustom"};
// A drag this long that starts on a button is the list's, not the button's.
constexpr double kDragStart = 10;
// Used both to place the rows and to limit scrolling, so the two stay in agreement.
constexpr double kRowHeight = 110;
constexpr double kMargin = 10;  // inside the list, top and bottom

class ProgramScene final : public engine::Scene {
  public:
    explicit ProgramScene(ScreenServices& app) : app_(app) {}

    // The list has to exist before createButtons runs, because that method returns at once while
    // list_ is null.
    void create(engine::Group& view) override {
        const auto& s = app_.state;
        auto& widgets = app_.stage.widgets();
        app_.ui.createBackground(view);
        // Under the title bar, so buttons scrolled up pass beneath it.
        list_ = &widgets.scrollArea({.name = kList,
                                     .left = 0,
                                     .top = 40,
                                     .width = s.screenW,
                                     .height = s.screenH - 100,
                                     .paddingTop = kMargin,
                                     .paddingBottom = kMargin,
                                     .horizontal = false,
                                     .host = &view});
        app_.ui.navbar(view, app_.strings.str("program").value_or("PROGRAMS"));

        std::vector<engine::IconBarEntry> tabs;
        for (const char* key : kTabs)
            tabs.push_back(
                {app_.strings.str(key).value_or(key), std::string("images/program/") + key + ".png", key});
        widgets.iconBar({.name = kTabBar,
                         .x = s.screenW / 2,
                         .y = s.screenH - 30,
                         .width = s.screenW,
                         .height = 60,
                         .entries = std::move(tabs),
                         .selected = 1,
                         .host = &view,
                         .onPress = [this](int tab) { createButtons(tab); }});
        // Matches the bar's selected = 1, so the highlighted tab and the first set of buttons
        // agree.
        createButtons(1);
    }

    void show(engine::ScenePhase phase) override { app_.ui.discardOthersWhenShown(phase); }

    // The tab bar is taken away as the change of screen begins, not after it; destroy removes it
    // for good.
    void hide(engine::ScenePhase phase) override {
        if (phase != engine::ScenePhase::Will) return;
        if (auto* bar = app_.stage.widgets().find(kTabBar)) bar->setVisible(false);
    }

    // Clearing list_ turns a late createButtons into a no-op and makes touched skip its scrolling.
    void destroy() override {
        auto& widgets = app_.stage.widgets();
        widgets.destroy(kTabBar);
        widgets.destroy(kList);
        list_ = nullptr;
    }

  private:
    std::string prefix() const { return std::string(device::traitsOf(app_.state.device).programPrefix); }

    // Replaces the buttons of the previous tab, then counts the rows for lastScroll.
    void createButtons(int tab) {
        if (!list_) return;
        auto& content = list_->content();
        content.clear();
        const auto entries = program::catalogue(tab, prefix());
        for (std::size_t p = 0; p < entries.size(); ++p) createButton(entries[p], static_cast<int>(p));
        // Rounds up to whole rows of three: 7 entries give 9 / 3 = 3 rows, 2 entries give 1, none
        // gives 0.
        rows_ = static_cast<int>((entries.size() + 2) / 3);
        // A longer tab may have been scrolled down, so the new one starts from its first row.
        list_->scrollToTop();
    }

    void createButton(const program::Entry& entry, int position) {
        const auto& s = app_.state;
        auto& content = list_->content();
        // The column term is -1, 0 or 1. On a screen 480 wide the centres lie at 80, 240 and 400;
        // position 4 lands in the middle column, with y = 50 + 110 = 160.
        const double x = s.screenW / 2 + (position % 3 - 1) * s.screenW / 3;
        const double y = 50 + (position / 3) * kRowHeight;

        auto& frame = content.addImage("images/program/icons/programebtn.png");
        frame.setName(entry.name);
        frame.setSize(130, 90);
        frame.setPosition(x, y);
        // Both hrc programs share one picture; the others have a picture named after their key.
        const bool hrc = entry.name.find("_hrc_") != std::string::npos;
        auto& icon = content.addImage(hrc ? "images/program/icons/hrcbtn.png"
                                          : "images/program/icons/" + entry.name + ".png");
        icon.setName(entry.name + "Icon");
        icon.setSize(120, 80);
        icon.setPosition(x, y);
        auto& label = content.addText({.text = app_.strings.str(entry.name).value_or(entry.name),
                                       .size = 12,
                                       .bold = true,
                                       .room = s.screenW / 3 - 8});  // its column, whatever the language
        label.setName(entry.name + "Label");
        label.setPosition(x, y + 50);

        frame.addTouch([this, &frame](const engine::TouchEvent& e) { return touched(frame, e); });
        // The entry is captured by value, because the vector it comes from ends with createButtons
        // while the handler stays with the button.
        frame.addTap([this, entry](const engine::TapEvent&) {
            choose(entry);
            return true;
        });
    }

    // Pressed, the frame turns upside down. Everything after the press belongs to the list, so a
    // drag that starts on a button scrolls it and turns the frame back.
    bool touched(engine::Image& frame, const engine::TouchEvent& e) {
        switch (e.phase) {
            case engine::Phase::Began:
                frame.setScale(1, -1);
                // The list's offset at the press. Moves are computed from it and the whole finger
                // travel, so nothing accumulates from event to event.
                dragFrom_ = list_ ? list_->scrollY() : 0;
                // The rest of this touch comes here wherever the finger goes.
                app_.stage.setFocus(&frame, e.touchId);
                return true;
            case engine::Phase::Moved:
                // With the list at 100 and the finger 30 up, e.y - e.yStart is -30 and the target
                // is 130, unless lastScroll is less. Travel of 10 or less leaves frame and list
                // alone.
                if (std::abs(e.y - e.yStart) > kDragStart) {
                    frame.setScale(1, 1);
                    if (list_) list_->scrollTo(std::min(dragFrom_ - (e.y - e.yStart), lastScroll()));
                }
                return false;
            case engine::Phase::Ended:
            case engine::Phase::Cancelled:
                frame.setScale(1, 1);
                return false;
        }
        return false;
    }

    // Far enough to show the last row with its label above the list's bottom margin.
    double lastScroll() const {
        const auto& s = app_.state;
        // On a screen 320 high the room is 320 - 100 - 20 = 200. Three rows need 330, so the limit
        // is 130; one row needs 110 and the negative result becomes 0.
        return std::max(0.0, rows_ * kRowHeight - (s.screenH - 100 - 2 * kMargin));
    }

    void choose(const program::Entry& entry) {
        if (!app_.state.canTouch) return;
        // Stored before the navigation, so the chosen program is in the state by the time its
        // screen is built.
        app_.state.programData = ProgramData{entry.name, entry.id};
        app_.ui.gotoScene(program::screenFor(entry.name));
    }

    ScreenServices& app_;
    engine::ScrollArea* list_ = nullptr;
    int rows_ = 0;
    double dragFrom_ = 0;
};

}  // namespace

std::unique_ptr<engine::Scene> makeProgramScene(ScreenServices& app) {
    return std::make_unique<ProgramScene>(app);
}
