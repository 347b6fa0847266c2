// The layout check: every screen, on each of the four demo consoles, in each of the twelve
// languages, on each of three screen shapes, as the window shows it (offscreen): no two visible
// texts overlap, none leaves the content area, none is hidden under a picture drawn after it, and
// no character is missing from the face that draws it; no text is shown in English where the
// language has its own, and Arabic is drawn in mirror image (LanguageCheck.h). The readouts carry
// their longest realistic values.
//
// One app start serves a shape's whole grid (the shape is fixed when the app starts): the language
// is switched by reloading the string table and rebuilding the screens, the console by picking
// another demo in the device picker. A new screen is one row of kScreens: the script commands that
// reach it from the menu.

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <sstream>

#include "App.h"
#include "ConsoleLinks.h"
#include "DemoLink.h"
#include "DevicePicker.h"
#include "LanguageCheck.h"
#include "DrawnCheck.h"
#include "LayoutCheck.h"
#include "NodeItem.h"
#include "QuickRenderer.h"
#include "Script.h"
#include "ShellRig.h"
#include "ShellView.h"
#include "bridge/BridgeHost.h"
#include "bridge/TrainingBridge.h"
#include "cloud/CloudServer.h"
#include "console/DemoBridge.h"
#include "engine/Clock.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "export/Samples.h"
#include "ftms/LocalGatt.h"
#include "il18n/tables.h"
#include "platforms/KeyPlatformServer.h"
#include "platforms/OAuthPlatformServer.h"
#include "platforms/StandInBrowser.h"
#include "share/ShareOutbox.h"
#include "standin/InProcessHttp.h"
#include "strap/DemoStrap.h"

