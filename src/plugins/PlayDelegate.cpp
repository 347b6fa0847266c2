// The workout screen's build, its start panel and overlays, and the workout's lifecycle.

#include "plugins/PlayDelegate.h"

#include <algorithm>

#include "device/DeviceTraits.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"

namespace {

// Builds the workout screen layer by layer and runs a workout on it from the start panel to the
// summary. createPlayUI resets the shared state, builds the layers and installs the default read
// handlers; modeReady then lays the program screen's own handlers over them, so it has to come
// second. From there taps and the console's answers move the flags in AppState, and the overlays
// and the heart chart follow those flags. Delayed steps posted here check the screen's lifetime or
// the workout number, or are cancelled by timer id, so they do not act on a later screen. Leaving
// by button and by end rule both go through finishWorkout.
constexpr std::int64_t kKeyOutStatusMs = 2000;
// How long "E N D" is shown before the workout's summary takes the screen's place.
constexpr std::int64_t kEndShownMs = 3000;

}  // namespace

PlayDelegate::PlayDelegate(Deps deps) : app_(std::move(deps)) {
    // The built-in advances of the LED face (digits 17, "1" 7, space 10, ":" 4, "." 6), enough to
    // size and align the readouts until the real glyph data is handed over.
    myLedFont.face = "DSEG7 Classic";
    myLedFont.lineHeight = 25;
    myLedFont.base = 21;
    for (int code = 32; code <= 126; ++code) {
        engine::Glyph g;
        g.id = code;
        // A space and a "1" together are as wide as another digit (10 + 7 = 17). As the LED text
        // rule puts a space before every "1", a readout going from "20" to "21" keeps its width of
        // 34.
        g.xadvance = code == ' ' ? 10 : code == '1' ? 7 : code == ':' ? 4 : code == '.' ? 6 : 17;
        myLedFont.frames.push_back(g);
        // The mapping counts frames from one: the space (32) maps to 1 and "0" (48) to 17, while
        // their indexes in frames are 0 and 16.
        myLedFont.mapping[code] = code - 31;
    }
}

// Hands back no timer id, so a step posted here cannot be cancelled singly. Work that needs
// cancelling, or that must run without the screen, goes to app_.loop.after directly.
void PlayDelegate::later(std::int64_t ms, std::function<void()> fn) {
    app_.loop.after(ms, screen_.guard(std::move(fn)));
}

engine::Group& PlayDelegate::layer(engine::Group& parent, const char* name) {
    return parent.addGroup(name);
}

// Call it before adding a group's texts and buttons: it is the full-screen bottom of its group,
// and what is added later lies over it.
engine::Rect& PlayDelegate::cover(engine::Group& group, const char* name) {
    const auto& s = app_.state;
    auto& r = group.addRect(s.screenW, s.screenH);
    r.setName(name);
    r.setFill({0, 0, 0, 1});
    r.setAlpha(0.8);
    r.setPosition(s.screenW / 2, s.screenH / 2);
    // A cover takes what falls on it, so nothing beneath reacts.
    r.addTouch([](const engine::TouchEvent&) { return true; });
    r.addTap([](const engine::TapEvent&) { return true; });
    return r;
}

