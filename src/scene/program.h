#pragma once
// The program chooser: the catalogue in five tabs, one button per program, and the hand-over of the
// chosen program to its screen.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeProgramScene(ScreenServices& app);

namespace program {

struct Entry {
    std::string name;  // the name key, e.g. "trea_12"
    int id = 0;
};

// The buttons of tab 1 to 5 for the prefix "trea" or "pro", in their order; none for another tab.
std::vector<Entry> catalogue(int tab, std::string_view prefix);
// The navigation key of the screen a name key opens.
std::string screenFor(std::string_view nameKey);

}  // namespace program
