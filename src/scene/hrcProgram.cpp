// The heart-rate zone programs: their start sequence with the band, and the overlay's choices.

#include "scene/hrcProgram.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "device/DeviceTraits.h"
#include "engine/Widgets.h"
#include "plugins/frames.h"
#include "plugins/profiles.h"
#include "plugins/tools.h"
#include "scene/ScreenServices.h"
#include "scene/programPanel.h"

namespace hrc {

// The braces fill constant, programId, sliderMin and sliderMax in that order. The marker may stand
// anywhere in the key, and an empty key falls through to the interval program.
Variant variantOf(std::string_view nameKey) {
    if (nameKey.find("_hrc_constant") != std::string_view::npos) return {true, 20, 80, 180};
    return {false, 21, 50, 160};
}

double defaultTarget(int age) {
    return (220.0 - age) * 60 / 100;
}

// The target is the lower edge, not the middle: 110 gives 110 to 130 on the interval program. On
// the constant program both edges are the target, a band of no width that Steer widens for itself.
Band bandOf(const Variant& v, double targetHR) {
    return {v.constant ? targetHR : targetHR + 20, targetHR};
}

std::string targetText(const Variant& v, double targetHR) {
    const Band b = bandOf(v, targetHR);
    return v.constant ? tools::numText(b.lower) : tools::numText(b.lower) + "-" + tools::numText(b.upper);
}

Steer::Steer(Band band) : lower_(band.lower), upper_(band.upper) {
    if (upper_ - lower_ < kMinWidth) {
        // The middle is taken before either edge changes. A constant target of 120 becomes 115 to
        // 125; the interval band, 20 wide, stays as it is.
        const double middle = (upper_ + lower_) / 2;
        lower_ = middle - kMinWidth / 2;
        upper_ = middle + kMinWidth / 2;
    }
}

// Compares the pulse with the band first and with the previous pulse second. With a band of 115 to
// 125, a first pulse of 100 is 15 too low and adds the coarse step. A following 108 has risen by
// more than 1, so the value is left alone. Another 108 has stalled 7 below the band and adds the
// fine step. Above the band the same tests run with the signs turned round.
double Steer::next(double pulse, double value, double min, double max, double fine, double coarse) {
    const double before = lastPulse_;
    // Stored before any return, so each call compares with the call just before it. The initial -1
    // stands for no earlier pulse, and the first call then steps without the trend test.
    lastPulse_ = pulse;
    double step = 0;
    if (pulse < lower_) {
        if (before >= 0 && pulse > before + 1) return value;  // climbing by itself
        step = lower_ - pulse > kMinWidth ? coarse : fine;
    } else if (pulse > upper_) {
        if (before >= 0 && pulse < before - 1) return value;
        step = -(pulse - upper_ > kMinWidth ? coarse : fine);
    }
    // Runs for a step of 0 too, so a value outside the range is pulled into it even when the pulse
    // is in the band.
    return std::clamp(value + step, min, max);
}

}  // namespace hrc

