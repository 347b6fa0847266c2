#pragma once
// The main menu: seven items on a ring that turns by drag or by tapping a side item; the item in
// front opens its screen. Also the cloud account sign, the version and the connect button.

#include <array>
#include <memory>
#include <string>

#include "engine/Composer.h"
#include "engine/Lifetime.h"
#include "engine/Node.h"
#include "engine/Touch.h"

struct ScreenServices;

class MenuScene final : public engine::Scene {
  public:
    static constexpr int kItems = 7;
    static const std::array<const char*, kItems>& itemNames();  // by id - 1

    explicit MenuScene(ScreenServices& app) : app_(app) {}

    void create(engine::Group& view) override;
    void show(engine::ScenePhase phase) override;
    void hide(engine::ScenePhase phase) override;
    void destroy() override;

    // The ring, for tests.
    double rotation() const { return rotation_; }
    int centreItem() const { return centre_; }
    double step() const { return step_; }
    void quickRotate(double angle);
    void redrawConnectButton();

  private:
    void reposition();
    void snap();
    void quickStep(double part, int step);
    void tapItem(int id);
    void connectReleased();
    bool drag(const engine::TouchEvent& e);
    // Runs fn after ms unless the screen is gone by then.
    void later(std::int64_t ms, std::function<void()> fn);

    ScreenServices& app_;
    double rotation_ = 0, step_ = 0, lastTouchX_ = 0;
    int centre_ = 1;
    std::array<engine::Image*, kItems> items_{};
    engine::Text* centreLabel_ = nullptr;
    engine::ListenerId dragListener_ = 0;
    engine::Lifetime visit_;
};
