// The quick start screen: its start sequence, the running-track dot and the timed walk's end.

#include "scene/quick.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "plugins/frames.h"
#include "scene/ScreenServices.h"

namespace quick {

Offset dotOffset(double metres) {
    const double angle =
        0.3 * std::numbers::pi - 2 * std::numbers::pi * std::fmod(metres, kLapMetres) / kLapMetres;
    return {std::cos(angle) * kHalfWidth, std::sin(angle) * kHalfHeight};
}

}  // namespace quick

namespace {

constexpr double kKmPerMile = 1.609344;
constexpr double kTrackScale = 0.35;  // the track's full size, which the dot's path is given for
constexpr double kBesideChart = 8;    // between the heart chart and the track

// The track's dot.
struct Track {
    engine::Circle* dot = nullptr;
    double cx = 0, cy = 0;
    double scale = 1;  // of the dot's path
};

void sendStartCommand(ScreenServices& app) {
    auto& s = app.state;
    auto& bt = app.bluetooth;
    const int planned = s.calendarRunTime.value_or(0);
    if (planned != 0) {
        bt.speak("6100000001");
        bt.speak(frames::duration(planned), 100);
        bt.speak(bt.getFullCommand("E1"), 200);
    } else {
        bt.speak(bt.getFullCommand("E1"));
    }
    // The console's acceptance starts the countdown again and, after it, the polling.
    s.isStart = true;
    app.play.countForStart();
}

void readDistance(ScreenServices& app, const Track& track, const ByteList& bytes) {
    app.play.readDistance(bytes);
    app.log.write("read quick distance");
    if (!track.dot) return;
    const auto& s = app.state;
    const double km = s.distance.value_or(0);
    const double metres = s.setting.isMetric == 1 ? km * 1000 : km * 1000 * kKmPerMile;
    const quick::Offset at = quick::dotOffset(metres);
    track.dot->setPosition(track.cx + at.x * track.scale, track.cy + at.y * track.scale);
}

// A timed walk counts down on the console. The time stored is the time walked, so a walk that runs
// to its end is kept with its whole duration.
void readTime(ScreenServices& app, const ByteList& bytes) {
    app.play.readTime(bytes);
    auto& s = app.state;
    const int planned = s.calendarRunTime.value_or(0);
    if (planned == 0) return;
    const double remaining = s.time;
    s.time = std::max(0.0, planned - remaining);
    if (remaining == 0) app.play.endReached();
}

// The walk is stored and the screen left, through its summary.
void walked(ScreenServices& app) {
    app.play.finishWorkout(WorkoutExit::Back, 500);
}

class QuickScene final : public engine::Scene {
  public:
    explicit QuickScene(ScreenServices& app) : app_(app) {}

    void create(engine::Group& view) override {
        auto& s = app_.state;
        track_ = {};
        ProgramMode mode;
        mode.start = [&app = app_] { sendStartCommand(app); };
        mode.readDistance = [this](const ByteList& b) { readDistance(app_, track_, b); };
        mode.readTime = [&app = app_](const ByteList& b) { readTime(app, b); };
        mode.end = {s.calendarRunTime.value_or(0) != 0 ? EndsWhen::plannedTimeWalked : EndsWhen::userLeaves,
                    [&app = app_] { walked(app); }};
        app_.play.createPlayUI(std::exchange(s.bridgeQuickStart, false) ? "bridge" : "quick", view,
                               std::move(mode));

        // The track and its dot lie behind the readouts, in the room they leave it, right of the
        // heart chart: no value and no chart is drawn on the track. The dot's path is given for
        // the track at its full size.
        auto& main = *app_.play.ui.backdropGroup;
        auto& picture = main.addImage("images/quick/playground.png");
        picture.setName("playground");
        auto room = app_.play.backdropRoom();
        room.left = std::max(room.left, app_.play.heartChartRight() + kBesideChart);
        const auto size = app_.stage.imageSize("images/quick/playground.png");
        double scale = kTrackScale;
        if (size.width > 0 && size.height > 0)
            scale = std::clamp(
                std::min((room.right - room.left) / size.width, (room.bottom - room.top) / size.height), 0.1,
                kTrackScale);
        picture.setScale(scale, scale);
        picture.setPosition((room.left + room.right) / 2, (room.top + room.bottom) / 2);
        track_.cx = picture.x();
        track_.cy = picture.y();
        track_.scale = scale / kTrackScale;
        track_.dot = &main.addCircle(5);
        track_.dot->setName("trackDot");
        track_.dot->setFill({1, 0.48f, 0.24f, 1});
        track_.dot->setPosition(track_.cx, track_.cy);
        app_.play.modeReady();
    }

    void show(engine::ScenePhase phase) override { app_.ui.discardOthersWhenShown(phase); }

    void hide(engine::ScenePhase phase) override { app_.ui.discardOthersWhenHidden(phase); }

    void destroy() override {
        track_.dot = nullptr;
        app_.play.playViewDestroy();
    }

  private:
    ScreenServices& app_;
    Track track_;
};

}  // namespace

std::unique_ptr<engine::Scene> makeQuickScene(ScreenServices& app) {
    return std::make_unique<QuickScene>(app);
}