namespace {

// The scene's destroy walks this list, so a control added to this screen under a name of its own
// needs an entry here.
constexpr const char* kWidgets[] = {"levelTypeBar", "SLIDER_TIME", "SLIDER_THR"};

// The choices of this visit.
struct Program {
    hrc::Variant variant;
    double totalSeconds = 1200;
    // Counts from 1 like the icon bar's index: 1 is speed and 2 incline on a treadmill. Where the
    // bar has one entry it stays 1 and steerStep takes the channel from the device instead.
    int levelType = 1;
    double targetHR = 0;
    User user;
    std::optional<hrc::Steer> steer;  // the app steers: the workout's heart rate is a strap's
};

// One steering step of a strap-led run, then the next one.
void steerStep(ScreenServices& app, const std::shared_ptr<Program>& program) {
    // Runs as a chain in which each step books its successor. The shared pointer in the booked
    // callback keeps the choices alive between steps.
    auto& p = *program;
    if (!p.steer) return;
    // Booked before the checks below, so a pause, the count-in or a missing pulse skips one step
    // and does not end the steering.
    app.loop.after(hrc::Steer::kStepMs, app.play.guard([&app, program] { steerStep(app, program); }));
    const auto& s = app.state;
    // The count-in is not the workout yet: no set-point moves before the polling runs.
    const bool countingIn = app.play.built() && app.play.ui.counterGroup->visible();
    if (!s.isStart || s.isPause || s.isEnd || !s.isCanLoopAskBT || countingIn) return;
    // A pulse of 0 would count as far below the band and raise the effort, so it is treated as no
    // reading.
    if (!s.canReadDatas || !s.heart || *s.heart <= 0) return;
    // A treadmill steers what the program type says; other kinds the channel that sets their effort,
    // the one a route's slope drives.
    const auto& kind = device::traitsOf(s.device);
    const SetPoint channel =
        kind.setPoints.speed ? (p.levelType == 1 ? SetPoint::speed : SetPoint::incline) : kind.routeChannel;
    const bool speed = channel == SetPoint::speed;
    const char* name = speed                          ? "SLIDER_SPEED"
                       : channel == SetPoint::incline ? "SLIDER_INCLINE"
                                                      : "SLIDER_RESISTANCE";
    auto* slider = app.stage.widgets().get<engine::Slider>(name);
    if (!slider) return;
    // Speed moves by 0.1 or 0.5, incline and resistance by 1 or 2. A pulse 15 under the band with
    // speed at 8.0 asks for 8.5, as far as the slider's own range allows.
    const double next = p.steer->next(*s.heart, slider->value(), slider->min(), slider->max(),
                                      speed ? 0.1 : 1, speed ? 0.5 : 2);
    // A pulse inside the band, one already on its way there, or a slider at its end gives the same
    // value back; the slider and the log are then left alone.
    if (next != slider->value()) {
        app.log.write("hrc: heart rate " + tools::numText(*s.heart) + ", " + name + " to " +
                      tools::numText(next));
        slider->setValue(next);
    }
}

// The console counts the duration down; the time done is what the workout stores, as on the
// preset-program screen, and the readout shows what the console shows.
void readTime(ScreenServices& app, const Program& p, const ByteList& b) {
    // Bytes 3, 4 and 5 are the hours, minutes and seconds left. If one is missing, the last time
    // and readout stand.
    const auto hb = frames::byteValue(b, 3), mb = frames::byteValue(b, 4), sb = frames::byteValue(b, 5);
    if (!hb || !mb || !sb) return;
    // Minutes of 60 or more carry into the hours: 0 hours and 90 minutes become 1 hour 30.
    const int hours = *hb + *mb / 60, minutes = *mb % 60, seconds = *sb;
    const int remaining = hours * 3600 + minutes * 60 + seconds;
    if (p.totalSeconds - remaining <= 0) return;  // the console's first report: nothing has run yet
    // With 1200 seconds chosen and 0:15:00 on the console, 900 remain and 300 are stored.
    app.state.time = p.totalSeconds - remaining;
    auto& play = app.play;
    if (play.built() && play.values.time)
        play.setLedText(*play.values.time, toLedString(getTwoWord(hours) + ":" + getTwoWord(minutes) + ":" +
                                                       getTwoWord(seconds)));
}

// Takes one of three ways: without a connection the workout screen counts in by itself, a started
// workout is resumed, and otherwise the full setup goes out. The resume returns early, so the
// setup is not sent again and no second chain of steering steps begins; a Steer made at the first
// start carries on.
void sendStartCommand(ScreenServices& app, const std::shared_ptr<Program>& program) {
    auto& p = *program;
    auto& s = app.state;
    auto& bt = app.bluetooth;
    if (!s.isConnected) {
        app.play.countForStart();
        return;
    }
    if (s.isStart) {
        // A resume: the console's acceptance runs the countdown.
        bt.speak(bt.getFullCommand("E1"), 1500);
        if (app.play.built()) {
            app.play.ui.counterGroup->setVisible(true);
            app.play.ui.counterText->setText("3");
        }
        return;
    }
    const bool metric = s.setting.isMetric == 1;
    const std::string& d = s.device;
    // Taken once, here. The target slider refuses changes after the start, so the console, the
    // steering and the text on screen keep the same target.
    const hrc::Band band = hrc::bandOf(p.variant, p.targetHR);
    // The second number of each call rises by 150, which spaces the frames and sets their order:
    // E2 leads, the settings follow, and E1 comes after them at 1650. A frame put in between needs
    // the later numbers moved up.
    bt.speak(bt.getFullCommand("E2"), 0);
    bt.speak(frames::unitSystem(metric), 150);
    bt.speak("A181000000", 300);
    bt.speak("EC00000000", 450);
    // A console told to run the zone program would steer by its grips, not by the strap.
    const bool strapLed = app.heart.fromStrap();
    bt.speak(frames::program(strapLed ? 0 : p.variant.programId), 600);
    bt.speak(bt.getFullCommand("91"), 750);
    bt.speak(frames::profileKind(profiles::drivesSpeed(d, p.levelType)), 900);
    bt.speak(frames::duration(p.totalSeconds), 1050);
    bt.speak(frames::userWeight(metric ? p.user.mweight : p.user.imweight), 1200);
    bt.speak(frames::userAge(p.user.age), 1350);
    // The upper edge goes first, and both lose their fraction: a target of 110.4 on the interval
    // program is sent as 130 and 110.
    bt.speak(
        frames::heartZone(static_cast<int>(std::floor(band.upper)), static_cast<int>(std::floor(band.lower))),
        1500);
    bt.speak(bt.getFullCommand("E1"), 1650);
    // The set-points it shows are read back, or its incline when it shows none.
    const auto shown = device::traitsOf(d).setPoints;
    // A device showing speed and incline is asked for 82 at 1800 and 83 at 1950. One showing
    // resistance alone is asked for 83 first, as the list is still empty at that test, and then
    // for 8C.
    std::vector<const char*> readBack;
    if (shown.speed) readBack.push_back("82");
    if (shown.incline || readBack.empty()) readBack.push_back("83");
    if (shown.resistance) readBack.push_back("8C");
    for (std::size_t i = 0; i < readBack.size(); ++i)
        bt.speak(bt.getFullCommand(readBack[i]), 1800 + 150 * static_cast<std::int64_t>(i));
    // Set at once, while the frames are still waiting their turn. From here the program type and
    // target are locked, and another call to this function counts as a resume.
    s.isStart = true;
    if (strapLed) {
        app.log.write("hrc: the heart rate is the strap's; the app steers");
        // Whether a strap leads is settled at this point, and the band must be in place before the
        // first step, which ends the chain if it finds no Steer.
        p.steer.emplace(band);
        app.loop.after(hrc::Steer::kStepMs, app.play.guard([&app, program] { steerStep(app, program); }));
    }
}

// Builds the common workout screen with this program's start and time hooks, then adds rows for
// program type, duration and target. The hooks and the controls share one Program, so what the
// user sets before the start is what sendStartCommand later reads.
class HrcProgramScene final : public engine::Scene {
  public:
    explicit HrcProgramScene(ScreenServices& app) : app_(app) {}

