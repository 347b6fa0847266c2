#pragma once
// The workout screen that every program runs on: its layers and overlays, the start panel, the
// countdown, pause, stop and the console's status, the readouts, the set-point controls and the
// workout's record. Program screens build it with createPlayUI and specialise it through the
// program-mode hooks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Clock.h"
#include "engine/LedFont.h"
#include "engine/Lifetime.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Stage.h"
#include "export/Samples.h"
#include "hooks.h"
#include "plugins/ProgramMode.h"
#include "plugins/UIBase.h"
#include "plugins/bluetooth.h"
#include "plugins/database.h"
#include "plugins/heartSource.h"
#include "plugins/i18n.h"
#include "plugins/polling.h"
#include "state.h"

// The screen's layers from the bottom up, and the objects other code reaches. Pictures a screen
// shows behind the readouts (the quick start's track) go into backdropGroup; the heart chart lies
// under the readouts too, so neither hides a text.
struct PlayUI {
    engine::Group *bgGroup = nullptr, *backdropGroup = nullptr, *heartChartGroup = nullptr,
                  *mainGroup = nullptr, *programBarsGroup = nullptr, *controllerGroup = nullptr,
                  *heartButtonGroup = nullptr, *counterGroup = nullptr, *safetykeyGroup = nullptr,
                  *pauseGroup = nullptr, *navGroup = nullptr;
    engine::Group *speedSlidersGroup = nullptr, *inclineSlidersGroup = nullptr,
                  *resisLevelSlidersGroup = nullptr, *otherSlidersGroup = nullptr;
    engine::Image* background = nullptr;
    engine::Text *counterText = nullptr, *safetykeyText = nullptr;
    engine::Text *startCaption = nullptr, *pausedTitle = nullptr;
    engine::Image *gobackBtn = nullptr, *startBtn = nullptr, *restartBtn = nullptr;
    engine::Image *backBtn = nullptr, *pauseBtn = nullptr;
    engine::Image *heartBG = nullptr, *heartButton = nullptr;
};

// The readouts and the set-point texts.
struct PlayValues {
    engine::LedText *time = nullptr, *distance = nullptr, *calories = nullptr, *speed = nullptr,
                    *heart = nullptr, *step = nullptr, *watt = nullptr, *rpm = nullptr;
    engine::Text *cmdSpeed = nullptr, *cmdIncline = nullptr, *cmdResistance = nullptr;
    engine::Group *cmdSpeedGroup = nullptr, *cmdInclineGroup = nullptr, *cmdResistanceGroup = nullptr;
};

// The LED text rule: the number text (or the text) with a space put before every "1".
std::string toLedString(double value);
std::string toLedString(std::string_view text);
// The last two characters of "0" followed by the number's text: 5 -> "05", 123 -> "23".
std::string getTwoWord(double n);

class PlayDelegate {
  public:
    static constexpr const char* kLcdFace = "DSEG7 Classic";  // the set-point texts' face
    static constexpr const char* kLedFont = "ledFont";        // the readouts' bitmap font

    struct Deps {
        AppState& state;
        Hooks& hooks;
        engine::Stage& stage;
        engine::Loop& loop;
        engine::Clock& clock;
        i18n::Strings& strings;
        UIBase& ui;
        Database& db;
        Bluetooth& bluetooth;
        HeartSource& heart;  // the strap or the console
        // The navigation key of the screen shown: the route screen is left more slowly.
        std::function<std::string()> currentScreen;
        // The development simulator's run environment: the start button only runs the countdown.
        bool simulator = false;
        // Tells the user where a workout went when the database could not take it.
        std::function<void()> reportStorageProblem;
    };

    explicit PlayDelegate(Deps deps);

    // Builds the workout screen into view for the program key and installs the default read handlers
    // and the hooks of mode that go in before the build; modeReady installs the rest.
    void createPlayUI(std::string_view programKey, engine::Group& view, ProgramMode mode = {});
    // The program screen has built its part: its read handlers and late hooks go in, its slider
    // hooks come alive.
    void modeReady();
    // The workout reached its end by the screen's end rule: the one place where an end is handled.
    // The screen's own part runs (the "E N D" mark, the timed walk's leaving); a moment later the
    // workout is left as by back, through its summary.
    void endReached();
    EndsWhen endsWhen() const { return mode_.end.when; }
    // "E N D" in the middle of layer, on an opaque band where a map or bars would run through it; the
    // set-point values, which mean nothing any more, are hidden.
    void showEndMark(engine::Group& layer, bool onBand);
    // fn, run only while the screen built last is there: for a hook, a timer or a reply that may
    // outlive the screen.
    template <class Fn>
    auto guard(Fn fn) const {
        return screen_.guard(std::move(fn));
    }
    // From every program screen's destroy phase.
    void playViewDestroy();

