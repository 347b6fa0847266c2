// The user programs: loading and storing the drawing, the editor's finger drawing, and the run that
// applies each segment through the set-point sliders.

#include "scene/customProgram.h"

#include <cmath>
#include <vector>

#include "device/DeviceTraits.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "plugins/frames.h"
#include "plugins/tools.h"
#include "scene/ScreenServices.h"
#include "scene/customProfile.h"
#include "scene/programPanel.h"

namespace {

using custom::Profile;

using Channel = SetPoint;

// One channel's bars: where they stand and which slider and set-point text go with them.
struct Bars {
    Channel channel;
    const char* barName;
    const char* slider;
    // With h = 320 the upper band runs from 214.4 up to 99.2 and the lower from 320 up to 204.8,
    // so they share 9.6 points. A single band runs from 294.4 up to 102.4.
    custom::Band band;  // the bars' base line and length, which is also the touch band
};

// A channel alone takes most of the height; two share it, the first pushed above.
std::vector<Bars> barsFor(const std::string& device, double h) {
    const custom::Band upper{h * 0.67, h * 0.36}, lower{h, h * 0.36}, single{h * 0.92, h * 0.6};
    const auto channels = device::traitsOf(device).channels;
    std::vector<Bars> bars;
    for (const Channel c : channels) {
        // bars is still empty at the first channel, so the order of the console's channel list
        // decides which one stands on top.
        const custom::Band band = channels.size() == 1 ? single : bars.empty() ? upper : lower;
        if (c == Channel::speed) bars.push_back({c, "speedBar", "SLIDER_SPEED", band});
        if (c == Channel::incline) bars.push_back({c, "inclineBar", "SLIDER_INCLINE", band});
        if (c == Channel::resistance) bars.push_back({c, "resistanceBar", "SLIDER_RESISTANCE", band});
    }
    return bars;
}

// Bars are found again by this name alone ("speedBar1" to "speedBar20"), so creating, drawing and
// destroying them all have to build it here.
std::string barName(const Bars& b, int segment) {
    return b.barName + engine::intText(segment);
}

// The state of one visit.
struct Program {
    // The two together pick the stored row: the same program number has separate drawings for each
    // unit system.
    int num = 1, isMetric = 1;
    bool stored = false;  // the row exists
    Profile speedProfile{}, inclineProfile{}, resistanceProfile{};
    // Used as a divisor for the line and the segment length, so it must not be 0. At 1200 a
    // segment lasts 60 seconds.
    double totalSeconds = 1200;
    // currentSegment is the one a moved slider writes to, and lastAppliedSegment the one last
    // pushed to the sliders. endReadCount counts time readings taken in a row within segment 20.
    int currentSegment = 1, lastAppliedSegment = 1, endReadCount = 0;
    std::vector<Bars> bars;
    // Not owned here: line and editor belong to the view, and the scene's destroy sets both to
    // null.
    engine::Image* line = nullptr;
    double lineStart = 0;
    engine::Group* editor = nullptr;

    Profile& profile(Channel c) {
        return c == Channel::speed     ? speedProfile
               : c == Channel::incline ? inclineProfile
                                       : resistanceProfile;
    }
};

// Works on one visit's Program, which it shares with the scene. The play screen's hooks and the
// editor's handlers hold this object by shared pointer, so it can outlast the scene's own hold.
// Before the run, touch draws into the profiles and closeEditor stores them; during it, readTime
// moves the current segment on and applySegment pushes its values to the sliders.
class CustomProgram {
  public:
    CustomProgram(ScreenServices& app, std::shared_ptr<Program> p) : app_(app), p_(std::move(p)) {}

    double span(Channel c) const {
        const auto& s = app_.state;
        return c == Channel::speed     ? s.maxSpeed - s.minSpeed
               : c == Channel::incline ? s.maxIncline - s.minIncline
                                       : s.maxResistance - s.minResistance;
    }
    engine::Text* setPointText(Channel c) const {
        auto& v = app_.play.values;
        return c == Channel::speed ? v.cmdSpeed : c == Channel::incline ? v.cmdIncline : v.cmdResistance;
    }
    // Null for a channel this console does not have.
    const Bars* barsOf(Channel c) const {
        for (const auto& b : p_->bars)
            if (b.channel == c) return &b;
        return nullptr;
    }