void PlayDelegate::createPlayUI(std::string_view programKey, engine::Group& view, ProgramMode mode) {
    auto& s = app_.state;
    s.programeName = std::string(programKey);
    // Stays off during the build; entryTouchLock, the last but one step, arranges when touch comes
    // back.
    s.canTouch = false;
    s.detail.clear();
    s.time = 0;
    // The pointers lead to nodes of the screen before, so they are dropped before anything new is
    // built.
    ui = {};
    values = {};
    s.isStart = s.isPause = s.isEnd = false;
    s.isCanLoopAskBT = false;
    s.canReadDatas = true;
    s.isSyncedSpeed = s.isSyncedIncline = s.isSyncedResistance = false;
    s.isSpeakedA1 = false;
    s.heart = s.cal = s.step = 0;
    s.speed = 0;
    s.distance = s.watt = s.rpm = 0;

    // Whatever the previous screen left behind stops here.
    screen_.begin();
    // Timers that are not bound to the screen carry this number and compare it when they fire, so
    // a step of the previous workout finds a different one and does nothing.
    ++workout_;
    detailArmed_ = false;
    samples_.clear();
    hideSliderTimer_ = 0;
    heartPoints_.clear();
    if (heartRemoval_) app_.loop.cancel(heartRemoval_);
    heartRemoval_ = 0;
    heartStill_ = true;  // the screen opens on the start panel
    leaving_ = false;
    // finishWorkout chooses between summary and direct exit by this id; a leftover one would open
    // the previous workout's summary when the new workout was not stored.
    storedId_.reset();
    // A leave still pending from the previous workout would replace the scene that is being built
    // now.
    if (leaveTimer_) app_.loop.cancel(leaveTimer_);
    leaveTimer_ = 0;

    // The hooks that go in before the build; the sliders built next report to them.
    mode_ = std::move(mode);
    // Slider hooks installed before the build stay silent until modeReady, so values set while the
    // sliders are built do not reach the program screen.
    modeReady_ = false;
    auto& h = app_.hooks;
    if (!mode_.startAfterBuild) installStart();
    if (!mode_.slidersAfterBuild) installSliderHooks();
    h.routePoint = nullptr;

    buildLayers(view);
    // Overwrites the readers of the program before. It has to run ahead of modeReady, which
    // replaces some of these defaults with the mode's own.
    installReadHandlers();
    entryTouchLock();
    showHeartSource();
}

// Runs once a build, from createPlayUI or from modeReady depending on startAfterBuild. A mode
// without a start function clears the hook, so the previous program's start cannot be called.
void PlayDelegate::installStart() {
    if (mode_.start) {
        app_.hooks.sendStartCommand = guard(mode_.start);
    } else {
        app_.hooks.sendStartCommand = nullptr;
    }
}

void PlayDelegate::installSliderHooks() {
    auto& h = app_.hooks;
    auto slider = [this](const ProgramMode::SliderHook& hook) {
        // The hook is copied into the closure, but modeReady_ is read at each call. That way hooks
        // installed before the build come alive later without being installed again.
        return guard([this, hook](double v) {
            if (modeReady_ && hook) hook(v);
        });
    };
    h.SLIDER_SPEED_OnChange = slider(mode_.speed);
    h.SLIDER_INCLINE_OnChange = slider(mode_.incline);
    h.SLIDER_RESISTANCE_OnChange = slider(mode_.resistance);
}

void PlayDelegate::modeReady() {
    auto& h = app_.hooks;
    if (mode_.startAfterBuild) installStart();
    if (mode_.slidersAfterBuild) installSliderHooks();
    const std::pair<ProgramMode::Reader*, std::function<void(const ByteList&)>*> readers[] = {
        {&mode_.readSpeed, &h.readSpeed},
        {&mode_.readIncline, &h.readIncline},
        {&mode_.readResistance, &h.readResistance},
        {&mode_.readTime, &h.readTime},
        {&mode_.readDistance, &h.readDistance}};
    // A reader the mode leaves empty keeps the default handler; a given one replaces it
    // completely, so it must also do what the default did if that is still wanted.
    for (const auto& [own, hook] : readers)
        if (*own) *hook = guard(*own);
    if (mode_.setMapData) h.setMapData = guard(mode_.setMapData);
    // This hook returns a value, so it asks the lifetime itself and answers nullopt once the
    // screen is gone.
    if (mode_.routePoint)
        h.routePoint = [live = screen_.watch(), fn = mode_.routePoint] {
            return live() ? fn() : std::nullopt;
        };
    modeReady_ = true;
}

// Goes to finishWorkout without the canTouch check that leave makes, so the end takes its course
// even while touch is locked.
void PlayDelegate::endReached() {
    if (built() && mode_.end.atEnd) mode_.end.atEnd();
    // The end is shown a moment; then the workout is left as by back, through its summary (unless
    // the end or the user has left it already).
    later(kEndShownMs, [this] { finishWorkout(WorkoutExit::Back, 0); });
}

