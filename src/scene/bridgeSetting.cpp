/*
 * A settings screen of two tabbed pages that edit a single BridgeChoice, loaded from the database
 * when the screen is created. Each finished edit changes that copy and goes through store(), which
 * saves all of it, tells the app through a hook and refreshes the status line. Numbers are
 * described by Field records; cell() turns each into a label, a value and a drag, and keeps the
 * record so that the drag's callbacks can find it. Widgets are looked up by name and must be
 * shown, hidden and destroyed apart from the drawn groups. The status line runs on a timer bound
 * to the visit, which destroy() ends first.
 */
#include "scene/bridgeSetting.h"

#include <cmath>
#include <functional>
#include <optional>

#include "bridge/BridgeChoice.h"
#include "device/DeviceTraits.h"
#include "engine/Lifetime.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "scene/ScreenServices.h"

namespace {

using bridge::BridgeChoice;
using bridge::Range;

// These names are the keys for finding and destroying the widgets. The BRIDGE_ prefix also carries
// meaning for the number fields: showPage() uses it to tell which page a drag belongs to.
constexpr const char* kTabs = "BRIDGE_TABS";
constexpr const char* kOn = "BRIDGE_ON";
constexpr const char* kTransport = "BRIDGE_TRANSPORT";
constexpr const char* kName = "BRIDGE_NAME";
constexpr const char* kPort = "BRIDGE_PORT";
constexpr const char* kRoutes = "MAPPER_ROUTES";
constexpr const char* kPortAlert = "BRIDGE_PORT_ALERT";
constexpr const char* kLcdFace = "DSEG7 Classic";  // the values' face, as on the settings screen
constexpr const char* kNone = "--";                // a cap at the end of its range: none
// The choice keeps speeds in km/h; this converts them for a display in miles.
constexpr double kKmPerMile = 1.609344;
constexpr std::int64_t kStatusMs = 1000;

// One number the page edits: where it lives in the choice, its range, and how it is shown.
struct Field {
    const char* name;   // the drag's widget name
    const char* label;  // string key
    Range range;
    // get and set work in the unit shown on the page, so any conversion to the stored unit happens
    // inside them. For a missing cap get returns the range end named in none.
    std::function<double(const BridgeChoice&)> get;
    std::function<void(BridgeChoice&, double)> set;
    std::optional<double> none;  // the range end that means no cap
    int decimals = 0;
};

// Only a value exactly equal to the range end means no cap; anything short of it is stored as a
// limit.
std::optional<double> capOf(double v, double none) {
    return v == none ? std::nullopt : std::optional<double>(v);
}

class BridgeSettingScene final : public engine::Scene {
  public:
    explicit BridgeSettingScene(ScreenServices& app) : app_(app) {}

    void create(engine::Group& view) override;
    void show(engine::ScenePhase phase) override { app_.ui.discardOthersWhenShown(phase); }
    void hide(engine::ScenePhase phase) override { app_.ui.discardOthersWhenHidden(phase); }
    void destroy() override;

  private:
    std::string str(std::string_view key) const { return app_.strings.text(key); }
    engine::Widgets& widgets() { return app_.stage.widgets(); }
    bool metric() const { return app_.state.setting.isMetric == 1; }

    void buildServePage(engine::Group& page);
    void buildMapperPage(engine::Group& page);
    void checkRow(engine::Group& page, const char* name, const char* label, bool checked, double y,
                  std::function<void(bool)> onChange);
    void cell(engine::Group& page, const Field& f, double x, double y, double width, const char* unit);
    std::string shown(const Field& f, double v) const;
    void showPage(int index);
    void portEntered(const std::string& text);
    void store();
    void showStatus();
    void watchStatus();

