// The preset-program screen: its bars, level selectors, duration slider, start sequence, segment
// tracking on the console's remaining time and the shifts of the running program.

#include "scene/normalProgram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "device/DeviceTraits.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "plugins/frames.h"
#include "plugins/profiles.h"
#include "plugins/tools.h"
#include "scene/ScreenServices.h"

namespace {

using Channel = SetPoint;

// How far a channel's whole profile may be shifted, as offsets from its stored values and not as
// limits of the value itself. While the console's highest is not below its lowest, lower is zero
// or less and upper zero or more.
struct Bounds {
    double lower = 0, upper = 0;
};

// Where a device type draws one channel's bars.
struct BarRow {
    Channel channel;
    // The middle of a bar is placed half a length above base: 0.92 with 0.6 gives a middle at 0.62
    // of the screen height.
    double base, length;  // fractions of the screen height
};

// A channel alone takes most of the height; two share it, the first pushed above.
std::vector<BarRow> barRows(const std::string& device) {
    const auto channels = device::traitsOf(device).channels;
    if (channels.size() == 1) return {{channels[0], 0.92, 0.6}};
    std::vector<BarRow> rows;
    // rows.empty() is read before the push, so the first channel gets base 0.67 and the next one
    // 1; with length 0.36 their middles lie at 0.49 and 0.82 and the rows do not overlap.
    for (const Channel c : channels) rows.push_back({c, rows.empty() ? 0.67 : 1, 0.36});
    return rows;
}

const char* channelKey(Channel c) {
    return c == Channel::speed ? "speed" : c == Channel::incline ? "incline" : "resistance";
}

const char* barName(Channel c) {
    return c == Channel::speed ? "speedBar" : c == Channel::incline ? "inclineBar" : "resistanceBar";
}

// setSlider finds the slider by this name and does nothing when no such widget exists.
const char* sliderName(Channel c) {
    return c == Channel::speed     ? "SLIDER_SPEED"
           : c == Channel::incline ? "SLIDER_INCLINE"
                                   : "SLIDER_RESISTANCE";
}

// Creating, redrawing and destroying a bar all go by this name, so it must stay the same in all
// three; segments count from 1.
std::string barOf(Channel c, int segment) {
    return barName(c) + engine::intText(segment);
}

// The run's state.
struct Run {
    // Counts from 0; the start sequence adds 1 when it sends the program to the console.
    int programId = 0;
    int totalSeconds = 0;
    int programLevel = 1;
    // The number the level type bar reports for the pressed entry; its entries follow the order of
    // the device's channels.
    int levelType = 1;
    // Runs from 1 to kSegments, so a profile is indexed with one less. readTime moves it, and
    // shift measures against it.
    int currentSegment = 1;
    // Time reports received in a row while in the last segment; any report from an earlier segment
    // sets it back to 0.
    int endReadCount = 0;
    // While false, slider changes do not reach shift.
    bool isSetupDone = false;
    profiles::Profiles profiles;
    Bounds speedBounds, inclineBounds, resistanceBounds;
    engine::Image* line = nullptr;
    engine::Text* minutes = nullptr;
    // The line's x at elapsed time 0; placeLine adds the progress to it.
    double lineStart = 0;

    // Divides as double so that a duration which is no multiple of the segment count keeps its
    // fraction; 1800 seconds over 20 segments give 90.
    double segmentSeconds() const { return totalSeconds / double(profiles::kSegments); }
    // Returns a reference on purpose: updateBars clamps the stored profile through it, and shift
    // and drawBars then read the clamped values.
    profiles::Profile& profile(Channel c) {
        return c == Channel::speed     ? profiles.speed
               : c == Channel::incline ? profiles.incline
                                       : profiles.resistance;
    }
    Bounds& bounds(Channel c) {
        return c == Channel::speed ? speedBounds : c == Channel::incline ? inclineBounds : resistanceBounds;
    }
};

// Runs one preset program. create hands the play screen a set of hooks; after that the console's
// time reports move the segment and the line, the sliders shift the remaining bars, and the panel
// changes the profile or the duration only until the start.
class NormalProgramScene final : public engine::Scene {
  public:
    explicit NormalProgramScene(ScreenServices& app) : app_(app) {}