void PlayDelegate::buildLayers(engine::Group& view) {
    const auto& s = app_.state;
    ui.bgGroup = &layer(view, "bgGroup");
    ui.background = &app_.ui.createBackground(*ui.bgGroup);
    ui.background->addTouch([this](const engine::TouchEvent&) {
        // The touch is consumed either way; with touch locked it merely does not open the sliders.
        if (app_.state.canTouch) showSliders();
        return true;
    });

    // Behind the readouts: a screen's backdrop (the track, a map), the program bars and the heart
    // chart. The bars stand where the set-point values and the bottom readouts are, so those are
    // drawn over them.
    ui.backdropGroup = &layer(view, "backdropGroup");
    ui.programBarsGroup = &layer(view, "programBarsGroup");
    ui.heartChartGroup = &layer(view, "heartChartGroup");
    ui.mainGroup = &layer(view, "mainGroup");
    ui.controllerGroup = &layer(view, "controllerGroup");
    ui.heartButtonGroup = &layer(view, "heartButtonGroup");
    ui.counterGroup = &layer(view, "counterGroup");
    ui.safetykeyGroup = &layer(view, "safetykeyGroup");
    ui.pauseGroup = &layer(view, "pauseGroup");
    // Program screens show and hide the pause overlay too; the chart's points stand still under it.
    app_.stage.watch(*ui.pauseGroup, [this](engine::Prop p) {
        // This watch is in place before the panel's texts exist, which is why pausePanelWords
        // tests their pointers.
        if (p != engine::Prop::Visible) return;
        heartMotion();
        pausePanelWords();
    });
    // Added last, so the bar and its back button lie over the covers and can be reached while the
    // pause overlay is shown.
    ui.navGroup = &layer(view, "navGroup");

    buildReadouts();
    buildSetPoints();
    buildHeartChart();
    buildSliders();

    cover(*ui.counterGroup, "counterCover");
    ui.counterText = &ui.counterGroup->addText({.text = "3", .size = 50});
    ui.counterText->setName("counterText");
    ui.counterText->setPosition(s.screenW / 2, s.screenH / 2);

    cover(*ui.safetykeyGroup, "safetykeyCover");
    ui.safetykeyText =
        &ui.safetykeyGroup->addText({.text = app_.strings.str("safetykeylose").value_or(""), .size = 24});
    ui.safetykeyText->setName("safetykeyText");
    ui.safetykeyText->setPosition(s.screenW / 2, s.screenH / 2);
    auto& hint = ui.safetykeyGroup->addText(
        {.text = app_.strings.str("safetykeyhint").value_or(""), .size = 16, .width = s.screenW * 0.8});
    hint.setName("safetykeyHint");
    hint.setPosition(s.screenW / 2, s.screenH / 2 + 44);

    buildPausePanel();
    buildNavBar();

    // The counter and pause groups are left visible: the screen opens on the start panel with the
    // countdown's cover beneath it. countForStart takes that cover away after four seconds.
    ui.safetykeyGroup->setVisible(false);
    ui.heartChartGroup->setVisible(false);
    ui.controllerGroup->setVisible(false);
}