    void create(engine::Group& view) override {
        auto& s = app_.state;
        // Made afresh for each visit. The callbacks hold the pointer and the services, not the
        // scene, so they do not depend on the scene object still being there.
        program_ = std::make_shared<Program>();
        auto& p = *program_;
        p.user = app_.db.getCurrentUser().value_or(s.user);
        ProgramMode mode;
        mode.start = [&app = app_, program = program_] { sendStartCommand(app, program); };
        mode.readTime = [&app = app_, program = program_](const ByteList& b) { readTime(app, *program, b); };
        // The console runs the program; the sliders keep their own behaviour.
        mode.slidersAfterBuild = true;

        const std::string name = s.programData ? s.programData->name : "";
        app_.play.createPlayUI(name, view, std::move(mode));
        auto& ui = app_.play.ui;
        ui.heartButton->setVisible(false);
        ui.heartChartGroup->setVisible(true);

        const double w = s.screenW, hgt = s.screenH;
        programPanel::moveButtons(app_, hgt * 0.81);
        buildLevelTypeRow(hgt * 0.3);
        programPanel::addTimeRow(app_, hgt * 0.46, p.totalSeconds);

        // Must come before the target and its row, which take their limits from the variant. At
        // age 90 the default is 78, which the constant program raises to its minimum of 80.
        p.variant = hrc::variantOf(name);
        // Within the slider, so that the slider, the text, "average HR" and the band are one value.
        p.targetHR = std::clamp(hrc::defaultTarget(p.user.age), p.variant.sliderMin, p.variant.sliderMax);
        if (s.programData) s.programData->id = p.variant.programId;
        buildTargetRow(hgt * 0.62);

        auto& main = *ui.mainGroup;
        // Under the set-points, where the heart chart leaves room on the right.
        const double averageY = 190;
        auto& average = main.addText({.text = app_.strings.str("aveHRC").value_or("aveHRC"),
                                      .size = 16,
                                      .align = engine::Align::Right,
                                      .room = w * 0.3});
        average.setName("aveHRCLabel");
        average.setAnchor(1, 0.5);
        average.setPosition(w - 70, averageY);
        // Written once: the target the screen was built with.
        app_.play.ledFontString(main, toLedString(p.targetHR), w - 8, averageY).setName("aveHRC");

        app_.play.modeReady();
        // The console runs the program: nothing is pushed until the user moves a slider.
        s.isSpeakedA1 = false;
        s.isSyncedSpeed = s.isSyncedIncline = s.isSyncedResistance = true;
    }