    // fill is the bar's length as a fraction, value the number written on it. A bar that does not
    // exist, before creation or after destruction, is passed over.
    void drawBar(const Bars& b, int segment, double fill, double value) {
        auto* bar = app_.stage.widgets().get<engine::ProgressBar>(barName(b, segment));
        if (!bar) return;
        bar->setValue(fill);
        bar->setValueText(tools::numText(value));
    }
    void drawValue(const Bars& b, int segment) {
        const double v = p_->profile(b.channel)[static_cast<std::size_t>(segment - 1)];
        const double sp = span(b.channel);
        // Equal limits give a span of 0; the bar is then drawn empty instead of dividing by it.
        drawBar(b, segment, sp > 0 ? v / sp : 0, v);
    }

    // The slider of a channel, moved from code: its change handling runs as for a drag.
    void setSlider(const Bars& b, double v) {
        // Moving the slider comes back through sliderMoved, which writes into the current segment.
        // Callers therefore have to pass a value meant for that segment.
        auto* slider = app_.stage.widgets().get<engine::Slider>(b.slider);
        if (!slider) return;
        slider->setValue(v);
        // The text shows what the slider holds, which a stored value outside the limits is not.
        if (auto* text = setPointText(b.channel); text && app_.play.built())
            text->setText(tools::numText(slider->value()));
    }

    void createBars() {
        const auto& s = app_.state;
        p_->bars = barsFor(s.device, s.screenH);
        for (const auto& b : p_->bars) {
            // The first bar's centre is at 0.17 x width + 41.4, the middle of a column that starts
            // at + 32.4 and is 18 wide. Vertically the centre is half a length above the base
            // line.
            for (int i = 1; i <= custom::kSegments; ++i) {
                // Each bar lies over its touch column.
                app_.stage.widgets().progressBar({.name = barName(b, i),
                                                  .x = s.screenW * 0.17 + 18 * i + 23.4,
                                                  .y = b.band.bottom - b.band.height / 2,
                                                  .width = 14,
                                                  .height = b.band.height,
                                                  .vertical = true,
                                                  .host = app_.play.ui.programBarsGroup,
                                                  .onPress = [&app = app_] {
                                                      if (app.state.canTouch) app.play.showSliders();
                                                  }});
            }
        }
        // Comes after the loop because drawing looks the bars up by name and needs them in place.
        update();
    }

    // Segment 1 to the set-point texts and sliders, every bar redrawn.
    void update() {
        // The slider is set before the bars are drawn, so whatever its change handling writes into
        // segment 1 is already in the redraw. Both callers run this before the run starts, while
        // segment 1 is current.
        for (const auto& b : p_->bars) {
            setSlider(b, p_->profile(b.channel)[0]);
            for (int i = 1; i <= custom::kSegments; ++i) drawValue(b, i);
        }
    }

    // Only bars of this screen: another visit may already have made its own of the same names.
    void destroyBars(engine::NodeId host) {
        auto& widgets = app_.stage.widgets();
        for (const auto& b : p_->bars) {
            for (int i = 1; i <= custom::kSegments; ++i) {
                const std::string name = barName(b, i);
                if (const auto* w = widgets.find(name); w && w->host() == host) widgets.destroy(name);
            }
        }
    }

    // The slider hooks: a moved slider changes the current segment, in memory only.
    void sliderMoved(Channel c, double v) {
        const Bars* b = barsOf(c);
        if (!b) return;
        // Segments count from 1, the array from 0. The change lasts for this visit: closeEditor is
        // what calls save, and it does so before the run.
        p_->profile(c)[static_cast<std::size_t>(p_->currentSegment - 1)] = v;
        drawValue(*b, p_->currentSegment);
    }