void PlayDelegate::buildPausePanel() {
    const auto& s = app_.state;
    cover(*ui.pauseGroup, "pauseCover");
    // The position is a share of the screen's width, so 0.25, 0.5 and 0.75 put the three buttons a
    // quarter of the width apart.
    auto button = [&](const char* name, const char* path, double at, std::function<void()> onTap) {
        auto& b = ui.pauseGroup->addImage(path);
        b.setName(name);
        b.setPosition(s.screenW * at, s.screenH / 2);
        b.addTap([fn = std::move(onTap)](const engine::TapEvent&) {
            fn();
            return true;
        });
        return &b;
    };
    ui.gobackBtn = button("gobackBtn", "icon/goback.png", 0.25, [this] { leave(WorkoutExit::Menu); });
    ui.startBtn = button("startBtn", "icon/start.png", 0.5, [this] { startPressed(); });
    ui.restartBtn = button("restartBtn", "icon/restart.png", 0.75, [this] { leave(WorkoutExit::Restart); });

    // Each button says what it does, under it wherever a program screen puts it; once the workout
    // has begun, the start button resumes and the panel says it is paused (pausePanelWords).
    auto& paused = ui.pauseGroup->addText({.text = app_.strings.str("pausedTitle").value_or(""), .size = 24});
    paused.setName("pausedTitle");
    paused.setFill({1, 0.64f, 0.47f, 1});
    paused.setVisible(false);
    ui.pausedTitle = &paused;
    struct Caption {
        engine::Image* button;
        const char* path;
        const char* key;
    };
    const Caption captions[] = {{ui.gobackBtn, "icon/goback.png", "pauseMenu"},
                                {ui.startBtn, "icon/start.png", "pauseStart"},
                                {ui.restartBtn, "icon/restart.png", "pauseRestart"}};
    for (const Caption& c : captions) {
        auto& t = ui.pauseGroup->addText(
            {.text = app_.strings.str(c.key).value_or(c.key), .size = 14, .room = s.screenW * 0.24});
        t.setName(std::string(c.key) + "Caption");
        if (c.button == ui.startBtn) ui.startCaption = &t;
        // The distance from the button's middle to its caption. For a picture 80 high it is 52 and
        // the foot 22: on a screen 320 high, a button at y 160 has its caption at 212, but at y
        // 270 the sum 322 passes the limit of 310 and the caption goes to 292.
        const double below = app_.stage.imageSize(c.path).height / 2 + 12;
        // Low on the screen (a program's panel) the caption goes onto the button's foot instead.
        const double lowest = s.screenH - 10, foot = below - 30;
        auto place = [b = c.button, &t, below, foot, lowest, &paused,
                      start = c.button == ui.startBtn](engine::Prop p) {
            // A program screen may move or hide the buttons after the build; the caption follows
            // these three properties and ignores the others.
            if (p != engine::Prop::Y && p != engine::Prop::X && p != engine::Prop::Visible) return;
            t.setPosition(b->x(), b->y() + (b->y() + below > lowest ? foot : below));
            t.setVisible(b->visible());
            if (start) paused.setPosition(b->x(), b->y() - below - 14);
        };
        // Called once by hand, because the button got its place before the watch was set.
        place(engine::Prop::Y);
        app_.stage.watch(*c.button, place);
    }
}

void PlayDelegate::pausePanelWords() {
    if (!built() || !ui.startCaption || !ui.pausedTitle) return;
    // After stopGame isStart is false and isEnd true, so the panel speaks of a start again, not of
    // resuming.
    const bool resumes = app_.state.isStart && !app_.state.isEnd;
    ui.startCaption->setText(app_.strings.str(resumes ? "pauseResume" : "pauseStart").value_or(""));
    // Only where the panel holds nothing else above its buttons (program screens put their settings there).
    ui.pausedTitle->setVisible(resumes && ui.startBtn->y() == app_.state.screenH / 2);
}

void PlayDelegate::buildNavBar() {
    const auto& s = app_.state;
    auto& bar = ui.navGroup->addImage("navbar.png");
    bar.setName("navbarImage");
    bar.setScale(10, 1.6);
    // The bar's height as drawn, with the vertical scale counted in: a picture 30 high gives 48,
    // and the title and buttons are centred at 24.
    const double height = app_.stage.imageSize("navbar.png").height * 1.6;
    bar.setPosition(s.screenW / 2, height / 2);
    bar.addTap([](const engine::TapEvent&) { return true; });
    bar.addTouch([](const engine::TouchEvent&) { return true; });

    // A program key without a translation is shown as it stands.
    auto& title =
        ui.navGroup->addText({.text = app_.strings.str(s.programeName).value_or(s.programeName), .size = 25});
    title.setName("title");
    title.setPosition(s.screenW / 2, height / 2);

    ui.backBtn = &ui.navGroup->addImage("icon/back.png");
    ui.backBtn->setName("backBtn");
    ui.backBtn->setAnchor(0, 0.5);
    ui.backBtn->setPosition(8, height / 2);
    ui.backBtn->addTap([this](const engine::TapEvent&) {
        leave(WorkoutExit::Back);
        return true;
    });

    ui.pauseBtn = &ui.navGroup->addImage("playUI/pause.png");
    ui.pauseBtn->setName("pauseBtn");
    ui.pauseBtn->setAnchor(1, 0.5);
    ui.pauseBtn->setPosition(s.screenW - 8, height / 2);
    ui.pauseBtn->addTap([this](const engine::TapEvent&) {
        // Once isEnd is set the button does nothing, even if touch is on, while the back button
        // goes by canTouch alone.
        if (app_.state.canTouch && !app_.state.isEnd) pauseAction();
        return true;
    });
}

