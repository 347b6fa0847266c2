// The device list screen (iOS): a title bar over which the native layer shows its device picker.

#include "scene/ScreenServices.h"
#include "scene/screens.h"

namespace {

class DeviceListScene final : public engine::Scene {
  public:
    explicit DeviceListScene(ScreenServices& app) : app_(app) {}

    void create(engine::Group& view) override {
        app_.ui.navbar(view, app_.strings.str("showdevicelist").value_or(""));
    }
    void show(engine::ScenePhase phase) override {
        if (phase != engine::ScenePhase::Did) return;
        app_.loop.after(500, [&ui = app_.ui] { ui.hideOtherScene(); });
        app_.bridge.showDeviceList();
    }
    void hide(engine::ScenePhase phase) override {
        if (phase == engine::ScenePhase::Will) app_.ui.hideDevices();
    }
    void destroy() override {
        // For three seconds after this screen goes no gated control reacts.
        app_.state.canTouch = false;
        app_.ui.enableTouchAfter(3000);
    }

  private:
    ScreenServices& app_;
};

}  // namespace

std::unique_ptr<engine::Scene> makeDeviceListScene(ScreenServices& app) {
    return std::make_unique<DeviceListScene>(app);
}