    // Each accepted event redraws the column under the finger, so one drag can shape several
    // segments. Lifting the finger changes nothing.
    void touch(const engine::TouchEvent& e) {
        if (e.phase != engine::Phase::Began && e.phase != engine::Phase::Moved) return;
        auto& s = app_.state;
        const auto k = custom::segmentAt(e.x, s.screenW);
        if (!k) return;
        // The treadmill's and the elliptical's bands overlap a little; there one touch draws both.
        for (const auto& b : p_->bars) {
            const auto f = custom::fractionIn(b.band, e.y);
            if (!f) continue;
            const double v = b.channel == Channel::speed ? custom::speedValue(*f, s.minSpeed, s.maxSpeed)
                             : b.channel == Channel::incline
                                 ? custom::stepValue(*f, s.minIncline, s.maxIncline)
                                 : custom::stepValue(*f, s.minResistance, s.maxResistance);
            drawBar(b, *k, *f, v);
            // Shows the value under the finger whichever segment it is in. The update in
            // closeEditor puts segment 1's value back.
            if (auto* text = setPointText(b.channel)) text->setText(tools::numText(v));
            p_->profile(b.channel)[static_cast<std::size_t>(*k - 1)] = v;
            // Segment 1 is the one the run starts with, so its value also goes to the slider.
            // Doing this for segment 5 would be wrong: the slider's hook would write that value
            // into the current segment, which is still 1.
            if (*k == 1) {
                if (b.channel == Channel::speed) s.speed = v;
                setSlider(b, v);
            }
        }
    }

    // Writes all three columns, also for channels this console lacks; those go back with the
    // values they were loaded with.
    void save() {
        auto& db = app_.db;
        const std::string speeds = custom::createValuesStrToDB(p_->speedProfile),
                          inclines = custom::createValuesStrToDB(p_->inclineProfile),
                          resistances = custom::createValuesStrToDB(p_->resistanceProfile);
        if (p_->stored) {
            db.saveCustom(p_->num, p_->isMetric, speeds, inclines, resistances);
        } else {
            db.insertCustom(p_->num, p_->isMetric, speeds, inclines, resistances);
            // Without this a second save in the same visit would insert the row again.
            p_->stored = true;
        }
    }

    void closeEditor() {
        // The hidden editor doubles as the mark that closing is done, so another tap neither
        // redraws nor stores again.
        if (!app_.state.canTouch || !p_->editor || !p_->editor->visible()) return;
        app_.play.ui.pauseGroup->setVisible(true);
        // Hidden for good; removing it here would free the icon whose tap is running.
        p_->editor->setVisible(false);
        // Before save, because setting the sliders can change segment 1 and the stored row should
        // hold what the screen shows.
        update();
        save();
    }

    void applySegment() {
        for (const auto& b : p_->bars) {
            const double v = p_->profile(b.channel)[static_cast<std::size_t>(p_->currentSegment - 1)];
            if (b.channel == Channel::speed) app_.state.speed = v;
            setSlider(b, v);
        }
        // readTime compares against this. Left behind, it would push the segment's values at each
        // reading and undo what the user sets by hand within the segment.
        p_->lastAppliedSegment = p_->currentSegment;
    }

    void moveLine(double elapsed) {
        // 360 is twenty columns of 18. After 600 of 1200 seconds the line has moved 180, the width
        // of ten columns.
        if (p_->line) p_->line->setX(p_->lineStart + elapsed * 360 / p_->totalSeconds);
    }

    // Drives the run from the console's clock. A reading sets the elapsed time, from which the
    // segment, the remaining time and the line's place follow; there is no timer here.
    void readTime(const ByteList& bytes) {
        const auto h = frames::byteValue(bytes, 3), m = frames::byteValue(bytes, 4),
                   sec = frames::byteValue(bytes, 5);
        // A frame too short to hold all three values is dropped whole, leaving time and segment as
        // they were.
        if (!h || !m || !sec) return;
        auto& s = app_.state;
        // Minutes of 60 or more carry into the hours: 0 hours and 75 minutes become 1 and 15.
        const int hours = *h + *m / 60, minutes = *m % 60;
        const double elapsed = hours * 3600 + minutes * 60 + *sec;
        const double remaining = p_->totalSeconds - elapsed;
        // The end needs at least six readings in a row from segment 20 first. A single stray
        // reading past the total therefore cannot end the workout; it falls through to the next
        // check and is ignored.
        if (remaining <= 0 && p_->endReadCount > 5) {
            // Readings go on after the end, and the flag keeps endReached from running again.
            if (s.isEnd) return;
            s.isEnd = true;
            app_.play.endReached();
            return;
        }
        if (remaining <= 0) return;
        s.time = elapsed;
        p_->currentSegment = custom::segmentOf(s.time, p_->totalSeconds);
        // Compared for being different, not greater, so a reading that skips a segment or goes
        // back applies the right one directly.
        if (p_->currentSegment != p_->lastAppliedSegment) applySegment();
        // A reading from another segment starts the count over.
        p_->endReadCount = p_->currentSegment == custom::kSegments ? p_->endReadCount + 1 : 0;
        showTime(remaining);
        moveLine(s.time);
    }