    ScreenServices& app_;
    engine::Lifetime visit_;  // the status line's timer outlives it
    // The working copy behind both pages; a change to one value saves all of it.
    BridgeChoice choice_;
    // Grows while the pages are built, which may move its elements, so callbacks hold an index
    // into it and not a reference.
    std::vector<Field> fields_;
    // The widgets destroy() has to remove by name; a widget added to a page must be entered here
    // as well.
    std::vector<std::string> widgetNames_;
    // Not owned: the groups belong to the view. They are set in create() and cleared in destroy().
    engine::Group *servePage_ = nullptr, *mapperPage_ = nullptr;
    engine::Text* status_ = nullptr;
};

// The choice is loaded before the pages are built, because the widgets take their first values
// from it. The status is shown once directly, as the timer first fires only after its delay.
void BridgeSettingScene::create(engine::Group& view) {
    visit_.begin();
    choice_ = bridge::loadBridgeChoice(app_.db);
    const auto& s = app_.state;
    app_.ui.createBackground(view);
    app_.ui.navbar(view, str("trainingApps"));
    widgets().iconBar({.name = kTabs,
                       .x = s.screenW / 2,
                       .y = 72,
                       .width = 300,
                       .height = 30,
                       .entries = {{str("bridgePageServe"), ""}, {str("bridgePageMapper"), ""}},
                       .selected = 1,
                       .onPress = [this](int index) { showPage(index); }});
    // Starts the list afresh, so it has to come before the page builders, which append to it.
    widgetNames_ = {kTabs};
    servePage_ = &view.addGroup("bridgeServePage");
    mapperPage_ = &view.addGroup("bridgeMapperPage");
    buildServePage(*servePage_);
    buildMapperPage(*mapperPage_);
    // Comes after both pages are built, so that the second page's widgets exist and can be hidden.
    // The 1 matches the tab selected above.
    showPage(1);
    showStatus();
    watchStatus();
}

// The visit ends before anything is cleared, so the pending status timer does not come back to a
// screen that is gone. Clearing fields_ also matters for a later create(), whose callbacks count
// their indexes from an empty list.
void BridgeSettingScene::destroy() {
    visit_.end();
    for (const auto& name : widgetNames_) widgets().destroy(name);
    // The alert is made only when a port is refused, so it is not in the list and is removed
    // separately.
    widgets().destroy(kPortAlert);
    widgetNames_.clear();
    fields_.clear();
    servePage_ = mapperPage_ = nullptr;
    status_ = nullptr;
}

// Tab 1 is the serve page and tab 2 the mapper page. A widget that is not found is passed over.
void BridgeSettingScene::showPage(int index) {
    servePage_->setVisible(index == 1);
    mapperPage_->setVisible(index == 2);
    // Widgets lie above the drawing: each page's are shown with it.
    for (const auto& f : fields_) {
        // Visible when both sides agree: on tab 2 the left side is false, and so is the prefix
        // test for MAPPER_GAIN, so it shows, while BRIDGE_TOP_SPEED is hidden.
        if (auto* w = widgets().find(f.name))
            w->setVisible((index == 1) == (std::string_view(f.name).rfind("BRIDGE_", 0) == 0));
    }
    // These are not number fields, so the loop above does not reach them.
    for (const char* name : {kOn, kTransport, kName, kPort})
        if (auto* w = widgets().find(name)) w->setVisible(index == 1);
    if (auto* w = widgets().find(kRoutes)) w->setVisible(index == 2);
}

// The test for no cap comes first, so the range end reads "--" and its number is never shown.
// Without decimals the value is rounded to the nearest whole number.
std::string BridgeSettingScene::shown(const Field& f, double v) const {
    if (f.none && v == *f.none) return kNone;
    return f.decimals ? engine::fixedText(v, f.decimals) : engine::intText(std::lround(v));
}

// Lays out one number around (x, y): the label above, the value right-aligned with its unit after
// it, and the drag at the right end of the width. It also registers the field and its widget name,
// so showPage() and destroy() cover it.
void BridgeSettingScene::cell(engine::Group& page, const Field& f, double x, double y, double width,
                              const char* unit) {
    auto& label = page.addText({.text = str(f.label), .size = 14, .align = engine::Align::Left});
    label.setName(std::string(f.name) + "_LABEL");
    label.setAnchor(0, 0.5);
    label.setPosition(x, y - 14);
    auto& value = page.addText(
        {.text = shown(f, f.get(choice_)), .font = kLcdFace, .size = 18, .align = engine::Align::Right});
    value.setName(std::string(f.name) + "_VALUE");
    value.setAnchor(1, 0.5);
    value.setPosition(x + 44, y + 12);
    if (*unit) {
        auto& u = page.addText({.text = unit, .size = 14, .align = engine::Align::Left});
        u.setName(std::string(f.name) + "_UNIT");
        u.setAnchor(0, 0.5);
        u.setPosition(x + 48, y + 12);
    }
    // Taken before the push, so it is the position the copy is about to get.
    const std::size_t index = fields_.size();
    // Keeps a copy because callers pass temporaries or elements of a local array, which are gone
    // by the time the drag is used.
    fields_.push_back(f);
    engine::Text* text = &value;
    // While the drag moves only the text changes; the choice is changed and saved on release, so
    // one drag means one write to the database and one call of the hook.
    widgets().dragValue(
        {.name = f.name,
         .x = x + width - 36,
         .y = y + 12,
         .width = 56,
         .height = 28,
         .min = f.range.min,
         .max = f.range.max,
         .value = f.get(choice_),
         .step = f.range.step,
         .sensitivity = f.range.step * 0.5,
         .host = &page,
         .onChange = [this, index, text](double v) { text->setText(shown(fields_[index], v)); },
         .onRelease =
             [this, index](double v) {
                 fields_[index].set(choice_, v);
                 store();
             }});
    widgetNames_.push_back(f.name);
}

// A checkbox with its text in the screen's own face, readable on the dark background.
void BridgeSettingScene::checkRow(engine::Group& page, const char* name, const char* label, bool checked,
                                  double y, std::function<void(bool)> onChange) {
    widgets().checkbox({.name = name,
                        .x = 40,
                        .y = y,
                        .size = 26,
                        .checked = checked,
                        .host = &page,
                        .onChange = std::move(onChange)});
    auto& text = page.addText({.text = str(label), .size = 16, .align = engine::Align::Left});
    text.setName(std::string(name) + "_LABEL");
    text.setAnchor(0, 0.5);
    text.setPosition(64, y);
}

// Positions are shares of the screen's height and width, so the rows keep their proportions on
// other sizes. The page takes in the switch, the transport, the name and port, three caps and the
// status line.
void BridgeSettingScene::buildServePage(engine::Group& page) {
    const auto& s = app_.state;
    const double w = s.screenW, h = s.screenH;
    checkRow(page, kOn, "bridgeOn", choice_.enabled, h * 0.36, [this](bool on) {
        choice_.enabled = on;
        store();
    });
    widgets().iconBar(
        {.name = kTransport,
         .x = w / 2,
         .y = h * 0.48,
         .width = std::min(w - 48, 420.0),
         .height = 30,
         .entries = {{str("bluetooth"), ""}, {str("bridgeNetwork"), ""}, {str("bridgeBoth"), ""}},
         .selected = static_cast<int>(choice_.transport),
         .host = &page,
         .onPress = [this](int index) {
             // The bar's index is used directly as the enum's value, here and for the selected
             // entry above, so the order of the entries has to follow bridge::Transport.
             choice_.transport = static_cast<bridge::Transport>(index);
             store();
         }});
    const double rowY = h * 0.61;
    auto& nameLabel = page.addText({.text = str("bridgeName"), .size = 14, .align = engine::Align::Left});
    nameLabel.setName("BRIDGE_NAME_LABEL");
    nameLabel.setAnchor(0, 0.5);
    nameLabel.setPosition(24, rowY);
    // Serves both ways of finishing the edit. advertisedName() decides what is kept of the typed
    // text, so the field is rewritten with the result and shows the name that is stored.
    const auto nameDone = [this](const std::string& text) {
        widgets().dismissKeyboard();
        choice_.name = bridge::advertisedName(text);
        if (auto* f = widgets().get<engine::TextField>(kName)) f->setText(choice_.name);
        store();
    };
    widgets().textField({.name = kName,
                         .x = w * 0.36,
                         .y = rowY,
                         .width = w * 0.3,
                         .height = 28,
                         .text = choice_.name,
                         .centred = true,
                         .host = &page,
                         .onEditEnded = nameDone,
                         .onSubmitted = nameDone});
    auto& portLabel = page.addText({.text = str("bridgePort"), .size = 14, .align = engine::Align::Right});
    portLabel.setName("BRIDGE_PORT_LABEL");
    portLabel.setAnchor(1, 0.5);
    portLabel.setPosition(w - 112, rowY);
    const auto portDone = [this](const std::string& text) { portEntered(text); };
    widgets().textField({.name = kPort,
                         .x = w - 60,
                         .y = rowY,
                         .width = 88,
                         .height = 28,
                         .text = engine::intText(choice_.port),
                         .centred = true,
                         .host = &page,
                         .onEditEnded = portDone,
                         .onSubmitted = portDone});
    // Appended, because create() has already put the tab bar in the list; cell() adds the number
    // fields after these.
    widgetNames_.insert(widgetNames_.end(), {kOn, kTransport, kName, kPort});

    const bool m = metric();
    // The range is in the shown unit, with half steps in both. The lambdas below copy it and m,
    // since they are called long after this function has returned.
    const Range speed{m ? 1.0 : 0.5, m ? bridge::ranges::topSpeedKmh.max : 15.5, 0.5};
    const double column = (w - 48) / 3;
    const double capY = h * 0.78;
    cell(page,
         {"BRIDGE_TOP_SPEED", "bridgeTopSpeed", speed,
          [m, speed](const BridgeChoice& c) {
              // A missing cap sits at the top of the range, which shown() writes as "--".
              if (!c.topSpeedKmh) return speed.max;
              const double v = m ? *c.topSpeedKmh : *c.topSpeedKmh / kKmPerMile;
              // Rounds to the half steps of the drag: a stored 20 km/h is 12.43 mph, doubled and
              // rounded 25, so 12.5 is shown. The clamp keeps the result inside the drag's range.
              return std::clamp(std::round(v * 2) / 2, speed.min, speed.max);
          },
          [m, speed](BridgeChoice& c, double v) {
              // The top of the range is stored as no cap. Other values go back to km/h: 12.5 mph
              // is kept as 20.1168.
              c.topSpeedKmh = v == speed.max ? std::nullopt : std::optional<double>(m ? v : v * kKmPerMile);
          },
          speed.max, 1},
         24, capY, column, m ? "km/h" : "mph");
    // Both incline caps share this range and differ in the end that means none: the maximum for
    // the top cap and the minimum for the bottom one.
    const Range incline = bridge::ranges::incline;
    cell(page,
         {"BRIDGE_TOP_INCLINE", "bridgeTopIncline", incline,
          [incline](const BridgeChoice& c) { return c.topIncline.value_or(incline.max); },
          [incline](BridgeChoice& c, double v) { c.topIncline = capOf(v, incline.max); }, incline.max},
         24 + column, capY, column, "%");
    cell(page,
         {"BRIDGE_BOTTOM_INCLINE", "bridgeBottomIncline", incline,
          [incline](const BridgeChoice& c) { return c.bottomIncline.value_or(incline.min); },
          [incline](BridgeChoice& c, double v) { c.bottomIncline = capOf(v, incline.min); }, incline.min},
         24 + 2 * column, capY, column, "%");

    // Left empty here; create() fills it through showStatus() once both pages are built.
    status_ = &page.addText({.text = "", .size = 14});
    status_->setName("BRIDGE_STATUS");
    status_->setPosition(w / 2, h * 0.93);
}

void BridgeSettingScene::buildMapperPage(engine::Group& page) {
    const auto& s = app_.state;
    const double w = s.screenW, h = s.screenH;
    checkRow(page, kRoutes, "mapperOnRoutes", choice_.mapperOnRoutes, h * 0.36, [this](bool on) {
        choice_.mapperOnRoutes = on;
        store();
    });
    widgetNames_.push_back(kRoutes);
    namespace r = bridge::ranges;
    const Range incline = r::incline;
    // Where a route drives a true incline the mapper gives one; elsewhere a level.
    const auto& kind = device::traitsOf(app_.state.device);
    // The percent sign needs both: the route has to drive the incline channel, and that incline
    // must not be a level in disguise. Otherwise the numbers stand without a unit.
    const char* unit = kind.routeChannel == SetPoint::incline && !kind.inclineIsLevel ? "%" : "";
    // The order sets the place on the page and has to match units below. The change per second has
    // 0 as its value for no cap, so 0 reads "--"; smoothing is stored as whole seconds and is
    // rounded when set.
    const Field fields[] = {
        {"MAPPER_GAIN", "mapperGain", r::gain, [](const BridgeChoice& c) { return c.mapper.gain; },
         [](BridgeChoice& c, double v) { c.mapper.gain = v; }, std::nullopt, 1},
        {"MAPPER_OFFSET", "mapperOffset", r::offset, [](const BridgeChoice& c) { return c.mapper.offset; },
         [](BridgeChoice& c, double v) { c.mapper.offset = v; }, std::nullopt, 1},
        {"MAPPER_FLOOR", "mapperFloor", incline,
         [incline](const BridgeChoice& c) { return c.mapper.floor.value_or(incline.min); },
         [incline](BridgeChoice& c, double v) { c.mapper.floor = capOf(v, incline.min); }, incline.min},
        {"MAPPER_CEILING", "mapperCeiling", incline,
         [incline](const BridgeChoice& c) { return c.mapper.ceiling.value_or(incline.max); },
         [incline](BridgeChoice& c, double v) { c.mapper.ceiling = capOf(v, incline.max); }, incline.max},
        {"MAPPER_CHANGE", "mapperChange", r::changePerSecond,
         [](const BridgeChoice& c) { return c.mapper.maxChangePerSecond; },
         [](BridgeChoice& c, double v) { c.mapper.maxChangePerSecond = v; }, 0.0, 1},
        {"MAPPER_SMOOTHING", "mapperSmoothing", r::smoothing,
         [](const BridgeChoice& c) { return static_cast<double>(c.mapper.smoothingSeconds); },
         [](BridgeChoice& c, double v) { c.mapper.smoothingSeconds = static_cast<int>(std::lround(v)); }},
    };
    const char* units[] = {"", unit, unit, unit, unit, ""};
    const double column = (w - 48) / 2;
    // Fills two columns row by row: entry 3 goes to the right column of the second row, at 0.53 +
    // 0.18 = 0.71 of the height.
    for (std::size_t i = 0; i < std::size(fields); ++i)
        cell(page, fields[i], 24 + column * static_cast<double>(i % 2),
             h * (0.53 + 0.18 * static_cast<double>(i / 2)), column, units[i]);
}

// A port in range is stored at once. Text that is not a number takes the same way as a number out
// of range: the field goes back to the stored port and an alert states the problem.
void BridgeSettingScene::portEntered(const std::string& text) {
    widgets().dismissKeyboard();
    const auto v = engine::parseInt(text);
    if (v && *v >= bridge::ranges::port.min && *v <= bridge::ranges::port.max) {
        // The range is checked on the wider number first; a bare cast to 16 bits would turn 70000
        // into 4464.
        choice_.port = static_cast<std::uint16_t>(*v);
        store();
        return;
    }
    if (auto* f = widgets().get<engine::TextField>(kPort)) f->setText(engine::intText(choice_.port));
    // Touch stays off while the alert is up, and its button turns it on again; any other way of
    // closing it would have to do the same. The callback holds the app's state and not the scene.
    app_.state.canTouch = false;
    widgets().window({.name = kPortAlert,
                      .title = str("sorry"),
                      .text = str("bridgePortRange"),
                      .buttons = {str("ok")},
                      .onButton = [&st = app_.state](int) { st.canTouch = true; }});
}

// The order matters: the choice is saved before the hook runs, so a listener that reads the
// database finds the new values, and the status is read last, after the listener has reacted.
void BridgeSettingScene::store() {
    bridge::saveBridgeChoice(app_.db, choice_);
    callHook(app_.hooks.bridgeChoiceChanged);
    showStatus();
}

// What the bridge does now, while the screen is up; where no host runs (the runner), nothing.
void BridgeSettingScene::showStatus() {
    // There is no status line before the serve page is built or after destroy().
    if (!status_) return;
    status_->setText(app_.hooks.bridgeStatus ? str(app_.hooks.bridgeStatus()) : std::string());
}

// The bridge moves on its own (a console comes or goes): the line follows it once a second.
void BridgeSettingScene::watchStatus() {
    // Each call arms a single shot that shows the status and arms the next. The guard ties it to
    // the visit, so the chain stops when the screen is destroyed; calling this twice in one visit
    // would run two chains.
    app_.loop.after(kStatusMs, visit_.guard([this] {
        showStatus();
        watchStatus();
    }));
}

}  // namespace

// The scene keeps a reference to app, which therefore has to outlive it.
std::unique_ptr<engine::Scene> makeBridgeSettingScene(ScreenServices& app) {
    return std::make_unique<BridgeSettingScene>(app);
}
