#pragma once
// The bitmap LED font of the readouts: its glyph data (one set per resolution, read from the
// generated JSON) and the layout that turns a text into glyph rectangles.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct Glyph {
    int id = 0;                    // character code
    int x = 0, y = 0;              // rectangle in the sheet
    int width = 0, height = 0;     // 0 x 0: the character only advances
    int sourceX = 0, sourceY = 0;  // the untrimmed frame
    int sourceWidth = 0, sourceHeight = 0;
    int xadvance = 0, xoffset = 0, yoffset = 0;
};

struct GlyphData {
    std::string face;
    int lineHeight = 0;
    int base = 0;
    std::vector<Glyph> frames;
    std::map<int, int> mapping;                   // character code -> 1-based position in frames
    std::map<std::pair<int, int>, int> kernings;  // (first, second) -> amount
};

// Absent when the text is not valid glyph data (malformed JSON, a missing field, a mapping that
// points outside frames).
std::optional<GlyphData> parseGlyphData(std::string_view json);

struct PlacedGlyph {
    int id = 0;
    double x = 0, y = 0;  // top-left corner; y is relative to the first line's baseline
    double width = 0, height = 0;
    int sheetX = 0, sheetY = 0;
};

struct LedLayout {
    std::vector<PlacedGlyph> glyphs;
    double width = 0;  // the furthest pen position of any line
    int lines = 1;
};

// Pen from 0; each mapped character places its glyph (if it has one) at pen + xoffset and
// yoffset - base and advances by xadvance; a newline returns the pen and moves down by
// lineHeight; unmapped characters are skipped.
LedLayout layoutLedText(const GlyphData& font, std::string_view text);

}  // namespace engine
