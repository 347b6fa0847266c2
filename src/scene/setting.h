#pragma once
// The settings: the local profiles (choose, add, delete), the current profile's nickname and measures,
// the unit system, the cloud login and logout, the console button and, on iOS, the BLE choice. Every
// change of age, weight or unit system goes to a connected console at once, behind a lock window.

#include <memory>

#include "engine/Composer.h"
#include "records.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeSettingScene(ScreenServices& app);

namespace setting {

// A measure and its twin in the other unit system: the twin is rounded to whole numbers, halves
// upward, and never clamped to the range of the control that shows it.
void setmhigh(User& user, int cm, double cmToInch);
void setimhigh(User& user, int inches);
void setmweight(User& user, int kg, double kgToLbs);
void setimweight(User& user, int lb, double kgToLbs);

}  // namespace setting
