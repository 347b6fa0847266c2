// The settings screen: working copies of the current user and the setting row, edited by the controls
// and written back by saveUser and saveSetting.

#include "scene/setting.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "engine/Lifetime.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "plugins/disconnect.h"
#include "plugins/tools.h"
#include "scene/ScreenServices.h"
#include "scene/settingLogin.h"
#include "scene/settingPlatforms.h"

namespace setting {
namespace {
int halfUp(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}
}  // namespace

// The four setters keep the metric and imperial fields in step: the entered value is stored
// exactly, the other one rounded. With a factor of 0.3937, 170 cm gives 66.93 and so 67 inches.
void setmhigh(User& user, int cm, double cmToInch) {
    user.mhigh = cm;
    user.imhigh = halfUp(cm * cmToInch);
}

// 67 inches give 170.18 and so 170 cm. Rounding loses detail: 171 cm also shows as 67 inches, and
// entering 67 there turns the metric value into 170.
void setimhigh(User& user, int inches) {
    user.imhigh = inches;
    user.mhigh = halfUp(inches * 2.54);
}

// With a factor of 2.2046, 70 kg give 154.3 and so 154 lbs.
void setmweight(User& user, int kg, double kgToLbs) {
    user.mweight = kg;
    user.imweight = halfUp(kg * kgToLbs);
}

// Divides by the factor that setmweight multiplies by, so 154 lbs lead back to 69.85 and thus 70
// kg. The factor must not be zero.
void setimweight(User& user, int lb, double kgToLbs) {
    user.imweight = lb;
    user.mweight = halfUp(lb / kgToLbs);
}

}  // namespace setting

namespace {

constexpr const char* kConnect = "btnConnect";
constexpr const char* kLoginButton = "btnShowLoginForm";
constexpr const char* kUnits = "btnunitChanger";
constexpr const char* kSex = "sexChanger";
constexpr const char* kNickname = "TXT_NICKNAME";
// Left out of kWidgets on purpose: destroy removes this window only when lockShown_ says that this
// screen put it up.
constexpr const char* kLock = "WIN_LOCK";
constexpr const char* kActiveTheme = "theme_8";
constexpr const char* kNormalTheme = "theme_3";
constexpr const char* kLcdFace = "DSEG7 Classic";  // the settings values' face, as the set-points'

// The widgets the screen makes, removed by name when it goes.
constexpr const char* kWidgets[] = {
    kConnect,     kLoginButton,        kUnits,        kSex,      kNickname,         "btnAge",    "btnmhigh",
    "btnmweight", "btnimhigh",         "btnimweight", "BLE_CHK", "btnTrainingApps", "LIST_USER", "DEL_ALERT",
    "ADD_ALERT",  "DEL_SUCCESS_ALERT", "LOGOUT_ALERT"};

// Mostly references, so a copy is cheap and still reaches the same objects. A callback that may
// outlive the scene can carry its own copy, as the disconnect question does.
struct Services {
    AppState& state;
    Hooks& hooks;
    engine::Stage& stage;
    engine::Loop& loop;
    Database& db;
    const i18n::Strings& strings;
    UIBase& ui;
    Bluetooth& bluetooth;
    Cloud& cloud;
    upload::Uploads& uploads;
    engine::SignInBrowser* browser;
    std::function<void()> userChanged;  // another profile may be current now
};

class SettingScene;

// The console link's hook while the screen exists; known by its type so that the screen withdraws
// only its own hook, never one a later screen installed.
struct RefreshHook {
    // Only compared with this in destroy, never followed.
    const SettingScene* scene;
    std::function<void()> refresh;  // does nothing once the visit that installed it is over
    void operator()() const { refresh(); }
};

// Edits go into user_ and setting_ first. showValues redraws the controls from these copies,
// saveUser and saveSetting store them, and lockScreenToSendSettingToDevice passes them on to a
// connected console while touches are blocked. refreshBtnConnect ends that block. Whatever has not
// been stored by then is stored in hide.
class SettingScene final : public engine::Scene {
  public:
    explicit SettingScene(Services s) : s_(s) {}