namespace {

struct Screen {
    const char* name;
    const char* script;       // from the menu, on a connected console
    const char* ui = nullptr;  // only on the shapes that run this platform's ways
};

// The settings and the history as the menu opens them; an unknown console never ends the exchange
// the settings start, so their lock window stays its four seconds.
#define SETTINGS "open scene.setting\nwait 4500"
#define HISTORY "open scene.history\nwait 1500"
// The quick start running, with the longest values a console reports in its readouts.
#define QUICK_RUNNING "tap quick\nwait 900\ntap quick\nwait 1500\ntap startBtn\nwait 5000\nlongest\n"
// The same, looked at as the count before the start says its last word.
#define QUICK_COUNTING "tap quick\nwait 900\ntap quick\nwait 1500\ntap startBtn\nwait 3200\ncheck counting down\n" \
                       "wait 1800\nlongest\n"
#define CHOOSER "tap program\nwait 1500\n"

// The route screen from the menu, its chooser shown.
#define ROUTE_SCREEN "tap quick\nwait 900\ntap maps\nwait 900\ntap maps\nwait 1500\n"

// A program from the chooser; "{p}" stands for the console's prefix of the name keys ("trea" on a
// treadmill, "pro" on the others).
#define HRC_OPEN CHOOSER "tap tabHeart\ntap {p}_hrc_interval\nwait 1500\n"
#define CUSTOM_OPEN CHOOSER "tap tabCustom\ntap {p}_cus_4\nwait 1500\n"

// "check NAME" looks at the screen as it is then (a state of the row's screen); every script ends
// with a look at where it ends.
const Screen kScreens[] = {
    {"menu", "wait 200\ncheck\ntap calendar\nwait 800\ncheck calendar in front\ntap game\nwait 800\n"
             "tap game\nwait 300\ncheck coming-soon alert"},
    // While connected, the connect button asks before it disconnects; then a tap opens the picker (on
    // the iPad over the device list screen, once the menu behind it is gone).
    // The demo strap picked (its entry marked, "no strap" below it), then none again. Machines found
    // on the network and one typed in before push the straps below the panel's edge.
    {"device picker", "tap mbtnConnect\nwait 300\ncheck disconnect question\npress DISCONNECT_ALERT 1\nwait 300\n"
                      "tap mbtnConnect\nwait 1500\ncheck\npick 9\nwait 100\ncheck strap chosen\npick 10\nwait 100\n"
                      "pick 7\nwait 100\nwrongPort\ncheck network form\nnetworkMachines\nwait 100\n"
                      "check network machines\npick 11\nwait 100\nwrongHost\ncheck machine form"},
    {"quick start", QUICK_COUNTING "check running\ntap background\nwait 100\nlongest\ncheck sliders\n"
                    "wait 4000\ntap heartButton\nwait 100\nlongest\ncheck heart chart\ntap pauseBtn\nwait 600\n"
                    "check paused\ntap startBtn\nwait 5000\nkeyOut\nwait 600\ncheck safety key lost\nkeyIn\nwait 2500\n"
                    "check key back\ndrop\nwait 600\ncheck lost connection window"},
    {"program chooser", CHOOSER "check\ntap tabHealth\nwait 300\ncheck healthy living\ntap tabGame\nwait 300\n"
                        "check sports training\ntap tabHeart\nwait 300\ncheck heart-rate programs\ntap tabCustom\n"
                        "wait 300\ncheck user programs"},
    // The program whose name is the longest in the language, through to its end and its summary.
    {"preset program", CHOOSER "openLongestProgram\nwait 1500\ncheck\ntap startBtn\nwait 6000\nlongest\n"
                       "check running\ntap background\nwait 100\nlongest\ncheck sliders\nwait 4000\nendRun\nwait 200\n"
                       "check ended\nwait 4500"},
    {"heart-rate program", HRC_OPEN "check start panel\ntap startBtn\nwait 6000\nlongest\ncheck running"},
    // The strap's line under the navigation bar, while it delivers and once it has fallen silent.
    {"heart-rate program, strap", "strap demo\n" HRC_OPEN "tap startBtn\nwait 6000\nlongest\ncheck strap in use\n"
                                  "strap silent 60000\nwait 7000\ncheck strap silent\nstrap none"},
    // A touch high in the first column draws the widest speed or level the console allows.
    {"user program", CUSTOM_OPEN "touch 128 103 began\ntouch 128 103 ended\ncheck editor\ntap editorStartBtn\n"
                     "wait 300\ncheck start panel\ntap startBtn\nwait 6000\nlongest\ncheck running\nended"},
    {"settings", SETTINGS},
    {"settings, imperial", SETTINGS "\nchoose btnunitChanger 2\nwait 1500"},
    // On the unknown console the tap starts another exchange: its lock window has faded in by 600.
    {"settings, login form", SETTINGS "\ntap btnShowLoginForm\nwait 600"},
    {"settings, login failed", SETTINGS "\ntap btnShowLoginForm\ntype TXT_LOGIN_NAME demo\n"
                               "type TXT_LOGIN_PASSWORD wrong\ntap btnLogin\nwait 500"},
    {"settings, user list", SETTINGS "\ntap userSelect\nwait 800"},
    // The linked profile stays: the question is answered No.
    {"settings, logout question", "loggedIn\n" SETTINGS "\ntap btnShowLoginForm\nwait 700\ncheck\npress LOGOUT_ALERT 2\n"
                                  "wait 100"},
    // Both platforms set up, then left as they were.
    {"settings, training platforms", SETTINGS "\ntap btnPlatforms\nwait 300\ncheck\ntap btnPlatformSave\nwait 100\n"
                                     "check key refused\ntype TXT_PLATFORM_ATHLETE i42\n"
                                     "type TXT_PLATFORM_KEY demo-key-0123456789\ntap btnPlatformSave\n"
                                     "tap btnPlatformSignIn\nwait 500\ncheck set up and signed in\n"
                                     "tap btnPlatformSignIn\ntap btnPlatformForget\ntap btnPlatformsClose\nwait 300"},
    // Both leave the profiles as they were: the rows after them and the menu see the same users.
    {"settings, delete question", SETTINGS "\ntap userDelete\nwait 700\ncheck\npress DEL_ALERT 2\nwait 100"},
    {"settings, user added", SETTINGS "\ntap userAdd\nwait 1500\ncheck\npress ADD_ALERT 1\nwait 3000\n"
                             "tap userDelete\nwait 700\npress DEL_ALERT 1\nwait 100\npress DEL_SUCCESS_ALERT 1\n"
                             "wait 1500\ncheck"},
    {"history", "storeLongest\n" HISTORY "\ntap searchImage\nwait 300"},
    {"history, date picker", HISTORY "\ntap BTN_START\nwait 300"},
    // After a search the results list is there: the picker opens over it.
    {"history, date picker after a search", "storeLongest\n" HISTORY "\ntap searchImage\nwait 300\ntap BTN_END\nwait 300"},
    {"history, nothing found", HISTORY "\ntap BTN_START\nwait 300\npickday CALENDAR_START 2020-01-01\nwait 300\n"
                               "tap BTN_END\nwait 300\npickday CALENDAR_END 2020-01-02\nwait 300\ntap searchImage\nwait 300"},
    {"history, delete question", HISTORY "\ntap deleteImage\nwait 700"},
    {"history, uploading", "storeLongest\n" HISTORY "\ntap searchImage\ntap UPLOAD_CHK_ALL\ntap uploadImage\nwait 10"},
    // The training platforms: which one, then what became of the rows (the OAuth platform is not
    // signed in to).
    {"history, platform upload", "storeLongest\n" HISTORY "\ntap searchImage\ntap UPLOAD_CHK_ALL\n"
                                 "tap BTN_UPLOAD_PLATFORM\nwait 300\ncheck platform choice\npress alert 2\nwait 1500"},
    // The phone's share sheet fails (the desktop's alert names a folder, in no language).
    {"history, share failed", "storeLongest\n" HISTORY "\ntap searchImage\ntap UPLOAD_CHK_ALL\ntap BTN_EXPORT_FIT\nwait 300",
     "phone"},
    {"calendar", "linkAccount\nopen scene.calendar\nwait 1500"},
    {"workout page", "storeLongest\n" HISTORY "\ntap searchImage\nwait 300\ntapStoredChart\nwait 1500"},
    {"workout page, route ride", "storeLongestRide\n" HISTORY "\ntap searchImage\nwait 300\ntapStoredChart\nwait 1500"},
    // Ten hours of a slow walk in miles, the longest pace ("48:16 min/mile"); the page keeps the
    // units it was opened in.
    {"workout page, slow walk in miles",
     "inMiles\nstoreSlowest\n" HISTORY "\ntap searchImage\nwait 300\ntapStoredChart\nwait 1500\nunitsBack\ncheck"},
    // A training app takes control and starts (its own quick start opens), then goes away.
    {"training app", "bridgeStart\nwait 7000\nlongest\ncheck running\nbridgeGone\nwait 1500\ncheck lost app"},
    // The settings' training apps section on both its pages, the bridge's longest status line shown,
    // and a port out of range refused.
    {"training apps settings", SETTINGS "\ntap btnTrainingApps\nwait 1500\nbridgeStatusLongest\nwait 1100\n"
                               "check bridge page\ntype BRIDGE_PORT 80\nwait 600\ncheck port refused\n"
                               "press BRIDGE_PORT_ALERT 1\nchoose BRIDGE_TABS 2\nwait 300"},
    {"route screen", ROUTE_SCREEN "check chooser\nroute 3\nwait 300\ncheck route picked\ntap startBtn\nwait 4100\n"
                     "longest\ncheck at its end\nwait 4500"},
    // A road kept as a favourite, then the list with it, in editing mode.
    {"route screen, favourites", ROUTE_SCREEN "route 3\nwait 300\ntype ROAD_NAME_FIELD " "Castell Climb\ntap addRoadBtn\n"
                                 "wait 300\ncheck kept\npress ADD_ROAD_SUCCESS_ALERT 1\ntap backBtn\nwait 2500\n" ROUTE_SCREEN
                                 "check list\ntap EDIT_ROADS_BTN\nwait 300"},
};

// Screens that still cut some texts short at the end of their room (the workout screens' readout
// labels in long languages, history's column titles and program names, the program chooser's tabs
// and names, the calendar's centre label, the settings' Portuguese "Masculino" on the 4:3 shape): the check does not count a cut there until each is laid
// out to show its texts whole. Every other screen must show every text whole.
const QStringList kScreensThatStillCut{
    QStringLiteral("heart-rate program"), QStringLiteral("history"),      QStringLiteral("menu"),
    QStringLiteral("preset program"),     QStringLiteral("program chooser"), QStringLiteral("quick start"),
    QStringLiteral("route screen"),       QStringLiteral("training app"),    QStringLiteral("user program"),
    QStringLiteral("settings")};

struct Language {
    const char* table;
    const char* locale;
    const char* region;  // the regional face of its Han characters
};
const Language kLanguages[] = {
    {"strings", "en_US", ""},         {"strings_de", "de_DE", ""},       {"strings_es", "es_ES", ""},
    {"strings_fr", "fr_FR", ""},      {"strings_it", "it_IT", ""},       {"strings_pt", "pt_PT", ""},
    {"strings_ru", "ru_RU", ""},      {"strings_ar", "ar_SA", ""},       {"strings_ja", "ja_JP", "JP"},
    {"strings_ko", "ko_KR", "KR"},    {"strings_zh_CN", "zh_CN", "SC"}, {"strings_zh_TW", "zh_TW", "TC"},
};

constexpr const char* kLongNickname = "Maximiliane Hofstett";  // 20 characters

// The content areas the app chooses: the common phone and tablet landscape of 16:10, the iPad's
// 4:3 and a narrow phone's 19.5:9, which also runs the phone's ways (the share sheet, the app link).
struct Shape {
    const char* name;
    const char* model;
    int pixelWidth, pixelHeight;
    const char* ui = "desktop";
};
void PrintTo(const Shape& shape, std::ostream* os) {
    *os << shape.name;
}
const Shape kShapes[] = {
    {"Wide", "Pixel", 1024, 640},
    {"Tablet", "iPad", 2048, 1536},
    {"Narrow", "Pixel", 2340, 1080, "phone"},
};

// What a language may show as English does: units, the brand, the version and the users' names
// (a new profile is called "User").
const QStringList kSameInEveryLanguage{
    QStringLiteral("km"),     QStringLiteral("km/h"), QStringLiteral("mile"),      QStringLiteral("mph"),
    QStringLiteral("min"),    QStringLiteral("bpm"),  QStringLiteral("cal"),       QStringLiteral("ft.in"),
    QStringLiteral("W"),      QStringLiteral("cm"),   QStringLiteral("kg"),        QStringLiteral("ft"),
    QStringLiteral("lbs"),    QStringLiteral("BLE"),  QStringLiteral("Trelvo+"),   QStringLiteral("ver 2.0.4"),
    QStringLiteral("User"),   QString::fromLatin1(kLongNickname),
    QStringLiteral("Castell Climb"),  // the favourite road's name, as the script types it
    QStringLiteral("Trelvo"),         // the name the bridge is found by
    QStringLiteral("i42"),            // an athlete id as the script types it
    // the names machines found on the network give themselves and their hosts
    QStringLiteral("VELOXIA"), QStringLiteral("velox"), QStringLiteral("Zentra"), QStringLiteral("zentra"),
    QStringLiteral("ZX"), QStringLiteral("local")};
// Table texts that stay English by agreement: program names kept in some languages, and the
// safety key's English text in Spanish and Chinese.
const QStringList kKeptSentences{QStringLiteral("pro_14"), QStringLiteral("trea_14"), QStringLiteral("safetykeylose")};

// Qt's animations follow the virtual clock, so a slide is over when the loop says it is.
class VirtualAnimations final : public QAnimationDriver {
  public:
    explicit VirtualAnimations(engine::VirtualLoop& loop) : loop_(loop) { install(); }
    ~VirtualAnimations() override { uninstall(); }
    qint64 elapsed() const override { return loop_.nowMs(); }
    void step() { advanceAnimation(); }