// These handlers are not bound to the screen's lifetime and stay installed after playViewDestroy,
// so a handler that touches nodes must check for them first, as readStatus does.
void PlayDelegate::installReadHandlers() {
    auto& h = app_.hooks;
    h.readSpeed = [this](const ByteList& b) { readSpeed(b); };
    h.readIncline = [this](const ByteList& b) { readIncline(b); };
    h.readResistance = [this](const ByteList& b) { readResistance(b); };
    h.readWatt = [this](const ByteList& b) { readWatt(b); };
    h.readDistance = [this](const ByteList& b) { readDistance(b); };
    h.readHeartrate = [this](const ByteList& b) { readHeartrate(b); };
    h.readCal = [this](const ByteList& b) { readCal(b); };
    h.readStep = [this](const ByteList& b) { readStep(b); };
    h.readTime = [this](const ByteList& b) { readTime(b); };
    h.readRpm = [this](const ByteList& b) { readRpm(b); };
    h.readStatus = [this](const ByteList& b) { readStatus(b); };
}

// Connected, touch comes on after one second. Otherwise it stays off until the alert's button is
// pressed, and half a second beyond that.
void PlayDelegate::entryTouchLock() {
    auto& s = app_.state;
    if (s.isConnected) {
        app_.ui.enableTouchAfter(1000);
        return;
    }
    s.canTouch = false;
    app_.stage.widgets().window({.name = "NOBT_ALERT",
                                 .width = s.screenW / 2,
                                 .title = app_.strings.str("sorry").value_or(""),
                                 .text = app_.strings.str("btconnectionask").value_or(""),
                                 .buttons = {app_.strings.str("ok").value_or("OK")},
                                 .onButton = [this](int) { app_.ui.enableTouchAfter(500); }});
}

// The sliders are stage widgets known by name, so they are destroyed here explicitly. Ending
// screen_ makes built() false and silences the guarded callbacks before the node pointers are
// cleared.
void PlayDelegate::playViewDestroy() {
    auto& w = app_.stage.widgets();
    for (const char* name : {"SLIDER_SPEED", "SLIDER_INCLINE", "SLIDER_RESISTANCE"}) w.destroy(name);
    screen_.end();
    if (hideSliderTimer_) app_.loop.cancel(hideSliderTimer_);
    hideSliderTimer_ = 0;
    heartPoints_.clear();
    if (heartRemoval_) app_.loop.cancel(heartRemoval_);
    heartRemoval_ = 0;
    // Gone some other way (the platform's back) before the end rule left it.
    if (leaveTimer_) app_.loop.cancel(leaveTimer_);
    leaveTimer_ = 0;
    ui = {};
    values = {};
}

void PlayDelegate::startPressed() {
    auto& s = app_.state;
    if (!s.canTouch) return;
    ui.pauseGroup->setVisible(false);
    if (!app_.simulator) {
        // isStart is still false at the first start only; on a resume the detail log is already
        // running and must not be armed a second time.
        if (!s.isStart) armDetailLog();
        callHook(app_.hooks.sendStartCommand);
    } else {
        countForStart();
    }
    s.canTouch = false;
    // Four seconds is also the length of the countdown, from "3" until its cover is hidden.
    app_.ui.enableTouchAfter(4000);
}