    void create(engine::Group& view) override;
    void show(engine::ScenePhase phase) override { app_.ui.discardOthersWhenShown(phase); }
    void hide(engine::ScenePhase phase) override { app_.ui.discardOthersWhenHidden(phase); }
    void destroy() override;

  private:
    // Building.
    void loadProgramDatas();
    void createBars();
    void updateBars();
    void buildPanel();
    // The run.
    void sendStartCommand();
    void shift(Channel c, double v);
    void readTime(const ByteList& b);
    void showEnd();
    bool inReadWindow() const;
    void readIncline(const ByteList& b);
    // Drawing.
    double span(Channel c, bool shifted) const;
    void drawBars(Channel c, int from, double offset, bool shifted);
    void placeLine(double elapsed);
    void setSlider(Channel c, double v);
    void levelPressed(const char* bar, int index);
    void timeChanged(double minutes);

    engine::Widgets& widgets() { return app_.stage.widgets(); }

    ScreenServices& app_;
    // Replaced by a fresh Run on each create, so no segment, count or bounds carry over from an
    // earlier visit.
    std::shared_ptr<Run> run_ = std::make_shared<Run>();
    std::vector<std::string> bars_;
};

// The order matters: the play UI comes first because the bars, the line and the panel are placed
// in its groups, and the program is loaded before the bars and the panel, which show its profile
// and duration.
void NormalProgramScene::create(engine::Group& view) {
    auto& s = app_.state;
    run_ = std::make_shared<Run>();
    bars_.clear();

    // The shift hooks see the sliders from the build on; isSetupDone also keeps them inert while a
    // new level or level type moves the sliders.
    ProgramMode mode;
    mode.start = [this] { sendStartCommand(); };
    auto shiftOf = [this](Channel c) {
        return [this, c](double v) {
            if (run_->isSetupDone) shift(c, v);
        };
    };
    mode.speed = shiftOf(Channel::speed);
    mode.incline = shiftOf(Channel::incline);
    mode.resistance = shiftOf(Channel::resistance);
    mode.readTime = [this](const ByteList& b) { readTime(b); };
    // Outside the last seconds of a segment the defaults apply; inside them a reading shows nothing.
    mode.readSpeed = [this](const ByteList& b) {
        if (inReadWindow()) {
            app_.play.readSpeed(b);
        } else if (const auto whole = frames::byteValue(b, 3), hundredths = frames::byteValue(b, 4);
                   whole && hundredths) {
            // Integer division cuts to one decimal before the value becomes a double: 5 and 67
            // give 567, then 56, then 5.6.
            app_.state.speed = ((*whole * 100 + *hundredths) / 10) / 10.0;
        }
    };
    mode.readIncline = [this](const ByteList& b) {
        // Unlike the speed, an incline reading outside the window is dropped without storing
        // anything.
        if (inReadWindow()) readIncline(b);
    };
    mode.readResistance = [this](const ByteList& b) {
        if (inReadWindow()) app_.play.readResistance(b);
    };
    mode.end = {EndsWhen::consoleTimeRunsOut, [this] { showEnd(); }};

    const std::string name = s.programData ? s.programData->name : profiles::nameKey(s.device, 0);
    app_.play.createPlayUI(name, view, std::move(mode));

    loadProgramDatas();
    createBars();

    auto& line = app_.play.ui.programBarsGroup->addImage("images/program/line.png");
    line.setName("progressLine");
    line.setPosition(0, s.screenH * 0.7);
    run_->line = &line;
    run_->lineStart = s.screenW * 0.17 + 29;
    placeLine(0);

    buildPanel();
    // Only now may slider changes count as shifts; the profile, its bounds and the bars that shift
    // uses are all in place.
    run_->isSetupDone = true;
    app_.play.modeReady();
}

void NormalProgramScene::loadProgramDatas() {
    auto& s = app_.state;
    auto total = profiles::loadProgramDatas(s.programData, s.calendarRunTime);
    if (!total) {
        // Nothing the chooser or the calendar hands over; run the first program rather than nothing.
        app_.log.write("error: no preset program " +
                       (s.programData ? engine::intText(s.programData->id) : ""));
        // Program 0 of the device stands in, matching the programId of 0 set below for an absent
        // or invalid id.
        total = profiles::loadProgramDatas(ProgramData{profiles::nameKey(s.device, 0), 0}, s.calendarRunTime);
    }
    // The id is checked again because the fallback above leaves s.programData as it was, possibly
    // with an id that has no profile.
    run_->programId = s.programData && profiles::validProgram(s.programData->id) ? s.programData->id : 0;
    run_->totalSeconds = *total;
    run_->programLevel = 1;
}

void NormalProgramScene::createBars() {
    const auto& s = app_.state;
    for (const BarRow& row : barRows(s.device)) {
        const double length = s.screenH * row.length;
        for (int i = 1; i <= profiles::kSegments; ++i) {
            const std::string name = barOf(row.channel, i);
            widgets().progressBar({.name = name,
                                   .x = s.screenW * 0.17 + 18 * i,
                                   .y = s.screenH * row.base - length / 2,
                                   .width = 12,
                                   .height = length,
                                   .vertical = true,
                                   .host = app_.play.ui.programBarsGroup,
                                   .onPress = [&app = app_] {
                                       // A press on any bar brings up the sliders, unless touches
                                       // are locked at the moment.
                                       if (app.state.canTouch) app.play.showSliders();
                                   }});
            // Kept so that destroy removes exactly the bars made here, whichever channels the
            // device had.
            bars_.push_back(name);
        }
    }
    updateBars();
}

// A new profile: set-points at segment 1, new shift bounds, every bar redrawn.
void NormalProgramScene::updateBars() {
    const auto& s = app_.state;
    auto& r = *run_;
    // Starts from the table's values each time, so the clamping below never builds up over several
    // level changes.
    profiles::lookup(r.profiles, {.device = s.device,
                                  .id = r.programId,
                                  .level = r.programLevel,
                                  .levelType = r.levelType,
                                  .metric = s.setting.isMetric == 1,
                                  .minSpeed = s.minSpeed,
                                  .minResistance = s.minResistance});
    const bool bike = device::traitsOf(s.device).inclineIsLevel;
    for (const BarRow& row : barRows(s.device)) {
        const Channel c = row.channel;
        auto& p = r.profile(c);
        // Preset programs treat 0 as the lowest incline; the bike's channel carries its levels. A row
        // beyond what the console can do is run at its limit, which keeps the bounds the right way up.
        const double lowest = c == Channel::speed     ? s.minSpeed
                              : c == Channel::incline ? (bike ? s.minIncline : 0)
                                                      : s.minResistance;
        const double highest = c == Channel::speed     ? s.maxSpeed
                               : c == Channel::incline ? s.maxIncline
                                                       : s.maxResistance;
        // std::clamp needs an upper limit that is not below the lower one, hence the inner max.
        for (double& v : p) v = std::clamp(v, lowest, std::max(lowest, highest));
        // Segment 1 first, with the shift hooks inert: the old profile's bounds do not hold for it.
        auto* text = c == Channel::speed     ? app_.play.values.cmdSpeed
                     : c == Channel::incline ? app_.play.values.cmdIncline
                                             : app_.play.values.cmdResistance;
        if (text) text->setText(tools::numText(p[0]));
        // The earlier value is put back rather than true: during create the flag is still false
        // and has to stay so until the panel is built.
        const bool setUp = std::exchange(r.isSetupDone, false);
        setSlider(c, p[0]);
        r.isSetupDone = setUp;
        const auto [low, high] = std::minmax_element(p.begin(), p.end());
        // The extremes of the profile decide, so that no segment leaves the console's range when
        // all move together: a profile from 3 to 8 within limits 1 to 12 gives -2 and 4.
        r.bounds(c) = {lowest - *low, highest - *high};
        // Offset 0 from segment 1 on, which also wipes any shift drawn for the previous profile.
        drawBars(c, 1, 0, false);
    }
}

void NormalProgramScene::buildPanel() {
    const auto& s = app_.state;
    const double w = s.screenW, h = s.screenH;
    auto& play = app_.play;
    auto& pause = *play.ui.pauseGroup;
    for (auto* b : {play.ui.gobackBtn, play.ui.startBtn, play.ui.restartBtn}) b->setY(h * 0.7);

    auto label = [&](const char* key, double x, double y, engine::Align align) -> engine::Text& {
        auto& t = pause.addText({.text = app_.strings.str(key).value_or(key), .size = 18, .align = align});
        // Apart from the readouts' own "timeLabel".
        t.setName(std::string("panel_") + key);
        t.setAnchor(align == engine::Align::Left ? 0 : 1, 0.5);
        t.setPosition(x, y);
        return t;
    };
    const double levelY = h * 0.33, timeY = h * 0.47;
    label("level", w * 0.2, levelY, engine::Align::Right);
    label("time", w * 0.2, timeY, engine::Align::Right);
    auto& minutes = pause.addText({.text = tools::numText(run_->totalSeconds / 60.0), .size = 18});
    minutes.setName("minutesText");
    minutes.setPosition(w * 0.82, timeY);
    run_->minutes = &minutes;
    label("min", w * 0.86, timeY, engine::Align::Left);

    auto selector = [&](const char* name, double y, std::vector<engine::IconBarEntry> entries, int selected) {
        // A device without a choice of type or level gets no bar, as an empty list arrives here.
        if (entries.empty()) return;
        widgets().iconBar({.name = name,
                           .x = w * 0.5,
                           .y = y,
                           .width = w * 0.5,
                           .height = 30,
                           .entries = std::move(entries),
                           .selected = selected,
                           .host = &pause,
                           .onPress = [this, name](int i) { levelPressed(name, i); }});
    };
    auto entry = [&](const char* key) {
        return engine::IconBarEntry{app_.strings.str(key).value_or(key), "", key};
    };
    std::vector<engine::IconBarEntry> types, levels;
    // With two channels the level type says which one the program drives.
    if (profiles::levelTypes(s.device) == 2)
        for (const Channel c : device::traitsOf(s.device).channels) types.push_back(entry(channelKey(c)));
    if (profiles::levels(s.device) > 1)
        for (int l = 1; l <= profiles::levels(s.device); ++l) levels.push_back({engine::intText(l), ""});
    selector("levelTypeBar", h * 0.19, std::move(types), run_->levelType);
    selector("levelValueBar", levelY, std::move(levels), run_->programLevel);
    widgets().slider({.name = "SLIDER_TIME",
                      .x = w * 0.5,
                      .y = timeY,
                      .width = w * 0.5,
                      .min = 10,
                      .max = 99,
                      .value = run_->totalSeconds / 60.0,
                      .step = 1,
                      .tickEvery = 2,
                      .bubbleText = [](double v) { return tools::numText(v); },
                      .host = &pause,
                      .onChange = [this](double v) { timeChanged(v); }});
}

// Both selector bars end up here. Once the program has started its type and level are fixed, so
// the bar is set back to the stored choice instead of loading a new profile.
void NormalProgramScene::levelPressed(const char* bar, int index) {
    auto& r = *run_;
    // Compares the characters; comparing the two pointers would not be reliable.
    const bool typeBar = std::string_view(bar) == "levelTypeBar";
    if (app_.state.isStart) {
        if (auto* b = widgets().get<engine::IconBar>(bar))
            b->setSelected(typeBar ? r.levelType : r.programLevel);
        return;
    }
    (typeBar ? r.levelType : r.programLevel) = index;
    updateBars();
}

void NormalProgramScene::timeChanged(double minutes) {
    auto& r = *run_;
    if (app_.state.isStart) {
        // Setting it back comes here again with the same value, which the slider ignores.
        if (auto* t = widgets().get<engine::Slider>("SLIDER_TIME")) t->setValue(r.totalSeconds / 60.0);
        return;
    }
    // Fractions of a minute are cut off before the multiplication, so a duration set here is
    // always whole minutes: 25 gives 1500 seconds.
    r.totalSeconds = static_cast<int>(minutes) * 60;
    if (r.minutes) r.minutes->setText(tools::numText(static_cast<int>(minutes)));
}

// Three cases: without a console the countdown runs locally, a program already started is resumed,
// and otherwise the whole setup is sent, ending with E1.
void NormalProgramScene::sendStartCommand() {
    auto& s = app_.state;
    auto& bt = app_.bluetooth;
    auto& r = *run_;
    // Tested first, so that without a connection neither a start nor a resume sends frames.
    if (!s.isConnected) {
        app_.play.countForStart();
        return;
    }
    if (s.isStart) {
        // A resume: the console still holds the program; its answer to E1 runs the countdown.
        bt.speak(bt.getFullCommand("E1"), 1500);
        if (app_.play.built()) {
            app_.play.ui.counterGroup->setVisible(true);
            app_.play.ui.counterText->setText("3");
        }
        return;
    }
    // Selects both the unit frame and the matching stored weight; the two must agree, or the
    // console would read the weight in the wrong unit.
    const bool metric = s.setting.isMetric == 1;
    const bool treadmillSpeed = profiles::drivesSpeed(s.device, r.levelType);
    const std::string sequence[] = {
        bt.getFullCommand("E2"),
        frames::unitSystem(metric),
        "A181000000",
        "EC00000000",
        frames::program(r.programId + 1),
        bt.getFullCommand("91"),
        frames::profileKind(treadmillSpeed),
        frames::level(r.programLevel),
        frames::duration(r.totalSeconds),
        frames::userWeight(metric ? s.user.mweight : s.user.imweight),
        frames::userAge(s.user.age),
        bt.getFullCommand("E1"),
    };
    // Each frame gets an offset 150 above the one before, so the twelve frames go from 0 to 1650
    // in the order of the list.
    std::int64_t at = 0;
    for (const std::string& frame : sequence) {
        bt.speak(frame, at);
        at += 150;
    }
    // From here on the type, level and duration are locked, and the next call takes the resume
    // branch.
    s.isStart = true;
}

// Turns a slider's value into one offset for the current and all later segments. With a profile
// value of 5 here and bounds of -2 and 4, a slider at 7 raises those bars by 2, while one at 10 is
// pulled back to 9.
void NormalProgramScene::shift(Channel c, double v) {
    auto& r = *run_;
    const auto& p = r.profile(c);
    const Bounds b = r.bounds(c);
    const double here = p[static_cast<std::size_t>(r.currentSegment - 1)];
    // Pulled back to the bound; the slider's change handling brings that value back here.
    if (v > here + b.upper) {
        setSlider(c, here + b.upper);
        return;
    }
    if (v < here + b.lower) {
        setSlider(c, here + b.lower);
        return;
    }
    // Earlier segments keep their height, as they have been ridden. The clamp catches rounding:
    // after a pull back to here + b.upper, v - here can come out slightly beyond the bound.
    drawBars(c, r.currentSegment, std::clamp(v - here, b.lower, b.upper), true);
}

// The console reports the time left, and everything follows from that rather than from a clock of
// the app, so a skipped report does no lasting harm.
void NormalProgramScene::readTime(const ByteList& b) {
    const auto hb = frames::byteValue(b, 3), mb = frames::byteValue(b, 4), sb = frames::byteValue(b, 5);
    if (!hb || !mb || !sb) return;
    auto& s = app_.state;
    auto& r = *run_;
    // Minutes of 60 or more are carried into the hours: 0 hours and 90 minutes become 1 and 30.
    const int hours = *hb + *mb / 60, minutes = *mb % 60, seconds = *sb;
    const int remaining = hours * 3600 + minutes * 60 + seconds;
    // The console's first report is the whole duration; nothing has run yet.
    if (r.totalSeconds - remaining <= 0) return;
    s.time = r.totalSeconds - remaining;
    // With 1800 seconds in 20 segments, 90 elapsed seconds already give segment 2; at 1800 the sum
    // would be 21, which the clamp holds at 20.
    r.currentSegment =
        std::clamp(static_cast<int>(std::floor(s.time / r.segmentSeconds())) + 1, 1, profiles::kSegments);
    // Counts reports, not seconds.
    r.endReadCount = r.currentSegment == profiles::kSegments ? r.endReadCount + 1 : 0;
    auto& play = app_.play;
    // The readout shows the time left, while s.time holds the time elapsed.
    if (play.built() && play.values.time)
        play.setLedText(*play.values.time, toLedString(getTwoWord(hours) + ":" + getTwoWord(minutes) + ":" +
                                                       getTwoWord(seconds)));
    placeLine(s.time);
    // The end needs a report of exactly zero time left and more than five reports in a row from
    // the last segment, so a lone zero earlier in the run does not end it. isEnd lets this happen
    // once.
    if (s.time == r.totalSeconds && r.endReadCount > 5 && !s.isEnd) {
        s.isEnd = true;
        play.endReached();
        placeLine(r.totalSeconds);
    }
}

void NormalProgramScene::showEnd() {
    // No set-point follows the end: on a band over the readouts' layer, so the bars do not run through it.
    app_.play.showEndMark(*app_.play.ui.mainGroup, true);
}

// True while more than 3 seconds of the current segment are left. In a segment of 90 seconds it
// holds at 86 and turns false at 87; at 90 the remainder is 0 and it holds again for the next
// segment.
bool NormalProgramScene::inReadWindow() const {
    const double segment = run_->segmentSeconds();
    return segment - std::fmod(app_.state.time, segment) > 3;
}

// The default, but a preset program knows no incline below 0.
void NormalProgramScene::readIncline(const ByteList& b) {
    const auto incline = frames::signedByte(b);
    if (!incline) return;
    auto& s = app_.state;
    const double v = *incline;
    // An absent value has already returned; here a reading is ignored while the incline is not yet
    // synced, when it is out of range, or when it equals the set-point and would change nothing.
    if (!s.isSyncedIncline || v < 0 || v > s.maxIncline || v == s.cmdIncline) return;
    s.cmdIncline = v;
    s.inclineValueFromDevice = v;
    if (app_.play.built() && app_.play.values.cmdIncline)
        app_.play.values.cmdIncline->setText(toLedString(v));
    // The slider's change handling leads on to shift, which redraws the remaining bars or pulls
    // the value back to the bounds.
    setSlider(Channel::incline, v);
}

// A shifted incline is measured against maxIncline on every device type, the bike's first drawing
// against its whole range of levels.
double NormalProgramScene::span(Channel c, bool shifted) const {
    const auto& s = app_.state;
    const double v = c == Channel::speed        ? s.maxSpeed - s.minSpeed
                     : c == Channel::resistance ? s.maxResistance - s.minResistance
                     : shifted || !device::traitsOf(s.device).inclineIsLevel ? s.maxIncline
                                                                             : s.maxIncline - s.minIncline;
    // An empty or reversed range becomes 1, since drawBars divides by the result.
    return v > 0 ? v : 1;
}

// Bars from..20 of a channel, each at its profile value plus offset.
void NormalProgramScene::drawBars(Channel c, int from, double offset, bool shifted) {
    const auto& p = run_->profile(c);
    // Bars show a share of this range: an incline of 6 with a highest of 12 fills half.
    const double whole = span(c, shifted);
    for (int i = from; i <= profiles::kSegments; ++i) {
        if (auto* bar = widgets().get<engine::ProgressBar>(barOf(c, i)))
            bar->setValue((p[static_cast<std::size_t>(i - 1)] + offset) / whole);
    }
}

void NormalProgramScene::placeLine(double elapsed) {
    auto& r = *run_;
    // 360 is 20 bars at their spacing of 18, so the line moves on by one bar per segment: 450 of
    // 1800 seconds put it 90 from the start. The check avoids dividing by zero and covers the time
    // when there is no line.
    if (r.line && r.totalSeconds > 0) r.line->setX(r.lineStart + 360 * elapsed / r.totalSeconds);
}

// Moving the slider in code can set off the same change handling as a finger does, so callers that
// must not cause a shift clear isSetupDone first, as updateBars does.
void NormalProgramScene::setSlider(Channel c, double v) {
    if (auto* slider = widgets().get<engine::Slider>(sliderName(c))) slider->setValue(v);
}

void NormalProgramScene::destroy() {
    // Cleared before the view goes, so that placeLine and timeChanged skip these nodes instead of
    // using dangling pointers.
    run_->line = nullptr;
    run_->minutes = nullptr;
    app_.play.playViewDestroy();
    for (const auto& name : bars_) widgets().destroy(name);
    bars_.clear();
    // Goes through all the names, including a selector that buildPanel left out for this device.
    for (const char* name : {"levelValueBar", "levelTypeBar", "SLIDER_TIME"}) widgets().destroy(name);
}

}  // namespace

// The class itself is local to this file; callers only get it through the Scene interface and own
// the result.
std::unique_ptr<engine::Scene> makeNormalProgramScene(ScreenServices& app) {
    return std::make_unique<NormalProgramScene>(app);
}