    // No set-point follows the end; "E N D" takes their place in the middle.
    void showEnd() {
        app_.play.showEndMark(*app_.play.ui.mainGroup, false);
        showTime(0);
        moveLine(p_->totalSeconds);
    }

    void showTime(double remaining) {
        if (!app_.play.built() || !app_.play.values.time) return;
        // 3725 seconds remaining gives 1 hour, 62 - 60 = 2 minutes and 5 seconds.
        const double hours = std::floor(remaining / 3600);
        const double minutes = std::floor(remaining / 60 - hours * 60);
        const double seconds = std::fmod(remaining, 60);
        app_.play.setLedText(
            *app_.play.values.time,
            toLedString(getTwoWord(hours) + ":" + getTwoWord(minutes) + ":" + getTwoWord(seconds)));
    }

    // Readings near a segment's end would undo the set-points the next segment is about to push.
    bool midSegment() const {
        const double length = p_->totalSeconds / custom::kSegments;
        // With segments of 60 seconds, readings at 57, 58 and 59 count as near the end (60 - 57 =
        // 3 is not more than 3), while 56 still passes. It relies on the time that readTime stored
        // last.
        return length - std::fmod(app_.state.time, length) > 3;
    }

  private:
    ScreenServices& app_;
    std::shared_ptr<Program> p_;
};

void sendStartCommand(ScreenServices& app) {
    auto& bt = app.bluetooth;
    bt.speak(bt.getFullCommand("E1"));
    app.state.isStart = true;
    app.play.countForStart();
}

// Builds one visit in a fixed order: stored profiles, play screen with its hooks, bars, and
// finally the editor over it all. From then on the work is done in CustomProgram, which the hooks
// reach without going through the scene.
class CustomProgramScene final : public engine::Scene {
  public:
    explicit CustomProgramScene(ScreenServices& app) : app_(app) {}

    void create(engine::Group& view) override {
        auto& s = app_.state;
        // New for each entry, so a hook left from an earlier visit keeps that visit's state and
        // cannot write into this one.
        auto program = std::make_shared<Program>();
        program_ = program;
        auto screen = std::make_shared<CustomProgram>(app_, program);
        screen_ = screen;
        auto& p = *program;
        p.num = s.programData ? s.programData->id : 1;
        p.isMetric = s.setting.isMetric;
        // Has to precede createBars, whose first drawing shows these profiles.
        load(p);

        ProgramMode mode;
        mode.start = [&app = app_] { sendStartCommand(app); };
        mode.speed = [screen](double v) { screen->sliderMoved(Channel::speed, v); };
        mode.incline = [screen](double v) { screen->sliderMoved(Channel::incline, v); };
        mode.resistance = [screen](double v) { screen->sliderMoved(Channel::resistance, v); };
        mode.readTime = [screen](const ByteList& b) { screen->readTime(b); };
        mode.readSpeed = [screen, &app = app_](const ByteList& b) {
            if (screen->midSegment()) {
                app.play.readSpeed(b);
            } else if (const auto whole = frames::byteValue(b, 3), hundredths = frames::byteValue(b, 4);
                       whole && hundredths) {
                // Near a segment's end the speed is still recorded, but the play screen's own
                // handling is skipped. The integer division cuts to tenths: 8 and 57 make 857,
                // then 85, then 8.5.
                app.state.speed = ((*whole * 100 + *hundredths) / 10) / 10.0;
            }
        };
        mode.readIncline = [screen, &app = app_](const ByteList& b) {
            // Unlike speed, an incline reading near the end of a segment is dropped altogether;
            // resistance is treated the same way.
            if (screen->midSegment()) app.play.readIncline(b);
        };
        mode.readResistance = [screen, &app = app_](const ByteList& b) {
            if (screen->midSegment()) app.play.readResistance(b);
        };
        mode.end = {EndsWhen::consoleTimeRunsOut, [screen] { screen->showEnd(); }};
        // The groups used below, such as programBarsGroup and pauseGroup, are taken from the play
        // screen after this call. The hooks are moved in, so mode must not be used again.
        app_.play.createPlayUI(s.programData ? s.programData->name : "", view, std::move(mode));
        auto& ui = app_.play.ui;

        p.totalSeconds = 1200;
        // Kept by id because destroyBars runs after the play view is destroyed, when the group
        // itself can no longer be asked.
        barsHost_ = ui.programBarsGroup->id();
        screen->createBars();

        p.line = &ui.programBarsGroup->addImage("images/program/line.png");
        p.line->setName("progressLine");
        p.lineStart = s.screenW * 0.17 + 29;
        p.line->setPosition(p.lineStart, s.screenH * 0.7);

        programPanel::moveButtons(app_, s.screenH * 0.7);
        programPanel::addTimeRow(app_, s.screenH * 0.45, p.totalSeconds);
        app_.play.modeReady();

        // Hidden while the user draws; closeEditor brings it back.
        ui.pauseGroup->setVisible(false);
        ui.counterGroup->setVisible(false);
        openEditor(view, screen);

        // The first turns of the polling push segment 1.
        s.isSpeakedA1 = true;
        s.isSyncedSpeed = s.isSyncedIncline = s.isSyncedResistance = false;
    }

