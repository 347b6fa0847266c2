#pragma once
// Factories of the screens, for defineScenes.

#include <memory>
#include <string>

#include "engine/Composer.h"

class App;

std::unique_ptr<engine::Scene> makeDeviceListScene(App& app);
std::unique_ptr<engine::Scene> makeReloadScene(App& app);
