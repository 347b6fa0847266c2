#pragma once
// The generated asset manifest: the plain-resolution size of every picture the app ships, and the
// rule that picks a picture's resolution variant for the display's scale.

#include <optional>
#include <string>
#include <string_view>

#include "engine/Node.h"

namespace engine {

// The display tree's Size; sizes are in content units (the plain picture's pixels).
using ImageSize = Size;

// Size of a shipped picture by its path ("bg.jpg", "icon/back.png"); absent for any other path.
// Implemented by the source that the asset build generates.
std::optional<ImageSize> imageSize(std::string_view path);

// The variant of a picture or data file for a content scale: "@2x" from 1.5, "@4x" from 3,
// the suffix put before the extension ("images/go.png" -> "images/go@2x.png").
int variantFactor(double contentScale);
std::string variantPath(std::string_view path, double contentScale);

}  // namespace engine