    void create(engine::Group& view) override;
    void show(engine::ScenePhase phase) override;
    void hide(engine::ScenePhase phase) override;
    void destroy() override;

    void refreshBtnConnect();

  private:
    std::string str(std::string_view key) const { return s_.strings.str(key).value_or(std::string(key)); }
    engine::Widgets& widgets() { return s_.stage.widgets(); }
    // The guard makes the callback do nothing once the visit has ended, so a timer need not be
    // cancelled when the screen goes.
    engine::TimerId later(std::int64_t ms, std::function<void()> fn) {
        return s_.loop.after(ms, visit_.guard(std::move(fn)));
    }

    void reload();
    void saveUser();
    void saveSetting();
    void updateValueInView();
    void showValues();
    void lockScreenToSendSettingToDevice();

    void buildProfileRow(engine::Group& view);
    void buildMeasures(engine::Group& view);
    engine::Text& valueText(engine::Group& group, double x, double y);
    void unitLabel(engine::Group& group, std::string_view text, double x, double y);

    void chooseUser();
    void addUser();
    void askDeleteUser();
    void deleteCurrentUser();
    void askLogout();
    void connectReleased();
    void loginButtonReleased();
    void showScreenWidgets(bool shown);

    void setmhigh(int cm);
    void setimhigh(int inches);
    void setmweight(int kg);
    void setimweight(int lb);
    void setAge(int age, bool released);

    Services s_;
    // The screen's timers, hooks and questions may outlive it.
    engine::Lifetime visit_;
    bool lockShown_ = false;  // WIN_LOCK is this screen's
    engine::TimerId lockTimer_ = 0;
    std::vector<User> users_;
    // May be ahead of the database: nickname, sex and height changes wait here until the next
    // saveUser.
    User user_;
    // Its currentUserId decides which profile deleteCurrentUser removes and whose workouts
    // askLogout counts.
    Setting setting_;

