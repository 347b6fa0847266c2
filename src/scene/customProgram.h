#pragma once
// The user programs: the workout screen opens on an editor where the user draws twenty segments
// with a finger; the start icon stores them, and during the run the app itself moves the set-point
// sliders segment by segment as the console's elapsed time passes.

#include <memory>

#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeCustomProgramScene(ScreenServices& app);