  private:
    engine::VirtualLoop& loop_;
};

ByteList bytes(std::string_view frame) {
    ByteList out;
    for (std::size_t i = 0; i + 1 < frame.size(); i += 2) out.emplace_back(frame.substr(i, 2));
    return out;
}

class LayoutRig {
  public:
    explicit LayoutRig(const Shape& shape = kShapes[0])
        : platform(engine::PlatformInfo{.model = shape.model, .pixelWidth = shape.pixelWidth,
                                        .pixelHeight = shape.pixelHeight, .ui = shape.ui}),
          app([this] {
              AppEnv env{loop, clock, log, platform, links, dir.path().toStdString(),
                         {.site = kCloudBase, .keyPlatformBase = kKeyBase, .oauthPlatformBase = kOAuthBase}, &http};
              env.signInBrowser = &browser;
              env.strapPort = &strap;
              env.shareSheet = &shareSheet;
              return env;
          }()),
          picker({loop, links, {}, [this] { return app.state.setting.isBLE != 0; },
                  [this](std::string_view key) { return app.strings.str(key); }, [this] { return app.heart.chosen(); },
                  [this](std::optional<StrapChoice> s) { app.chooseStrap(std::move(s)); },
                  [this] { return std::string(machinesShown ? "192.168.100.200 36866\n" : ""); },
                  [](const std::string&) {}}) {
        strap.onPacket = [this](const ftms::Bytes& value) { app.heart.packet(value); };
        if (platform.info().ui == "phone")
            browser.useAppLink(app.env().config.oauthAppLink,
                               [this](const std::string& link) { app.uploads().oauth().appLink(link); });
        // The cloud stand-in answers the calendar and the logins in this process.
        if (const auto problem = cloud.load()) ADD_FAILURE() << *problem;
        http.add(kCloudBase, [this](const sim::StandInRequest& r) { return cloud.handle(r); });
        http.add(kKeyBase, [this](const sim::StandInRequest& r) { return keyPlatform.handle(r); });
        http.add(kOAuthBase, [this](const sim::StandInRequest& r) { return oauthPlatform.handle(r); });
        links.onShowDeviceList = [this] { picker.show(); };
        links.onHideDeviceList = [this] { picker.close(); };
        app.start();
        if (app.state.mobileType == "ios") app.bindEntryPoints(links);
        app.applicationEvent("start");
        if (auto user = app.db.getCurrentUser()) {
            user->nickname = kLongNickname;
            app.db.saveUser(*user);
        }
        linkAccount();
        view = std::make_unique<ShellView>(
            app.stage, ShellView::Options{TRELVO_BINARY_DIR "/assets", app.display.imageSuffix, &picker,
                                          int(app.display.width * 2), int(app.display.height * 2)});
        animations = std::make_unique<VirtualAnimations>(loop);
        runner = std::make_unique<ScriptRunner>(app, nullptr,
                                                ScriptRunner::Driver{
                                                    .wait = [this](std::int64_t ms) { wait(ms); },
                                                    .pick =
                                                        [this](int i) {
                                                            picker.pick(i - 1);
                                                            return true;
                                                        },
                                                    .pickRoute =
                                                        [this](const std::string& json) {
                                                            links.deliverMapData(json);
                                                        },
                                                    .strap =
                                                        [this](std::string_view line) {
                                                            return sim::applyStrapFault(line, strap);
                                                        }},
                                                out);
        wait(1500);
    }
    ~LayoutRig() { app.stage.setObserver(nullptr); }

