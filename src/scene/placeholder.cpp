// Screens still to come: the title bar with the screen's name, so every menu item leads somewhere.

#include "App.h"
#include "scene/screens.h"

namespace {

class PlaceholderScene final : public engine::Scene {
public:
    PlaceholderScene(App& app, std::string titleKey) : app_(app), titleKey_(std::move(titleKey)) {}

    void create(engine::Group& view) override {
        app_.ui.createBackground(view);
        app_.ui.navbar(view, app_.strings.str(titleKey_).value_or(titleKey_));
    }
    void show(engine::ScenePhase phase) override {
        if (phase == engine::ScenePhase::Did) app_.loop().after(500, [&ui = app_.ui] { ui.hideOtherScene(); });
    }

private:
    App& app_;
    std::string titleKey_;
};

}  // namespace

std::unique_ptr<engine::Scene> makePlaceholderScene(App& app, std::string titleKey) {
    return std::make_unique<PlaceholderScene>(app, std::move(titleKey));
}
