/*
 * Maps a content scale to a picture factor of 1, 2 or 4 and puts the matching suffix into a file
 * path.
 */
#include "engine/Assets.h"

namespace engine {

int variantFactor(double contentScale) {
    if (contentScale >= 3) return 4;
    if (contentScale >= 1.5) return 2;
    return 1;
}

std::string variantPath(std::string_view path, double contentScale) {
    const int factor = variantFactor(contentScale);
    if (factor == 1) return std::string(path);
    const std::string suffix = factor == 4 ? "@4x" : "@2x";
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // The dot must come after the last slash, or a folder's dot would be taken for an extension.
    const bool hasExtension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    if (!hasExtension) return std::string(path) + suffix;
    return std::string(path.substr(0, dot)) + suffix + std::string(path.substr(dot));
}

}  // namespace engine