    void countForStart();
    // The start panel's start button: first start and every resume (the training-app bridge too).
    void startPressed();
    void pauseAction();
    void delayPause();
    void stopGame();
    void saveGameData();
    // The one way a workout screen is left: the workout is ended and stored (saveGameData) and after
    // ms the screen goes to the workout's summary when it was stored, which then leaves for exit;
    // straight to exit when it was not. Once a workout.
    void finishWorkout(WorkoutExit exit, std::int64_t ms);
    void showSliders();
    void addCurrentStatusToDetailString();
    // The console refused the start (its motor is still stopping).
    void startRefused();
    // The number shown in a set-point field, the LED spaces not counting.
    double shownSetPoint(SetPoint point) const;

    // Default read handlers.
    void readSpeed(const ByteList& b);
    void readIncline(const ByteList& b);
    void readResistance(const ByteList& b);
    void readWatt(const ByteList& b);
    void readDistance(const ByteList& b);
    void readHeartrate(const ByteList& b);
    void readCal(const ByteList& b);
    void readStep(const ByteList& b);
    void readTime(const ByteList& b);
    void readRpm(const ByteList& b);
    void readStatus(const ByteList& b);

    // A heart rate from whichever source is in use: the readout, the chart, the stored value.
    void showHeart(int bpm);
    // A strap's reading; taken while the workout runs.
    void strapReading(int bpm);
    // The line that says where the heart rate comes from, when a strap is chosen.
    void showHeartSource();

    // An LED text of value's LED form at (x, y) in layer, aligned on its left or right edge.
    engine::LedText& ledFontString(engine::Group& layer, std::string_view text, double x, double y,
                                   engine::Align align = engine::Align::Right);
    // Replaces an LED text's text and its size, keeping the aligned edge in place.
    void setLedText(engine::LedText& node, std::string_view text);
    double ledWidth(std::string_view text) const;
    // The glyph data of the LED font; the built-in advances serve until real data is given.
    void setLedFont(engine::GlyphData font) { myLedFont = std::move(font); }
    engine::GlyphData myLedFont;

    PlayUI ui;
    PlayValues values;
    // The room a screen's backdrop picture (the quick start's track) has without lying under a
    // readout: below the set-point values, right of the bottom row, to the screen's right edge.
    struct Room {
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    Room backdropRoom() const;
    // The heart chart's right edge, as it is drawn when shown.
    double heartChartRight() const;
    // Heart chart points on the chart now.
    std::size_t heartPoints() const { return heartPoints_.size(); }
    // Whatever may have paused, resumed or ended the workout was done: the chart's points stop or
    // move on at this moment. The workout's own steps and every console answer call it.
    void heartMotion();
    bool built() const { return screen_.live(); }
    // Bytes held for the per-second record, which grows with the workout by design (as the detail log).
    std::size_t recordBytes() const { return samples_.blob().capacity(); }

  private:
    // PlayReadouts.cpp
    void buildReadouts();
    void showValue(engine::LedText* node, std::string_view text);
    // PlayControls.cpp
    void buildSetPoints();
    void buildSliders();
    void buildHeartChart();
    void sliderChanged(SetPoint point, double v);
    void addHeartPoint(double heartRate);
    bool heartPointsStill() const;
    void armHeartRemoval();
    void setSlider(const char* name, double v);
    void armPanelHide();
    // PlayDelegate.cpp
    void buildLayers(engine::Group& view);
    void buildPausePanel();
    void buildNavBar();
    void installReadHandlers();
    void installStart();
    void installSliderHooks();
    void entryTouchLock();
    void leave(WorkoutExit exit);
    // PlayRecord.cpp
    void armDetailLog();
    void detailStep(std::uint64_t workout);
    void sampleStep(std::uint64_t workout);
    exporting::Sample currentSample() const;

    // Runs fn after ms unless the screen has been destroyed or rebuilt by then.
    void later(std::int64_t ms, std::function<void()> fn);
    void askStatusWhileKeyOut();
    void pausePanelWords();
    engine::Group& layer(engine::Group& parent, const char* name);
    engine::Rect& cover(engine::Group& layer, const char* name);

    Deps app_;                   // what the screen uses of the app
    engine::Lifetime screen_;    // the screen built last, while it is there
    ProgramMode mode_;           // the program screen's part of the screen built last
    bool modeReady_ = false;     // its slider hooks act
    std::uint64_t workout_ = 0;  // counts the workouts; the detail log belongs to one
    bool detailArmed_ = false;
    bool leaving_ = false;                  // finishWorkout has run for this workout
    std::optional<std::int64_t> storedId_;  // its history row, once stored
    engine::TimerId leaveTimer_ = 0;
    exporting::SampleLog samples_;  // the per-second record of this workout
    engine::TimerId hideSliderTimer_ = 0;
    struct HeartPoint {
        engine::NodeId id = 0;
        std::int64_t firstBeat = 0;  // loop time of the point's first step; then one every 10 ms
    };
    void glide(const HeartPoint& p);
    std::vector<HeartPoint> heartPoints_;
    bool heartStill_ = false;  // the points stand still (paused, pause overlay shown, ended)
    engine::TimerId heartRemoval_ = 0;
    double chartLeft_ = 0, chartWidth_ = 0, chartBottom_ = 0;
    double bottomRowEnd_ = 0;                       // the right end of the bottom row's widest values
    static constexpr double kSetPointValueY = 150;  // the middle of the set-point values' line
};
