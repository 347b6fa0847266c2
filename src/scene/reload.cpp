// The reload screen: a dark cover shown for half a second while a workout screen is rebuilt.

#include "scene/ScreenServices.h"
#include "scene/screens.h"

namespace {

class ReloadScene final : public engine::Scene {
  public:
    explicit ReloadScene(ScreenServices& app) : app_(app) {}

    void create(engine::Group& view) override {
        auto& cover = view.addRect(app_.state.screenW, app_.state.screenH);
        cover.setName("reloadCover");
        cover.setFill({0.1f, 0.1f, 0.1f, 1});
        cover.setPosition(app_.state.screenW / 2, app_.state.screenH / 2);
    }
    // Both steps wait until the cover is fully shown. The return target is read now, when the
    // timer is set, and not when it fires. The callbacks capture the interface and the composer
    // rather than this scene, so they don't depend on the scene still being alive half a second
    // later.
    void show(engine::ScenePhase phase) override {
        if (phase != engine::ScenePhase::Did) return;
        auto& ui = app_.ui;
        app_.loop.after(500, [&ui] { ui.hideOtherScene(); });
        app_.loop.after(500, [&ui, &composer = app_.composer, back = ui.beforeReload()] {
            composer.gotoScene(back, engine::Effect::SlideUp, UIBase::kSlideMs);
        });
    }

  private:
    ScreenServices& app_;
};

}  // namespace

std::unique_ptr<engine::Scene> makeReloadScene(ScreenServices& app) {
    return std::make_unique<ReloadScene>(app);
}