    // Nodes of the view, not owned here. They are null before buildMeasures and after destroy,
    // which is why showValues tests them.
    engine::Text *ageText_ = nullptr, *mhighText_ = nullptr, *mweightText_ = nullptr, *imhighText_ = nullptr,
                 *imweightText_ = nullptr;
    engine::Group *metricGroup_ = nullptr, *imperialGroup_ = nullptr;
    std::unique_ptr<SettingLogin> login_;
    std::unique_ptr<SettingPlatforms> platforms_;
};

// The order matters: the working copies are loaded before the controls, which take their first
// values from them, and updateValueInView comes once the controls exist.
void SettingScene::create(engine::Group& view) {
    // Opens the visit before the first guarded callback is made further down.
    visit_.begin();
    lockShown_ = false;
    auto& st = s_.state;
    s_.db.checkHasUser();
    reload();

    s_.ui.createBackground(view);
    // The last argument is the strip at the right that the connect button takes up: its centre
    // lies 84 from the edge and half its width is 78, together 162.
    s_.ui.navbar(view, str("setting"), {}, 84 + 156 / 2);  // the connect button's
    widgets().button({.name = kConnect,
                      .theme = kNormalTheme,
                      .label = str("connecttodevice"),
                      .x = st.screenW - 84,
                      .y = 20,
                      .width = 156,
                      .height = 32,
                      .fontSize = 14,
                      .onRelease = [this] { connectReleased(); }});
    buildProfileRow(view);
    buildMeasures(view);
    widgets().button({.name = "btnTrainingApps",
                      .theme = kNormalTheme,
                      .label = str("trainingApps"),
                      .x = st.screenW - 84,
                      .y = st.screenH * 0.68,
                      .width = 156,
                      .height = 32,
                      .fontSize = 14,
                      .onRelease = [this] { s_.ui.gotoScene("scene.bridgeSetting"); }});
    // While a form is over the screen, the screen's widgets are hidden and its touches ignored.
    const auto formOpened = [this](bool open) {
        showScreenWidgets(!open);
        s_.state.canTouch = !open;
    };
    // The last callback reloads the copies and redraws, but uses showValues and not
    // updateValueInView, so it starts no exchange with the console.
    login_ = std::make_unique<SettingLogin>(
        SettingLogin::Deps{widgets(), s_.strings, s_.cloud, s_.state, formOpened, [this] {
                               reload();
                               showValues();
                           }});
    login_->build(view);
    platforms_ = std::make_unique<SettingPlatforms>(SettingPlatforms::Deps{
        widgets(), s_.strings, s_.uploads, s_.browser, st.screenW, st.screenH, formOpened});
    platforms_->build(view, st.screenW - 84, st.screenH * 0.84, 156);
    s_.hooks.refreshBtnConnect = RefreshHook{this, visit_.guard([this] { refreshBtnConnect(); })};

    // Besides filling the controls, this starts an exchange and puts up the lock window if a
    // console is already connected.
    updateValueInView();

    // On other platforms the checkbox does not exist. Lookups of BLE_CHK then find nothing and are
    // skipped, and isBLE keeps its stored value.
    if (st.mobileType == "ios") {
        // Beside the units, where the right column's buttons leave it room.
        widgets().checkbox({.name = "BLE_CHK",
                            .x = st.screenW - 60,
                            .y = 116,
                            .size = 26,
                            .label = "BLE",
                            .checked = setting_.isBLE == 1,
                            .onChange = [this](bool checked) {
                                setting_.isBLE = checked ? 1 : 0;
                                saveSetting();
                            }});
    }
}

void SettingScene::show(engine::ScenePhase phase) {
    if (phase != engine::ScenePhase::Did) return;
    later(500, [this] {
        s_.ui.hideOtherScene();
        // A lock window up means an exchange is on its way; its end refreshes the button.
        if (!widgets().exists(kLock)) refreshBtnConnect();
    });
}

// Runs as the screen starts to leave and catches the edits that are not stored at once, such as
// the height.
void SettingScene::hide(engine::ScenePhase phase) {
    if (phase != engine::ScenePhase::Will) return;
    saveSetting();
    saveUser();
}

void SettingScene::destroy() {
    // target gives null unless the stored callable is exactly a RefreshHook, so an empty hook or
    // one of another kind is left alone. The pointer comparison spares the hook of another
    // settings scene.
    if (const auto* hook = s_.hooks.refreshBtnConnect.target<RefreshHook>(); hook && hook->scene == this)
        s_.hooks.refreshBtnConnect = nullptr;
    if (lockShown_) widgets().destroy(kLock);
    // Guarded callbacks go quiet here, before the widgets and nodes they would use are taken down.
    visit_.end();
    for (const char* name : kWidgets) widgets().destroy(name);
    if (login_) login_->destroy();
    login_.reset();
    if (platforms_) platforms_->destroy();
    platforms_.reset();
    // The nodes belong to the view; clearing the pointers keeps showValues from touching them
    // later.
    ageText_ = mhighText_ = mweightText_ = imhighText_ = imweightText_ = nullptr;
    metricGroup_ = imperialGroup_ = nullptr;
}

// --- working copies ---------------------------------------------------------------------------

void SettingScene::reload() {
    users_ = s_.db.users();
    if (auto user = s_.db.getCurrentUser()) user_ = *user;
    if (auto setting = s_.db.getSetting()) setting_ = *setting;
    s_.state.islogined = !user_.ovyUserId.empty();
    s_.state.user = user_;
    // Called last, when the shared state already holds the new profile. The function may be empty.
    if (s_.userChanged) s_.userChanged();
}

// Database and shared state are written together, so other parts of the app see the same profile
// that was stored.
void SettingScene::saveUser() {
    s_.db.saveUser(user_);
    s_.state.user = user_;
}

// Writes the database only. The units handler updates the shared copy of isMetric itself.
void SettingScene::saveSetting() {
    s_.db.saveSetting(setting_.currentUserId, setting_.isMetric, setting_.isBLE);
}

// For changes the console should hear about; showValues alone is for the rest.
void SettingScene::updateValueInView() {
    showValues();
    lockScreenToSendSettingToDevice();
}

// Everything the controls show, from the working copies; sends nothing.
void SettingScene::showValues() {
    auto& st = s_.state;
    st.islogined = !user_.ovyUserId.empty();
    // Controls are fetched by name and type, and one that is absent is passed over.
    if (auto* b = widgets().get<engine::Button>(kLoginButton)) {
        b->setLabel(str(st.islogined ? "logout" : "login"));
        b->setTheme(st.islogined ? kActiveTheme : kNormalTheme);
    }
    if (auto* f = widgets().get<engine::TextField>(kNickname)) f->setText(user_.nickname);
    // Both unit systems are refreshed, the hidden one included, so switching units shows current
    // numbers at once.
    const auto setDrag = [this](const char* name, int value) {
        if (auto* d = widgets().get<engine::DragValue>(name)) d->setValue(value);
    };
    setDrag("btnAge", user_.age);
    setDrag("btnmhigh", user_.mhigh);
    setDrag("btnmweight", user_.mweight);
    setDrag("btnimhigh", user_.imhigh);
    setDrag("btnimweight", user_.imweight);
    if (ageText_) ageText_->setText(engine::intText(user_.age));
    if (mhighText_) mhighText_->setText(engine::intText(user_.mhigh));
    if (mweightText_) mweightText_->setText(engine::intText(user_.mweight));
    if (imhighText_) imhighText_->setText(tools::inchToFtIn(user_.imhigh));
    if (imweightText_) imweightText_->setText(engine::intText(user_.imweight));
    // Anything but 2 selects the first entry. The units work the other way: 1 is metric and
    // anything else counts as imperial.
    if (auto* bar = widgets().get<engine::IconBar>(kSex)) bar->setSelected(user_.sex == 2 ? 2 : 1);
    if (auto* bar = widgets().get<engine::IconBar>(kUnits)) bar->setSelected(setting_.isMetric == 1 ? 1 : 2);
    if (metricGroup_) metricGroup_->setVisible(setting_.isMetric == 1);
    if (imperialGroup_) imperialGroup_->setVisible(setting_.isMetric != 1);
    if (auto* ble = widgets().get<engine::Checkbox>("BLE_CHK")) ble->setChecked(setting_.isBLE == 1);
}

// Does nothing without a connection. Otherwise touches stay blocked until refreshBtnConnect runs,
// either through the hook or when the timer fires.
void SettingScene::lockScreenToSendSettingToDevice() {
    auto& st = s_.state;
    if (!st.isConnected) return;
    st.canTouch = false;
    s_.bluetooth.resendUserAndSettingToDevice();
    widgets().lockWindow({.name = kLock, .label = str("pleaseWait"), .fadeInMs = 500});
    lockShown_ = true;
    // A new exchange gets its own four seconds.
    s_.loop.cancel(lockTimer_);
    // The fallback: if nothing has refreshed the button after four seconds, the screen is unlocked
    // anyway.
    lockTimer_ = later(4000, [this] { refreshBtnConnect(); });
}

// Shows one of three states: connected with the status query ended, connected but still querying,
// or not connected. It then unlocks the screen whichever state it found, so calling it during an
// exchange would lift the lock early; show checks for the window for that reason.
void SettingScene::refreshBtnConnect() {
    auto& st = s_.state;
    if (auto* button = widgets().get<engine::Button>(kConnect)) {
        if (st.isConnected && st.isEndDeviceStatusQuery) {
            // The tables name no console of unknown type by its key; it has a short name of its own.
            button->setLabel(s_.strings.str(st.device).value_or(str("unknownConsole")));
            button->setTheme(kActiveTheme);
        } else if (st.isConnected) {
            // Only the label changes here; the theme stays as it was until the query ends or the
            // connection is gone.
            button->setLabel(str("connecting"));
        } else {
            button->setLabel(str("connecttodevice"));
            button->setTheme(kNormalTheme);
        }
    }
    widgets().destroy(kLock);
    lockShown_ = false;
    st.canTouch = true;
}

// --- building ---------------------------------------------------------------------------------

void SettingScene::buildProfileRow(engine::Group& view) {
    const auto& st = s_.state;
    const double y = 72;
    // Takes the action as a member function pointer, so the three icons share one tap handler and
    // one test of canTouch.
    const auto icon = [&](const char* path, const char* name, double x, void (SettingScene::*action)()) {
        auto& image = view.addImage(path);
        image.setName(name);
        image.setPosition(x, y);
        image.setScale(0.8, 0.8);
        image.addTap([this, action](const engine::TapEvent&) {
            if (s_.state.canTouch) (this->*action)();
            return true;
        });
    };
    icon("icon/userSelect.png", "userSelect", 30, &SettingScene::chooseUser);
    icon("icon/add.png", "userAdd", 68, &SettingScene::addUser);
    icon("icon/delete.png", "userDelete", 106, &SettingScene::askDeleteUser);

    // Serves both the end of editing and the return key and may run twice for one entry, which is
    // harmless because it stores the same text. Only the working copy changes.
    const auto nicknameDone = [this](const std::string& text) {
        widgets().dismissKeyboard();
        user_.nickname = text;
    };
    widgets().textField({.name = kNickname,
                         .x = st.screenW / 2 - 20,
                         .y = y,
                         .width = 180,
                         .height = 30,
                         .text = user_.nickname,
                         .returnKey = "done",
                         .centred = true,
                         .onEditEnded = nicknameDone,
                         .onSubmitted = nicknameDone});
    // The label is a starting value; showValues replaces it at the end of create when the profile
    // is linked to an account.
    widgets().button({.name = kLoginButton,
                      .theme = kNormalTheme,
                      .label = str("login"),
                      .x = st.screenW - 84,
                      .y = y,
                      .width = 156,
                      .height = 32,
                      .fontSize = 14,
                      .onRelease = [this] { loginButtonReleased(); }});
    widgets().iconBar({.name = kUnits,
                       .x = st.screenW / 2,
                       .y = 116,
                       .width = 260,
                       .height = 30,
                       .entries = {{str("metric"), ""}, {str("imperial"), ""}},
                       .selected = setting_.isMetric == 1 ? 1 : 2,
                       .onPress = [this](int index) {
                           // The bar's index is stored as it is, so imperial becomes 2. Tests
                           // elsewhere compare with 1 only.
                           setting_.isMetric = index;
                           if (metricGroup_) metricGroup_->setVisible(index == 1);
                           if (imperialGroup_) imperialGroup_->setVisible(index != 1);
                           saveSetting();
                           // The resend takes no arguments, so both the stored row and the shared
                           // state have to hold the new unit before it starts.
                           s_.state.setting.isMetric = index;
                           lockScreenToSendSettingToDevice();
                       }});
}

// Anchored at its right edge, so longer numbers grow to the left and the unit beside it stays
// clear.
engine::Text& SettingScene::valueText(engine::Group& group, double x, double y) {
    auto& t = group.addText({.text = "", .font = kLcdFace, .size = 24, .align = engine::Align::Right});
    t.setAnchor(1, 0.5);
    t.setPosition(x, y);
    return t;
}

void SettingScene::unitLabel(engine::Group& group, std::string_view text, double x, double y) {
    auto& t = group.addText({.text = std::string(text), .size = 16, .align = engine::Align::Left});
    t.setAnchor(0, 0.5);
    t.setPosition(x, y);
}

// The metric and imperial groups occupy the same two rows, and only one of them is visible at a
// time. The age lies outside both.
void SettingScene::buildMeasures(engine::Group& view) {
    const auto& st = s_.state;
    // On a screen 320 high the rows lie at 166.4, 217.6 and 268.8.
    const double ageY = st.screenH * 0.52, highY = st.screenH * 0.68, weightY = st.screenH * 0.84;
    const double labelX = 24, valueX = 200, unitX = 208, dragX = 290;
    const std::pair<const char*, double> labels[] = {{"age", ageY}, {"high", highY}, {"weight", weightY}};
    for (const auto& [key, y] : labels) {
        auto& label = view.addText({.text = str(key), .size = 18, .align = engine::Align::Left});
        label.setName(std::string(key) + "Label");
        label.setAnchor(0, 0.5);
        label.setPosition(labelX, y);
    }
    ageText_ = &valueText(view, valueX, ageY);
    ageText_->setName("ageValue");

    const auto drag = [this](const char* name, engine::Group& host, double x, double y, double min,
                             double max, int value, std::function<void(double)> onChange,
                             std::function<void(double)> onRelease) {
        widgets().dragValue({.name = name,
                             .x = x,
                             .y = y,
                             .width = 64,
                             .height = 34,
                             .min = min,
                             .max = max,
                             .value = static_cast<double>(value),
                             .step = 1,
                             .sensitivity = 0.5,
                             .bubble = false,
                             .host = &host,
                             .onChange = std::move(onChange),
                             .onRelease = std::move(onRelease)});
    };
    // The age follows the drag in the working copy too, while storing and sending wait for the
    // release. That keeps a drag from starting an exchange at each step.
    drag(
        "btnAge", view, dragX, ageY, 13, 80, user_.age,
        [this](double v) { setAge(static_cast<int>(v), false); },
        [this](double v) { setAge(static_cast<int>(v), true); });

    metricGroup_ = &view.addGroup("metricGroup");
    mhighText_ = &valueText(*metricGroup_, valueX, highY);
    mhighText_->setName("mhighValue");
    unitLabel(*metricGroup_, "cm", unitX, highY);
    mweightText_ = &valueText(*metricGroup_, valueX, weightY);
    mweightText_->setName("mweightValue");
    unitLabel(*metricGroup_, "kg", unitX, weightY);
    // While dragging, only the text changes. The release goes through setmhigh, which also works
    // out the inches. The text pointer is used untested, so it must be set before this control is
    // made.
    drag(
        "btnmhigh", *metricGroup_, dragX, highY, 1, 300, user_.mhigh,
        [this](double v) { mhighText_->setText(engine::intText(static_cast<int>(v))); },
        [this](double v) { setmhigh(static_cast<int>(v)); });
    drag(
        "btnmweight", *metricGroup_, dragX, weightY, 23, 180, user_.mweight,
        [this](double v) { mweightText_->setText(engine::intText(static_cast<int>(v))); },
        [this](double v) { setmweight(static_cast<int>(v)); });

    imperialGroup_ = &view.addGroup("imperialGroup");
    imhighText_ = &valueText(*imperialGroup_, valueX, highY);
    imhighText_->setName("imhighValue");
    unitLabel(*imperialGroup_, "ft.in", unitX, highY);
    imweightText_ = &valueText(*imperialGroup_, valueX, weightY);
    imweightText_->setName("imweightValue");
    unitLabel(*imperialGroup_, "lbs", unitX, weightY);
    // The value is in whole inches, up to 119, which is 9 feet 11; the text alone shows feet and
    // inches.
    drag(
        "btnimhigh", *imperialGroup_, dragX, highY, 0, 119, user_.imhigh,
        [this](double v) { imhighText_->setText(tools::inchToFtIn(static_cast<int>(v))); },
        [this](double v) { setimhigh(static_cast<int>(v)); });
    drag(
        "btnimweight", *imperialGroup_, dragX, weightY, 50, 400, user_.imweight,
        [this](double v) { imweightText_->setText(engine::intText(static_cast<int>(v))); },
        [this](double v) { setimweight(static_cast<int>(v)); });

    // Right of the age's drag box, narrower where the screen leaves less (the 4:3 tablet).
    const double sexWidth = std::min(170.0, st.screenW - 10 - (dragX + 32 + 10));
    widgets().iconBar({.name = kSex,
                       .x = st.screenW - 10 - sexWidth / 2,
                       .y = ageY,
                       .width = sexWidth,
                       .height = 30,
                       .entries = {{str("man"), ""}, {str("woman"), ""}},
                       .selected = user_.sex == 2 ? 2 : 1,
                       .onPress = [this](int index) { user_.sex = index; }});
}

// --- measures ---------------------------------------------------------------------------------

void SettingScene::setAge(int age, bool released) {
    user_.age = age;
    if (ageText_) ageText_->setText(engine::intText(age));
    if (!released) return;
    saveUser();
    lockScreenToSendSettingToDevice();
}

// Neither stores nor sends. The height reaches the database with the next saveUser, at the latest
// in hide.
void SettingScene::setmhigh(int cm) {
    setting::setmhigh(user_, cm, s_.state.cmToInch);
    showValues();
}

void SettingScene::setimhigh(int inches) {
    setting::setimhigh(user_, inches);
    showValues();
}

// Unlike the height, a new weight is stored and sent at once. saveUser comes first because the
// resend is given no values and the shared state must already hold the new ones.
void SettingScene::setmweight(int kg) {
    setting::setmweight(user_, kg, s_.state.kgToLbs);
    showValues();
    saveUser();
    lockScreenToSendSettingToDevice();
}

void SettingScene::setimweight(int lb) {
    setting::setimweight(user_, lb, s_.state.kgToLbs);
    showValues();
    saveUser();
    lockScreenToSendSettingToDevice();
}

// --- profiles ---------------------------------------------------------------------------------

void SettingScene::chooseUser() {
    auto& st = s_.state;
    st.canTouch = false;
    saveUser();
    users_ = s_.db.users();
    auto& list = widgets().list({.name = "LIST_USER",
                                 .left = st.screenW * 0.15,
                                 .top = st.screenH * 0.3,
                                 .width = st.screenW * 0.7,
                                 .height = st.screenH * 0.6,
                                 .caption = str("chooseUserTitle"),
                                 .fontSize = 16,
                                 .scrollBar = true,
                                 .onChoose = [this](const engine::ListRow& row, int) {
                                     // Copied out of the row, which disappears together with the
                                     // list.
                                     const std::int64_t id = row.desc.id;
                                     // The list goes after this event: its rows are still being read.
                                     s_.loop.after(0, [&w = widgets()] { w.destroy("LIST_USER"); });
                                     s_.state.canTouch = true;
                                     // Has to precede reload, which loads whichever profile is
                                     // current.
                                     s_.db.setCurrentUserId(id);
                                     reload();
                                     updateValueInView();
                                 }});
    for (const User& u : users_) list.addRow({.text = u.nickname, .id = u.id, .deletable = false});
}

// Saves the edited profile first, since reload replaces the working copy.
void SettingScene::addUser() {
    saveUser();
    s_.db.addNewUser();
    reload();
    updateValueInView();
    s_.state.canTouch = false;
    widgets().window({.name = "ADD_ALERT",
                      .title = str("successTitle"),
                      .text = str("addUserSuccess"),
                      .buttons = {str("ok")},
                      .onButton = [&st = s_.state](int) { st.canTouch = true; }});
}

void SettingScene::askDeleteUser() {
    s_.state.canTouch = false;
    widgets().window({.name = "DEL_ALERT",
                      .title = str("askDeleteTitle"),
                      .text = str("askDeleteUser"),
                      .buttons = {str("yes"), str("no")},
                      .fadeInMs = 500,
                      .onButton = [this, remove = visit_.guard([this] { deleteCurrentUser(); })](int index) {
                          // Touches come back for either answer; only the first button, yes,
                          // deletes, and only while the visit lasts.
                          s_.state.canTouch = true;
                          if (index == 1) remove();
                      }});
}

// Removes the profile with its workouts, then picks the newest one left or adds a new one, so the
// app is not left without a profile. There is no saveUser here, as it would write the deleted
// profile again.
void SettingScene::deleteCurrentUser() {
    const std::int64_t id = setting_.currentUserId;
    s_.db.deleteUser(id);
    s_.db.deleteHistoryOfUser(id);
    // Asked after the deletion, so the profile just removed cannot be the answer.
    if (const auto newest = s_.db.newestUserId()) {
        s_.db.setCurrentUserId(*newest);
    } else {
        s_.db.addNewUser();
    }
    // Without this, hide would later pass the deleted profile, still in user_, to saveUser.
    reload();
    updateValueInView();
    s_.state.canTouch = false;
    widgets().window({.name = "DEL_SUCCESS_ALERT",
                      .title = str("successTitle"),
                      .text = str("delUserSuccess"),
                      .buttons = {str("okay")},
                      .onButton = [&st = s_.state](int) { st.canTouch = true; }});
}

// --- console and cloud ------------------------------------------------------------------------

void SettingScene::connectReleased() {
    auto& st = s_.state;
    if (!st.canTouch) return;
    if (!st.isConnected) {
        s_.ui.showDevicesButton();
        return;
    }
    // The question may be answered after the screen has gone. The state changes and the command
    // therefore use the copied services, and only the button, reached through this, depends on
    // still().
    disconnect::ask(st, widgets(), s_.strings, [this, svc = s_, still = visit_.watch()] {
        svc.state.isConnected = false;
        svc.state.isEndDeviceStatusQuery = false;
        svc.bluetooth.speak("0500000000");
        if (!still()) return;
        if (auto* button = widgets().get<engine::Button>(kConnect)) {
            button->setLabel(str("connecttodevice"));
            button->setTheme(kNormalTheme);
        }
    });
}

// Only reachable after create, which makes login_; it is used without a test.
void SettingScene::loginButtonReleased() {
    if (!s_.state.islogined) {
        login_->open();
        return;
    }
    askLogout();
}

// Logging out takes the linked profile and its history off the device, so it asks first, in the
// words of the delete question, and says what goes.
void SettingScene::askLogout() {
    s_.state.canTouch = false;
    // The bounds enclose every date with a four-digit year, so the count covers the profile's
    // whole history.
    const auto workouts = s_.db.searchHistory(setting_.currentUserId, "0000-01-01", "9999-12-31").size();
    std::string gone = str("logoutRemoves");
    // Replaces the first occurrence of each mark and skips one the translation lacks: with 12
    // workouts, "%2" becomes "12". The first pair spells out its type so that the braced second
    // one can take it.
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%1", user_.nickname},
                                      {"%2", engine::intText(std::int64_t(workouts))}})
        if (const auto at = gone.find(mark); at != std::string::npos) gone.replace(at, mark.size(), value);
    widgets().window({.name = "LOGOUT_ALERT",
                      .title = str("askDeleteTitle"),
                      .text = str("askDeleteUser") + "\n" + gone,
                      .buttons = {str("yes"), str("no")},
                      .onButton = [this, still = visit_.watch()](int index) {
                          s_.state.canTouch = true;
                          if (index != 1 || !still()) return;
                          s_.state.islogined = false;
                          if (auto* b = widgets().get<engine::Button>(kLoginButton))
                              b->setLabel(str("login"));
                          // Its reload works out islogined afresh from the profile that is current
                          // afterwards.
                          deleteCurrentUser();
                      }});
}

// Widgets lie above the screen's drawing, a form's shade included: a form hides them instead.
void SettingScene::showScreenWidgets(bool shown) {
    // Names that do not exist at the moment are skipped. A new control on this screen needs an
    // entry here to be hidden under a form, and one in kWidgets to be removed with the screen.
    for (const char* name :
         {kNickname, kConnect, kLoginButton, kUnits, kSex, "btnAge", "btnmhigh", "btnmweight", "btnimhigh",
          "btnimweight", "BLE_CHK", "btnTrainingApps", SettingPlatforms::kButton})
        if (auto* w = widgets().find(name)) w->setVisible(shown);
}

}  // namespace

std::unique_ptr<engine::Scene> makeSettingScene(ScreenServices& app) {
    // The values are matched to the fields of Services by position, so their order must follow the
    // declaration.
    return std::make_unique<SettingScene>(Services{app.state, app.hooks, app.stage, app.loop, app.db,
                                                   app.strings, app.ui, app.bluetooth, app.cloud, app.uploads,
                                                   app.signInBrowser, app.followUserStrap});
}