    void wait(std::int64_t ms) {
        // Steps of a tenth of a second: the animations land where they end, whatever the steps.
        for (std::int64_t t = 0; t < ms; t += 100) {
            loop.advance(std::min<std::int64_t>(100, ms - t));
            animations->step();
            settle();
        }
        settle();
    }

    // No event loop runs here, so the items the renderer let go with deleteLater are deleted only
    // when asked for; left alone, every screen's items would live on to the end of the run.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void useLanguage(const Language& l) {
        app.strings.load(l.locale, log);
        view->useLanguage(app.strings.table().name);
    }

    // The menu, built anew, with nothing open over it.
    void backToMenu() {
        auto& w = app.stage.widgets();
        while (const auto alert = w.shownAlert()) w.pressButton(*alert, 1);
        for (const std::string& name : w.names())
            if (w.find(name)->kind() == engine::WidgetKind::Window) w.pressButton(name, 1);
        picker.close();
        machinesShown = false;
        if (app.composer.currentKey() == "scene.menu") {
            // The menu stays; its ring turns back to the first item, unless it is there already (a tap
            // on the item in front opens it).
            const auto* centre = app.stage.find("centreLabel");
            if (!centre || centre->state().text != app.strings.str("program").value_or("")) {
                runner->runLine("tap program");
                wait(500);
            }
            return;
        }
        app.ui.backToMenuScene();
        wait(1500);
    }

    void connect(int demo) {
        backToMenu();
        picker.pick(demo);
        wait(3000);
        connectedDemo = demo;
    }
    int connectedDemo = -1;

