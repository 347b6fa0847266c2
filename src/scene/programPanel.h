#pragma once
// Pieces the program screens add to the workout screen's pause overlay: its buttons moved to a row
// of their own, a caption, and the duration row with SLIDER_TIME.

#include <string_view>

#include "engine/Node.h"

struct ScreenServices;

namespace programPanel {

// Moves the overlay's three buttons (back to the menu, start, restart) to y.
void moveButtons(ScreenServices& app, double y);

// The overlay's columns, as fractions of the screen width: captions end at kCaptionRight, controls
// are centred on kControlX and kControlWidth wide, their values start at kValueLeft.
constexpr double kCaptionRight = 0.27, kControlX = 0.52, kControlWidth = 0.42, kValueLeft = 0.76;

// A caption on the overlay, in the caption column at y.
engine::Text& caption(ScreenServices& app, std::string_view key, double y);

// The duration row: "Time", SLIDER_TIME (10 to 99 minutes), the minutes text and "min". Before the
// start the minutes text follows the slider and totalSeconds takes minutes x 60; after it the
// slider snaps back. totalSeconds must outlive the slider.
void addTimeRow(ScreenServices& app, double y, double& totalSeconds);

}  // namespace programPanel
