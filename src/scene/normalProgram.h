#pragma once
// The preset-program screen: one of the 17 console-run programs on the workout screen, with its 20
// segment bars per channel, the level, level type and duration chosen on the pause overlay, the
// start sequence that hands the program to the console, and the run followed on the console's
// remaining time until "E N D".

#include <memory>

#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeNormalProgramScene(ScreenServices& app);