    void show(engine::ScenePhase phase) override { app_.ui.discardOthersWhenShown(phase); }

    void hide(engine::ScenePhase phase) override { app_.ui.discardOthersWhenHidden(phase); }

    void destroy() override {
        // The pointers go first, so a reading handled later finds no line to move and a tap finds
        // no editor to close. program_ is null if create has not run.
        if (program_) {
            program_->line = nullptr;
            program_->editor = nullptr;
        }
        app_.play.playViewDestroy();
        if (screen_) screen_->destroyBars(barsHost_);
        app_.stage.widgets().destroy("SLIDER_TIME");
    }

  private:
    // A missing row or a column that is not twenty numbers loads as zeros; storing writes it well formed.
    void load(Program& p) {
        const auto row = app_.db.getCustom(p.num, p.isMetric);
        // Decides whether the first save updates a row or inserts one.
        p.stored = row.has_value();
        if (!row) {
            app_.log.write("no user program " + engine::intText(p.num) + " for unit system " +
                           engine::intText(p.isMetric) + ": starting from zeros");
            return;
        }
        const std::pair<const std::string*, Profile*> columns[] = {{&row->Inclines, &p.inclineProfile},
                                                                   {&row->Speeds, &p.speedProfile},
                                                                   {&row->Resistances, &p.resistanceProfile}};
        bool broken = false;
        // Each column stands alone: one that cannot be read becomes zeros while the others keep
        // their values. The row still counts as stored, so saving overwrites it.
        for (const auto& [text, profile] : columns) {
            const auto parsed = custom::parseProfile(*text);
            broken = broken || !parsed;
            *profile = parsed.value_or(Profile{});
        }
        if (broken)
            app_.log.write("user program " + engine::intText(p.num) + " for unit system " +
                           engine::intText(p.isMetric) + " is not twenty numbers per column: read as zeros");
    }

    void openEditor(engine::Group& view, const std::shared_ptr<CustomProgram>& screen) {
        const auto& s = app_.state;
        auto& editor = view.addGroup("editorGroup");
        program_->editor = &editor;
        auto& cover = editor.addRect(s.screenW, s.screenH);
        cover.setName("editorCover");
        cover.setFill({0, 0, 0, 1});
        cover.setAlpha(0.3);
        cover.setPosition(s.screenW / 2, s.screenH / 2);
        cover.addTouch([screen](const engine::TouchEvent& e) {
            screen->touch(e);
            return true;
        });
        // Reports the tap as handled, since it could otherwise reach the bars beneath, whose press
        // opens the sliders.
        cover.addTap([](const engine::TapEvent&) { return true; });
        auto& start = editor.addImage("icon/start.png");
        start.setName("editorStartBtn");
        start.setScale(0.5, 0.5);
        // In the free column left of the bars: higher up it would hide the readouts' labels.
        start.setPosition(s.screenW * 0.12, s.screenH * 0.7);
        // Closes and stores the drawing but sends no start command; that happens in mode.start.
        start.addTap([screen](const engine::TapEvent&) {
            screen->closeEditor();
            return true;
        });
    }

    ScreenServices& app_;
    std::shared_ptr<Program> program_;
    std::shared_ptr<CustomProgram> screen_;
    engine::NodeId barsHost_ = 0;
};

}  // namespace

std::unique_ptr<engine::Scene> makeCustomProgramScene(ScreenServices& app) {
    return std::make_unique<CustomProgramScene>(app);
}
