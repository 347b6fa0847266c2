#pragma once
// The settings' "training apps" section: the bridge on or off, its transports, the name it is found
// by and its port, the safety caps, and the incline mapper (for training apps and, when asked, route
// rides). Every change is stored at once and the bridge's host takes it up.

#include <memory>

#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeBridgeSettingScene(ScreenServices& app);
