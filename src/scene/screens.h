#pragma once
// Factories of the screens, for defineScenes.

#include <memory>
#include <string>

#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeDeviceListScene(ScreenServices& app);
std::unique_ptr<engine::Scene> makeReloadScene(ScreenServices& app);