    void show(engine::ScenePhase phase) override { app_.ui.discardOthersWhenShown(phase); }

    void hide(engine::ScenePhase phase) override { app_.ui.discardOthersWhenHidden(phase); }

    void destroy() override {
        app_.play.playViewDestroy();
        for (const char* name : kWidgets) app_.stage.widgets().destroy(name);
    }

  private:
    void buildLevelTypeRow(double y) {
        const auto& s = app_.state;
        programPanel::caption(app_, "level", y);
        std::vector<engine::IconBarEntry> entries;
        auto entry = [&](const char* key) { entries.push_back({app_.strings.str(key).value_or(key), ""}); };
        if (device::traitsOf(s.device).setPoints.speed) {
            entry("speed");
            entry("incline");
        } else {
            entry("resistance");
        }
        // The width counts the entries before they are moved out; initialisers run in the order
        // written, so .width has to stay ahead of .entries. Two entries fill the control's width,
        // one takes half of it.
        app_.stage.widgets().iconBar(
            {.name = "levelTypeBar",
             .x = s.screenW * programPanel::kControlX,
             .y = y,
             .width = s.screenW * programPanel::kControlWidth * static_cast<double>(entries.size()) / 2,
             .height = 30,
             .entries = std::move(entries),
             .selected = 1,
             .host = app_.play.ui.pauseGroup,
             .onPress = [&app = app_, program = program_](int index) {
                 auto& p = *program;
                 // The program type has gone to the console by now, so a press is undone by
                 // selecting the stored type again.
                 if (app.state.isStart) {
                     if (auto* bar = app.stage.widgets().get<engine::IconBar>("levelTypeBar"))
                         bar->setSelected(p.levelType);
                     return;
                 }
                 p.levelType = index;
             }});
    }

    void buildTargetRow(double y) {
        const auto& s = app_.state;
        auto& p = *program_;
        programPanel::caption(app_, "targetHeartRate", y);
        // The slider's callback below keeps a reference to this text, so the text has to live as
        // long as the slider does.
        auto& target = app_.play.ui.pauseGroup->addText(
            {.text = hrc::targetText(p.variant, p.targetHR), .size = 20, .align = engine::Align::Left});
        target.setName("targetText");
        target.setAnchor(0, 0.5);
        target.setPosition(s.screenW * programPanel::kValueLeft, y);
        app_.stage.widgets().slider({.name = "SLIDER_THR",
                                     .x = s.screenW * programPanel::kControlX,
                                     .y = y,
                                     .width = s.screenW * programPanel::kControlWidth,
                                     .min = p.variant.sliderMin,
                                     .max = p.variant.sliderMax,
                                     .value = p.targetHR,
                                     .step = 1,
                                     .tickEvery = 2,
                                     .host = app_.play.ui.pauseGroup,
                                     .onChange = [&app = app_, &target, program = program_](double v) {
                                         // The band was fixed at the start, so a later move puts
                                         // the slider back on the stored target.
                                         if (app.state.isStart) {
                                             if (auto* sl =
                                                     app.stage.widgets().get<engine::Slider>("SLIDER_THR"))
                                                 sl->setValue(program->targetHR);
                                             return;
                                         }
                                         program->targetHR = v;
                                         target.setText(hrc::targetText(program->variant, v));
                                     }});
    }

    ScreenServices& app_;
    std::shared_ptr<Program> program_;
};

}  // namespace

// The scene keeps a reference to app, which must outlive it.
std::unique_ptr<engine::Scene> makeHrcProgramScene(ScreenServices& app) {
    return std::make_unique<HrcProgramScene>(app);
}