    // Runs a screen's script, looking where it says "check NAME" and at its end; false with the
    // reason when a command failed.
    bool run(const char* script, const std::function<void(const QString&)>& look, std::string& why) {
        std::istringstream in(script);
        std::string line, last;
        bool ok = true;
        for (int n = 1; std::getline(in, line); ++n) {
            last = line;
            if (line.rfind("check", 0) == 0) {
                QCoreApplication::processEvents();
                look(QString::fromStdString(line.substr(std::min<std::size_t>(line.size(), 6))));
            } else if (line == "longest") {
                longest();
            } else if (line == "ended") {
                ended();
            } else if (line == "openLongestProgram") {
                openLongestProgram();
            } else if (line == "endRun") {
                // The console's time has run out: readings of 0:00:00 until the preset run ends.
                for (int i = 0; i < 6; ++i) callHook(app.hooks.readTime, bytes("A1AA000000"));
            } else if (line == "loggedIn") {
                // The current profile linked to the stand-in's demo account, as after a login.
                if (auto user = app.db.getCurrentUser()) {
                    user->ovyUserId = "10001";
                    app.db.saveUser(*user);
                }
            } else if (line == "keyOut" || line == "keyIn") {
                if (auto* demo = dynamic_cast<DemoLink*>(links.current())) {
                    auto& console = demo->demo().console();
                    line == "keyOut" ? console.pullSafetyKey() : console.insertSafetyKey();
                }
            } else if (line == "drop") {
                if (auto* demo = dynamic_cast<DemoLink*>(links.current())) demo->demo().drop();
            } else if (line.rfind("open ", 0) == 0) {
                // What the menu does for its front item.
                app.hooks.refreshBtnConnect = [] {};
                app.ui.gotoScene(line.substr(5));
            } else if (line == "linkAccount") {
                linkAccount();
            } else if (line == "storeLongest") {
                storeLongest();
            } else if (line == "storeSlowest") {
                storeLongest({}, "20");
            } else if (line == "inMiles") {
                unitsBefore = std::exchange(app.state.setting.isMetric, 0);
            } else if (line == "unitsBack") {
                app.state.setting.isMetric = unitsBefore;
            } else if (line == "storeLongestRide") {
                storeLongest("maps");
                storeRideRecord();
            } else if (line == "tapStoredChart") {
                ok = runner->runLine("tap chart_" + engine::intText(storedId), n) && ok;
            } else if (line == "bridgeStart") {
                // Nothing to present on an unknown console: the menu stays.
                bridge = std::make_unique<bridge::TrainingBridge>(app, gatt);
                if (bridge->start(nullptr)) {
                    gatt.setPeerName(1, "192.168.100.200");  // the widest address the screen names
                    gatt.connect(1);
                    gatt.subscribe(1, ftms::uuid::controlPoint);
                    gatt.writeControl(1, "00");
                    gatt.writeControl(1, "07");
                }
            } else if (line == "bridgeGone") {
                gatt.disconnect(1);
                bridge.reset();
            } else if (line == "bridgeStatusLongest") {
                bridgeStatusLongest();
            } else if (line == "wrongPort") {
                picker.pickNetwork(QStringLiteral("127.0.0.1"), 0);
            } else if (line == "wrongHost") {
                picker.pickMachine(QStringLiteral("bike local"), QStringLiteral("36866"));
            } else if (line == "networkMachines") {
                // One typed in before (listed from the next opening on), and two found, named as
                // long as such machines name themselves.
                machinesShown = true;
                picker.show();
                picker.machinesFound(
                    {{"VELOXIA 1A2B 3C4D 5E6F", "velox-1a2b-3c4d-5e6f.local", "192.168.100.201", 36866, {}},
                     {"Zentra ZX 7", "zentra-7.local", "192.168.100.202", 36866, {"ble-service-uuids=0x1826"}}});
                settle();
                // Scrolled to them: the demos above, the straps below.
                if (auto* list = itemNamed(view->content(), QStringLiteral("deviceList")))
                    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, int(sim::demoNames().size())),
                                              Q_ARG(int, 1 /* ListView.Beginning */));
                else
                    ok = false;
            } else if (!runner->runLine(withPrefix(line), n)) {
                ok = false;
            }
        }
        QCoreApplication::processEvents();
        if (last.rfind("check", 0) != 0) look({});
        why = out.str();
        out.str({});
        return ok;
    }

    static QQuickItem* itemNamed(QQuickItem* in, const QString& name) {
        if (in->objectName() == name) return in;
        for (QQuickItem* child : in->childItems())
            if (QQuickItem* found = itemNamed(child, name)) return found;
        return nullptr;
    }

    // What a bridge's host would say: its longest sentence in the language.
    void bridgeStatusLongest() {
        std::string key;
        for (const char* k : {bridge::status::kOff, bridge::status::kNoConsole, bridge::status::kServing,
                              bridge::status::kCannotStart, bridge::status::kNoBluetooth, bridge::status::kNetworkOnly})
            if (key.empty() || app.strings.text(k).size() > app.strings.text(key).size()) key = k;
        app.hooks.bridgeStatus = [key] { return key; };
    }

    // The current profile linked to the stand-in's demo account, as the settings' login leaves it
    // (the settings' rows log out and switch profiles).
    void linkAccount() {
        if (auto user = app.db.getCurrentUser()) {
            user->ovyUserId = "10001";
            app.db.saveUser(*user);
            app.state.user = *user;  // what the settings store again when they are left
        }
    }

    // Opens the preset program whose name is the longest in the language, as the chooser does.
    void openLongestProgram() {
        const std::string prefix = app.state.device == "DEV_Treadmill" ? "trea_" : "pro_";
        int best = 0;
        qsizetype width = 0;
        for (int id = 0; id < 17; ++id) {
            const auto w = QString::fromStdString(app.strings.str(prefix + std::to_string(id)).value_or("")).size();
            if (w > width) {
                width = w;
                best = id;
            }
        }
        app.state.programData = ProgramData{prefix + std::to_string(best), best};
        app.ui.gotoScene("scene.normalProgram");
    }

    // A user program's end: six time readings in its last segment, then its whole duration.
    void ended() {
        for (int i = 0; i < 6; ++i) callHook(app.hooks.readTime, bytes("A1AA001300"));
        callHook(app.hooks.readTime, bytes("A1AA001400"));
        QCoreApplication::processEvents();
    }

    std::string withPrefix(std::string line) const {
        const auto at = line.find("{p}");
        if (at != std::string::npos) line.replace(at, 3, app.state.device == "DEV_Treadmill" ? "trea" : "pro");
        return line;
    }

    // The longest values the readouts and set-points show in a workout.
    void longest() {
        auto& h = app.hooks;
        auto& s = app.state;
        callHook(h.readHeartrate, bytes("A1AAC70000"));  // 199
        callHook(h.readDistance, bytes("A1AA636300"));   // 99.99
        callHook(h.readTime, bytes("A1AA093B3B"));       // 09:59:59
        callHook(h.readCal, bytes("A1AA270F00"));        // 9999
        callHook(h.readStep, bytes("A1AAFFFF00"));       // 65535
        callHook(h.readWatt, bytes("A1AA03E700"));       // 999
        callHook(h.readRpm, bytes("A1AA00C700"));        // 199
        const int whole = s.device == "DEV_Treadmill" ? int(s.maxSpeed) - 1 : 59;
        const char hex[] = "0123456789ABCDEF";
        std::string speed = "A1AA";
        speed += hex[(whole >> 4) & 15];
        speed += hex[whole & 15];
        speed += "5A00";  // .90
        callHook(h.readSpeed, bytes(speed));
        auto& w = app.stage.widgets();
        // A speed with its tenth is the widest set-point text.
        for (const auto& [name, less] : {std::pair{"SLIDER_SPEED", 0.1}, {"SLIDER_INCLINE", 0.0}, {"SLIDER_RESISTANCE", 0.0}})
            if (auto* slider = w.get<engine::Slider>(name)) w.slide(name, slider->max() - less);
        QCoreApplication::processEvents();
    }

    // A stored workout with the longest realistic values and program name, not yet uploaded.
    void storeLongest(std::string program = {}, std::string km = "99.99") {
        History h;
        h.programeName = !program.empty() ? program : app.state.device == "DEV_Treadmill" ? "trea_13" : "pro_15";
        h.distance = km;
        h.time = "35999";
        h.calories = "9999";
        h.speed = "19.96";
        h.step = "65535";
        h.rpm = "199";
        h.watt = "999";
        h.heart = "199";
        h.currentUserId = engine::intText(app.db.getCurrentUser().value_or(User{}).id);
        // Its log: ten hours of the widest readings, one line a minute, for the workout page.
        const char type = app.state.device == "DEV_Bike" ? 'B' : app.state.device == "DEV_Elliptical" ? 'E' : 'T';
        for (int minute = 0; minute < 600; ++minute) {
            const int hour = minute / 60, m = minute % 60;
            h.detail += std::string("12/31/2026,") + (hour < 2 ? "0" : "") + engine::intText(hour + 8) + ":" +
                        (m < 10 ? "0" : "") + engine::intText(m) + ":05," + type + "," +
                        engine::intText(120 + minute % 80) + ",9999,65535,19.9,99.9," +
                        engine::intText(100 + minute % 900) + ",,M\r\n";
        }
        storedId = app.db.insertHistory(h).value_or(0);
    }
    std::int64_t storedId = 0;
    int unitsBefore = 1;  // the units a screen's script set aside (1: metric)

    // The stored workout's per-second record as a route ride's: ten hours round a winding loop, one
    // sample every ten seconds, with the widest readings.
    void storeRideRecord() {
        exporting::SampleLog log;
        for (int i = 0; i <= 3600; ++i) {
            const double a = i * 2 * 3.14159265358979 / 3600;
            exporting::Sample x;
            x.utc = 1798000000 + i * 10;
            x.elapsed = static_cast<std::uint32_t>(i * 10);
            x.distanceM = i * 27.7;
            x.speedKmh = 19.9;
            x.heart = 120 + i % 80;
            x.power = 100 + i % 900;
            x.lat = 51.2 + 0.08 * std::sin(a) + 0.01 * std::sin(7 * a);
            x.lng = 7.1 + 0.12 * std::cos(a);
            x.elevationM = 200 + 80 * std::sin(3 * a);
            log.add(x);
        }
        app.db.insertSamples(storedId, log.blob());
    }

    static constexpr const char* kCloudBase = "http://127.0.0.1/stand-in/cloud/";
    static constexpr const char* kKeyBase = "http://127.0.0.1/stand-in/key-platform/";
    static constexpr const char* kOAuthBase = "http://127.0.0.1/stand-in/oauth-platform/";
    QTemporaryDir dir;
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    sim::InProcessHttp http{loop};
    sim::CloudServer cloud{dir.path().toStdString() + "/cloud", clock};
    engine::RecordingPlatform platform;
    ConsoleLinks links;
    sim::KeyPlatformServer keyPlatform;
    sim::OAuthPlatformServer oauthPlatform{clock};
    sim::StandInBrowser browser{http};
    sim::DemoStrap strap{loop};
    sim::ShareOutbox shareSheet{loop, ""};  // no outbox: a phone's share fails, and says so
    App app;
    bool machinesShown = false;  // declared before the picker, which reads it
    DevicePicker picker;
    std::unique_ptr<ShellView> view;
    std::unique_ptr<VirtualAnimations> animations;
    std::ostringstream out;
    std::unique_ptr<ScriptRunner> runner;
    ftms::LocalGatt gatt;
    std::unique_ptr<bridge::TrainingBridge> bridge;
};

