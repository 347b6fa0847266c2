#pragma once
// The quick start: the free workout, and the timed walk the workout calendar hands over. The
// workout screen with the program key "quick" and a running track on which a dot shows the lap.

#include <memory>

#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeQuickScene(ScreenServices& app);

namespace quick {

// The track: an ellipse around the picture's centre, one lap per 400 m.
constexpr double kHalfWidth = 154;  // 70 x 2.2
constexpr double kHalfHeight = 70;
constexpr double kLapMetres = 400;

struct Offset {
    double x = 0, y = 0;
};
// Where the dot lies relative to the picture's centre after metres (screen y points down).
Offset dotOffset(double metres);

}  // namespace quick
