#pragma once
// Screen navigation and the furniture most screens share: the scene stack, the background, the title
// bar with its back icon, the global touch gate and the buttons that open the device picker.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Composer.h"
#include "engine/Loop.h"
#include "engine/NativeBridge.h"
#include "engine/Stage.h"
#include "state.h"

class Database;

class UIBase {
  public:
    static constexpr std::int64_t kSlideMs = 800;

    struct Deps {
        AppState& state;
        engine::Stage& stage;
        engine::Composer& composer;
        engine::Loop& loop;
        engine::NativeBridge& bridge;
        Database& db;
    };

    explicit UIBase(Deps deps) : d_(deps) {}

    // Themes, the touch marker, landscape only, an empty stack, touch allowed.
    void load();

    // `goto`: push the current screen, slide right to key, discard hidden screens.
    void gotoScene(std::string_view key);
    void backPrevScene();
    void backToMenuScene();
    void hideOtherScene();
    // A screen's show and hide phases end by discarding the screens it replaced: half a second after
    // it has come in, and on the next turn after it has gone (not from inside the phase: discarding
    // unloads that very screen).
    void discardOthersWhenShown(engine::ScenePhase phase);
    void discardOthersWhenHidden(engine::ScenePhase phase);
    // The first screen: not on the stack.
    void showFirstScene(std::string_view key, std::int64_t fadeMs);
    // The workout restart: through the dark reload screen and back, the stack untouched.
    void reload();
    // The same through the given workout screen (from the screen that took its place).
    void reload(std::string_view workoutKey);
    // To key in place of the current screen: the stack untouched, so leaving key goes where the
    // screen it replaced would have gone.
    void replaceScene(std::string_view key);
    // Leaves for where a workout screen goes when left.
    void leaveWorkout(WorkoutExit exit, std::string_view workoutKey);
    const std::string& beforeReload() const { return beforeReload_; }

    engine::Image& createBackground(engine::Group& view);
    // The back icon goes to the previous screen, or does onBack where one is given. The title keeps
    // clear of the back button and of what a screen puts at the bar's right end (rightEnd wide).
    engine::Group& navbar(engine::Group& view, std::string_view title, std::function<void()> onBack = {},
                          double rightEnd = 0);
    void enableTouch() { d_.state.canTouch = true; }
    // Lifts a temporary touch block after ms.
    void enableTouchAfter(std::int64_t ms);
    void showDevicesButton();
    void hideDevices() { d_.bridge.hideDeviceList(); }

    std::vector<std::string> sceneTree;
    std::string theme = "theme_1";
    engine::Image* background = nullptr;  // the one createBackground made last
    // Touch marker and orientation, for the renderer.
    struct TouchMarker {
        double size = 128;
        engine::Color color{0.7f, 0.7f, 1, 1};
    } touchMarker;
    bool landscapeOnly = true;
    static const std::vector<std::string>& themes();  // "theme_1" .. "theme_8"

  private:
    Deps d_;
    std::string beforeReload_;
};