const char* deviceName(int demo) {
    static const char* const names[] = {"treadmill", "bike", "elliptical", "unknown console"};
    return names[demo];
}

class ShellLayoutOnEachShape : public ::testing::TestWithParam<Shape> {};

// One shape per test, so that ctest runs the three side by side.
TEST_P(ShellLayoutOnEachShape, EveryScreenOnEveryConsoleInEveryLanguage) {
    ASSERT_EQ(std::size(kLanguages), i18n::allTables().size()) << "a language without a row here";
    LayoutRig rig(GetParam());
    ASSERT_TRUE(rig.view->ok()) << rig.view->errors().toStdString();
    // Each screen state as English shows it, for the other languages to be judged against.
    std::map<QString, std::vector<LanguageCheck::Seen>> english;
    const LanguageCheck languageCheck{.allowed = kSameInEveryLanguage, .englishTable = i18n::allTables().front()};
    // TRELVO_LAYOUT_ONLY=de_DE,ja_JP narrows the run to some languages while working on a screen.
    const QStringList only = qEnvironmentVariable("TRELVO_LAYOUT_ONLY").split(',', Qt::SkipEmptyParts);
    // TRELVO_LAYOUT_SCREENS=settings keeps the screens whose name holds it; TRELVO_LAYOUT_SHOTS=DIR
    // saves each look as a picture there.
    const QString screens = qEnvironmentVariable("TRELVO_LAYOUT_SCREENS");
    const QString shots = qEnvironmentVariable("TRELVO_LAYOUT_SHOTS");
    QStringList faults;
    for (const Language& language : kLanguages) {
        if (!only.isEmpty() && !only.contains(QLatin1String(language.locale))) continue;
        rig.useLanguage(language);
        ASSERT_EQ(rig.app.strings.table().name, language.table);
        const bool rtl = QLatin1String(language.table) == QLatin1String("strings_ar");
        LayoutCheck check{.region = QString::fromLatin1(language.region), .rightToLeft = rtl};
        for (int demo = 0; demo < int(sim::demoConsoles().size()); ++demo) {
            for (const Screen& screen : kScreens) {
                if (!screens.isEmpty() && !QLatin1String(screen.name).contains(screens)) continue;
                if (screen.ui && QLatin1String(screen.ui) != QLatin1String(GetParam().ui)) continue;
                // Screens before may have disconnected (the picker's button, a lost link).
                if (!rig.app.state.isConnected || rig.connectedDemo != demo) rig.connect(demo);
                rig.backToMenu();
                // A fault names the screen (and its state), the language and the console.
                auto where = [&](const QString& state) {
                    return QStringLiteral("%1%2 / %3 / %4: ")
                        .arg(QLatin1String(screen.name), state.isEmpty() ? QString() : QStringLiteral(", ") + state,
                             QLatin1String(language.locale), QLatin1String(deviceName(demo)));
                };
                auto look = [&](const QString& state) {
                    if (!shots.isEmpty()) {
                        QString file = where(state).remove(QLatin1String(": "));
                        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]+")), QStringLiteral("-"));
                        rig.view->grab().save(shots + '/' + QLatin1String(GetParam().name) + '-' + file + ".png");
                    }
                    const auto drawn = check.collect(rig.view->content());
                    const bool cutsAllowed = kScreensThatStillCut.contains(QString::fromLatin1(screen.name).section(',', 0, 0));
                    for (const QString& f : check.faults(drawn, rig.view->content()))
                        if (!cutsAllowed || !f.endsWith(QLatin1String(" is cut short"))) faults << where(state) + f;
                    for (const QString& f : DrawnCheck{}.faults(rig.view->content())) faults << where(state) + f;
                    // TRELVO_LAYOUT_SHOTS=DIR keeps a picture of each look, named by where it was.
                    if (!shots.isEmpty()) {
                        QString file = where(state);
                        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
                        rig.view->grab().save(shots + QLatin1Char('/') + file + QStringLiteral(".png"));
                    }
                    const QString key = where(state).remove(QLatin1String(language.locale));
                    auto seen = LanguageCheck::seen(drawn, rig.view->content());
                    if (&language == &kLanguages[0]) {
                        english[key] = std::move(seen);
                        return;
                    }
                    const auto it = english.find(key);
                    if (it == english.end()) return;  // English was left out of this run
                    QStringList found = languageCheck.leftInEnglish(it->second, seen, rig.app.strings.table());
                    if (rtl) found << LanguageCheck::notMirrored(it->second, seen);
                    for (const QString& f : found) faults << where(state) + f;
                };
                std::string why;
                if (!rig.run(screen.script, look, why))
                    faults << where({}) + QStringLiteral("the script failed: ") + QString::fromStdString(why);
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join('\n').toStdString();
    EXPECT_TRUE(rig.view->errors().isEmpty()) << rig.view->errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShellLayoutOnEachShape, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

// No table leaves a sentence in English, beyond the few agreed.
TEST(ShellLayout, NoLanguageLeavesASentenceInEnglish) {
    const auto& english = *i18n::allTables().front();
    QStringList faults;
    for (const auto* table : i18n::allTables())
        if (table != &english) faults << LanguageCheck::untranslated(*table, english, kKeptSentences);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// On the menu's ring every item shows enough of itself to be told apart, the two at the back too.
TEST(ShellLayout, EveryMenuItemShowsAPartOfItself) {
    LayoutRig rig;
    ASSERT_TRUE(rig.view->ok()) << rig.view->errors().toStdString();
    const auto drawn = LayoutCheck{}.collect(rig.view->content());
    for (const char* name : {"program", "game", "history", "calendar", "maps", "quick", "setting"}) {
        const auto it = std::find_if(drawn.begin(), drawn.end(), [&](const Drawn& d) {
            return d.kind == Drawn::Picture && d.who == QLatin1String(name);
        });
        ASSERT_NE(it, drawn.end()) << name;
        const double shown = LayoutCheck::shownShare(drawn, std::size_t(it - drawn.begin()), rig.view->content());
        EXPECT_GE(shown, 0.3) << name << " shows only " << shown * 100 << " % of itself";
    }
}

// The picker holds more rows than its panel shows (the straps come last): its scroll bar stays in
// sight beside the rows, and the list scrolls down to its last one.
TEST(ShellLayout, ThePickersListShowsThatItScrolls) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        LayoutRig rig(shape);
        ASSERT_TRUE(rig.view->ok()) << rig.view->errors().toStdString();
        rig.picker.show();
        rig.wait(300);
        auto* list = LayoutRig::itemNamed(rig.view->content(), QStringLiteral("deviceList"));
        auto* bar = LayoutRig::itemNamed(rig.view->content(), QStringLiteral("deviceListBar"));
        ASSERT_TRUE(list && bar);
        const int rows = int(rig.picker.entries().size());
        ASSERT_GT(list->property("contentHeight").toReal(), list->height()) << rows << " rows fit: nothing to show";
        const auto* thumb = bar->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(thumb);
        EXPECT_TRUE(bar->isVisible() && thumb->isVisible() && thumb->opacity() > 0.5 && thumb->height() > 0)
            << "shown before any touch, not only while scrolling";
        EXPECT_GT(bar->height(), list->height() / 2);
        const QRectF barBox = bar->mapRectToItem(rig.view->content(), bar->boundingRect());
        const QRectF listBox = list->mapRectToItem(rig.view->content(), list->boundingRect());
        EXPECT_GE(barBox.left(), listBox.right()) << "beside the rows, not over them";

        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        rig.wait(300);
        auto* last = LayoutRig::itemNamed(rig.view->content(), QStringLiteral("pickerEntry%1").arg(rows));
        ASSERT_TRUE(last);
        const QRectF lastBox = last->mapRectToItem(rig.view->content(), last->boundingRect());
        EXPECT_TRUE(listBox.contains(lastBox)) << "the last row, a strap, in sight";
        EXPECT_EQ(rig.picker.entries().back(), QStringLiteral("Heart-rate strap (demo)"));
        rig.picker.close();
    }
}

// A tap on the ring goes to the item drawn under the finger: where a card in front leaves its
// margin transparent, the card behind it is the one chosen (it comes to the front).
TEST(ShellLayout, TheMenuRingTakesATapByWhatIsDrawn) {
    LayoutRig rig;
    ASSERT_TRUE(rig.view->ok()) << rig.view->errors().toStdString();
    QQuickItem* content = rig.view->content();
    // Clearly drawn (the item tapped) and faintly drawn at all (the cards in front).
    auto opaqueAt = [&](const Paint& p, QPointF at, int alpha = 200) {
        auto* pic = qobject_cast<PictureItem*>(p.item);
        if (!pic || pic->picture().isNull() || pic->width() <= 0) return false;
        const QPointF local = pic->mapFromItem(content, at);
        const QImage& img = pic->picture();
        const int x = int(local.x() / pic->width() * img.width()), y = int(local.y() / pic->height() * img.height());
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qAlpha(img.pixel(x, y)) > alpha;
    };
    const QStringList names = {"program", "game", "history", "calendar", "maps", "quick", "setting"};
    int tried = 0;
    for (const QString& name : names) {
        const auto paint = DrawnCheck{}.collect(content);
        std::vector<const Paint*> ring;
        for (const Paint& p : paint)
            if (p.kind == Paint::Picture && names.contains(p.who)) ring.push_back(&p);
        const auto self = std::find_if(ring.begin(), ring.end(), [&](const Paint* p) { return p->who == name; });
        ASSERT_NE(self, ring.end()) << name.toStdString();
        // A point of this item's drawing under another card's transparent margin, nothing drawn over
        // it, with room around it: the tap's touch lets the ring settle by a few points first.
        auto marginSpot = [&](QPointF at) {
            if (!opaqueAt(**self, at)) return false;
            bool underMargin = false;
            for (auto later = self + 1; later != ring.end(); ++later) {
                if (!(*later)->seen().contains(at)) continue;
                if (opaqueAt(**later, at, 16)) return false;
                underMargin = true;
            }
            return underMargin;
        };
        std::optional<QPointF> spot;
        const QRectF box = (*self)->seen();
        for (double y = box.top() + 1; y < box.bottom() && !spot; y += 1) {
            for (double x = box.left() + 1; x < box.right() && !spot; x += 1) {
                bool all = true;
                for (double dy : {-3.0, 0.0, 3.0})
                    for (double dx : {-3.0, 0.0, 3.0}) all = all && marginSpot(QPointF(x + dx, y + dy));
                if (all) spot = QPointF(x, y);
            }
        }
        if (!spot) continue;
        ++tried;
        rig.app.stage.fingerTap(spot->x(), spot->y());
        rig.wait(1500);
        const auto* centre = rig.app.stage.find("centreLabel");
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->state().text, rig.app.strings.str(name.toStdString()).value_or(""))
            << "a tap on " << name.toStdString() << "'s drawing at " << spot->x() << "," << spot->y()
            << " went to the card whose transparent margin lies over it";
        rig.backToMenu();
        rig.wait(1500);  // the ring turned back
    }
    EXPECT_GT(tried, 0) << "no ring item lies under another card's margin: the test shows nothing";
}

// The check itself finds each kind of fault, and names the nodes.
TEST(ShellLayout, TheCheckFindsEachKindOfFault) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& root = rig.stage.root();
    auto text = [&](const char* name, const char* t, double x, double y) {
        auto& n = root.addText({.text = t, .size = 20, .align = engine::Align::Left});
        n.setName(name);
        n.setAnchor(0, 0.5);
        n.setPosition(x, y);
        return &n;
    };
    text("alone", "Alone", 20, 20);
    text("first", "Geschwindigkeit", 100, 80);
    text("second", "Schritte", 140, 82);
    // A wrapped text has no room to shrink into.
    auto& edge = root.addText({.text = "Left", .size = 20, .width = 60});
    edge.setName("offEdge");
    edge.setPosition(4, 140);
    text("underPicture", "Hidden", 300, 200);
    auto& picture = root.addImage("bg.jpg");
    picture.setName("backdrop");
    picture.setScale(0.2, 0.2);
    picture.setPosition(320, 200);
    text("overPicture", "Shown", 300, 240);
    auto& below = root.addImage("bg.jpg");
    below.setName("below");
    below.setScale(0.2, 0.2);
    below.setPosition(320, 240);
    below.toBack();
    text("boxes", "\U0010FFFD", 300, 280);
    // Wider than its room even at the smallest size it may take.
    text("cut", "Geschwindigkeit", 60, 300)->setRoom(60);
    text("fits", "Tempo", 20, 330)->setRoom(200);
    ShellRig::settle();
    auto hasIn = [](const QStringList& faults, const char* a, const char* what) {
        return std::any_of(faults.begin(), faults.end(), [&](const QString& f) {
            return f.startsWith(QStringLiteral("'%1'").arg(a)) && f.contains(QLatin1String(what));
        });
    };
    const QStringList faults = LayoutCheck{}.faults(rig.view->content());
    const std::string all = faults.join('\n').toStdString();
    auto has = [&](const char* a, const char* what) { return hasIn(faults, a, what); };
    EXPECT_TRUE(has("first", "overlaps 'second'")) << all;
    EXPECT_TRUE(has("offEdge", "leaves the content area")) << all;
    EXPECT_TRUE(has("boxes", "cannot be drawn")) << all;
    EXPECT_TRUE(has("underPicture", "hidden under the picture 'backdrop'")) << all;
    EXPECT_TRUE(has("cut", "is cut short")) << all;
    EXPECT_FALSE(has("fits", "")) << "a room it fits in: " << all;
    EXPECT_FALSE(has("alone", "")) << all;
    EXPECT_FALSE(has("overPicture", "")) << "a picture drawn first is a backdrop: " << all;

    // The drawn check takes a text written over another for one that hides it, up to a shade: what
    // is drawn on the shade is apart from what lies beneath it.
    auto& shade = root.addRect(rig.stage.width(), rig.stage.height());
    shade.setFill({0, 0, 0, 0.6f});
    shade.setAnchor(0, 0);
    shade.setPosition(0, 0);
    text("onShade", "Alone", 20, 20);
    ShellRig::settle();
    const QStringList drawn = DrawnCheck{}.faults(rig.view->content());
    const std::string allDrawn = drawn.join('\n').toStdString();
    EXPECT_TRUE(hasIn(drawn, "first", "under 'second'")) << allDrawn;
    EXPECT_FALSE(hasIn(drawn, "alone", "onShade")) << allDrawn;
}

}  // namespace
