/*
 * Turns font JSON into glyph tables, and a text into placed glyph rectangles. Parsing is all or
 * nothing: a bad required field, key or index gives nullopt, so the layout can index the frames
 * without a check. Frames are read before the mapping because each mapped position is tested
 * against their count. The layout walks the text with one pen and one line offset, and leaves the
 * kernings unused.
 */
#include "engine/LedFont.h"

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>

#include "engine/JsonRead.h"
#include "engine/NumberText.h"

namespace engine {

namespace {

// The range is tested before the cast, which would otherwise narrow a large number to some other
// character's code.
std::optional<int> codeOf(const std::string& text) {
    const auto value = parseInt(text);
    if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

std::optional<GlyphData> parseGlyphData(std::string_view json) {
    // With exceptions turned off by the last argument, a syntax error comes back as a discarded
    // value.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto info = doc.find("info");
    const auto frames = doc.find("frames");
    const auto mapping = doc.find("mapping");
    if (info == doc.end() || !info->is_object() || frames == doc.end() || !frames->is_array() ||
        mapping == doc.end() || !mapping->is_object())
        return std::nullopt;

    GlyphData data;
    if (!readInt(*info, "lineHeight", data.lineHeight) || !readInt(*info, "base", data.base))
        return std::nullopt;
    if (const auto face = info->find("face"); face != info->end() && face->is_string()) data.face = *face;

    for (const auto& f : *frames) {
        if (!f.is_object()) return std::nullopt;
        Glyph g;
        if (!readInt(f, "id", g.id) || !readInt(f, "x", g.x) || !readInt(f, "y", g.y) ||
            !readInt(f, "width", g.width) || !readInt(f, "height", g.height) ||
            !readInt(f, "xadvance", g.xadvance) || !readInt(f, "xoffset", g.xoffset) ||
            !readInt(f, "yoffset", g.yoffset))
            return std::nullopt;
        // The trim offsets are optional and stay 0 when missing; a missing source size becomes the
        // glyph's own size, which describes an untrimmed frame.
        readInt(f, "sourceX", g.sourceX);
        readInt(f, "sourceY", g.sourceY);
        if (!readInt(f, "sourceWidth", g.sourceWidth)) g.sourceWidth = g.width;
        if (!readInt(f, "sourceHeight", g.sourceHeight)) g.sourceHeight = g.height;
        data.frames.push_back(g);
    }
    for (const auto& [key, value] : mapping->items()) {
        const auto code = codeOf(key);
        if (!code || !value.is_number_integer()) return std::nullopt;
        const int index = value.get<int>();
        // Positions count from 1: with 3 frames, 1 to 3 pass, while 0 or 4 rejects the whole font.
        if (index < 1 || index > int(data.frames.size())) return std::nullopt;
        data.mapping[*code] = index;
    }
    if (const auto kernings = doc.find("kernings"); kernings != doc.end()) {
        if (!kernings->is_object()) return std::nullopt;
        for (const auto& [first, seconds] : kernings->items()) {
            const auto a = codeOf(first);
            if (!a || !seconds.is_object()) return std::nullopt;
            for (const auto& [second, amount] : seconds.items()) {
                const auto b = codeOf(second);
                if (!b || !amount.is_number_integer()) return std::nullopt;
                data.kernings[{*a, *b}] = amount.get<int>();
            }
        }
    }
    return data;
}

LedLayout layoutLedText(const GlyphData& font, std::string_view text) {
    LedLayout layout;
    double pen = 0, lineY = 0;
    for (const char ch : text) {
        if (ch == '\n') {
            pen = 0;
            lineY += font.lineHeight;
            ++layout.lines;
            continue;
        }
        // Without the cast, a byte above 127 would look up a negative code where char is signed.
        const auto it = font.mapping.find(static_cast<unsigned char>(ch));
        if (it == font.mapping.end()) continue;
        const Glyph& g = font.frames[it->second - 1];
        if (g.width > 0 && g.height > 0) {
            // With pen 10, xoffset 1, yoffset 5 and base 20, a first-line glyph lands at x 11, y
            // -15.
            layout.glyphs.push_back({g.id, pen + g.xoffset, lineY + g.yoffset - font.base, double(g.width),
                                     double(g.height), g.x, g.y});
        }
        pen += g.xadvance;
        // A newline sets the pen back to 0, so the widest line is kept as a running maximum.
        layout.width = std::max(layout.width, pen);
    }
    return layout;
}

}  // namespace engine