void PlayDelegate::leave(WorkoutExit exit) {
    if (!app_.state.canTouch) return;
    // Back or menu on the route screen waits 1500 ms; a restart there waits 500 ms, as on the
    // other screens.
    const bool route = exit != WorkoutExit::Restart && app_.currentScreen() == "scene.maps";
    finishWorkout(exit, route ? 1500 : 500);
}

void PlayDelegate::finishWorkout(WorkoutExit exit, std::int64_t ms) {
    if (leaving_) return;
    // Set before saving and cleared by createPlayUI alone, so a second tap, or the end timer
    // firing after a tap, neither stores the workout again nor starts a second leave.
    leaving_ = true;
    app_.state.canTouch = false;
    saveGameData();
    // Must follow saveGameData: the stored id is copied here, at this moment, along with the
    // screen's key, so the timer does not depend on what changes during the wait. The timer id is
    // kept so that a rebuild or a destroy can cancel it.
    leaveTimer_ = app_.loop.after(ms, [this, exit, id = storedId_, key = app_.currentScreen()] {
        leaveTimer_ = 0;
        auto& ui = app_.ui;
        if (!id) {
            ui.leaveWorkout(exit, key);
            return;
        }
        // The id, the exit and the screen key go into the state before the scene changes, since
        // the summary page works from them.
        app_.state.workoutPageId = id;
        app_.state.summary = AppState::Summary{exit, key};
        ui.replaceScene("scene.workoutPage");
    });
}

void PlayDelegate::countForStart() {
    app_.state.isPause = false;
    heartMotion();
    if (!built()) return;
    ui.counterGroup->setVisible(true);
    ui.counterText->setText("3");
    // All four delays count from the same moment, so the steps fall at 1, 2, 3 and 4 seconds. The
    // visibility of counterGroup also tells readStatus that a countdown is running.
    later(1000, [this] { ui.counterText->setText("2"); });
    later(2000, [this] { ui.counterText->setText("1"); });
    later(3000, [this] { ui.counterText->setText(app_.strings.text("go")); });
    later(4000, [this] { ui.counterGroup->setVisible(false); });
}

// isPause follows half a second after the overlay. readStatus closes the overlay on "03" only when
// isPause is set, so a "03" that arrives within that half second leaves it up.
void PlayDelegate::pauseAction() {
    auto& s = app_.state;
    auto& bt = app_.bluetooth;
    if (built()) ui.pauseGroup->setVisible(true);
    s.isCanLoopAskBT = false;
    bt.speak(bt.getFullCommand("E0"), 500);
    // The flag belongs to this workout; a screen built meanwhile starts unpaused.
    app_.loop.after(500, [this, workout = workout_] {
        if (workout == workout_) delayPause();
    });
    bt.speak(bt.getFullCommand("91"), 2500);
    s.canTouch = false;
    if (built()) ui.controllerGroup->setVisible(false);
    app_.ui.enableTouchAfter(2000);
}

// Nothing is polled in a safety stop, so the overlay asks the console's status now and then: the
// first answer other than "0A" (the key is back) ends it.
void PlayDelegate::askStatusWhileKeyOut() {
    later(kKeyOutStatusMs, [this] {
        const auto& s = app_.state;
        // Ends the chain when the overlay is gone, the workout is over or the connection is lost;
        // otherwise the function posts itself again.
        if (!ui.safetykeyGroup->visible() || !s.isStart || s.isEnd || !s.isConnected) return;
        auto& bt = app_.bluetooth;
        // While an answer is awaited this round sends nothing, so the questions do not pile up,
        // but the next round is still posted.
        if (!bt.awaitingAnswer()) bt.speak(bt.getFullCommand("91"), 0);
        askStatusWhileKeyOut();
    });
}

void PlayDelegate::delayPause() {
    app_.state.isPause = true;
    heartMotion();
}

