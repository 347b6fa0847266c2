#pragma once
// A stored workout's page: its totals, charts of speed, heart rate (zones shaded) and power over one
// time axis, and the time in each heart-rate zone.

#include <memory>

#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeWorkoutPageScene(ScreenServices& app);