void PlayDelegate::stopGame() {
    auto& s = app_.state;
    auto& bt = app_.bluetooth;
    // Polling goes off before the two closing commands are given, and readStatus then ignores a
    // "05", which needs this flag.
    s.isCanLoopAskBT = false;
    if (!app_.simulator) {
        bt.speak(bt.getFullCommand("E0"), 500);
        bt.speak(bt.getFullCommand("E2"), 800);
    }
    // Setting isEnd and clearing isStart also ends the status questions of a safety stop and makes
    // readStatus pass over its safety key part.
    s.isEnd = true;
    s.isStart = false;
    heartMotion();
}

void PlayDelegate::readStatus(const ByteList& b) {
    // The status is the third entry, so a shorter answer is dropped, as is one that comes when no
    // screen is there.
    if (b.size() < 3 || !built()) return;
    auto& s = app_.state;
    const std::string& status = b[2];
    if (device::traitsOf(s.device).safetyKey && s.isStart) {
        // "0A" sets isPause and raises the overlay once. If "05" follows, the overlay gives way to
        // the pause panel, and the branch below is skipped because isPause is already set. If "03"
        // follows instead, the panel is shown here and hidden again below, and the workout runs
        // on.
        if (status == "0A" && !s.isPause) {
            s.isPause = true;
            ui.safetykeyText->setText(app_.strings.str("safetykeylose").value_or(""));
            ui.safetykeyGroup->setVisible(true);
            askStatusWhileKeyOut();
        } else if (status != "0A" && ui.safetykeyGroup->visible()) {
            ui.safetykeyText->setText("");
            ui.safetykeyGroup->setVisible(false);
            ui.pauseGroup->setVisible(true);
        }
    }
    if (status == "05" && !s.isPause && s.isCanLoopAskBT) {
        // While the countdown runs the console is still coming out of its pause.
        if (!ui.counterGroup->visible()) {
            ui.pauseGroup->setVisible(true);
            s.isCanLoopAskBT = false;
            s.isPause = true;
            s.canReadDatas = false;
        }
    } else if (status == "03" && s.isPause) {
        ui.pauseGroup->setVisible(false);
        s.isPause = false;
        // Polling resumes here, the counterpart of the "05" branch and of pauseAction, which both
        // switch it off.
        s.isCanLoopAskBT = true;
        // startReadDatas
        app_.loop.after(1000, [this, workout = workout_] {
            if (workout == workout_) app_.state.canReadDatas = true;
        });
    }
    if (status == "03") s.canReadDatas = true;
    heartMotion();
}

void PlayDelegate::startRefused() {
    auto& s = app_.state;
    if (built()) {
        // startPressed has hidden the panel by now, so it is brought back for another try and the
        // countdown's cover is taken off it.
        ui.pauseGroup->setVisible(true);
        ui.counterGroup->setVisible(false);
    }
    s.canTouch = false;
    app_.stage.widgets().window({.name = "WIN_WAIT_ALERT",
                                 .width = s.screenW / 2,
                                 .title = app_.strings.text("bluetooth"),
                                 .text = app_.strings.str("waitstopping").value_or(""),
                                 .buttons = {app_.strings.text("okay")},
                                 .onButton = [this](int) { app_.ui.enableTouchAfter(500); }});
}

double PlayDelegate::shownSetPoint(SetPoint point) const {
    const auto& s = app_.state;
    const engine::Text* text = point == SetPoint::speed     ? values.cmdSpeed
                               : point == SetPoint::incline ? values.cmdIncline
                                                            : values.cmdResistance;
    // The commanded value in the state stands in when there is no screen, no text, a blank field
    // or text that is not a number.
    const double fallback = point == SetPoint::speed     ? s.cmdSpeed
                            : point == SetPoint::incline ? s.cmdIncline
                                                         : s.cmdResistance;
    if (!text || !built()) return fallback;
    std::string digits;
    // Undoes the LED text rule before parsing: " 1 1.5" becomes "11.5" and gives 11.5.
    for (char c : text->text())
        if (c != ' ') digits += c;
    if (digits.empty()) return fallback;
    return engine::parseNumber(digits).value_or(fallback);
}
