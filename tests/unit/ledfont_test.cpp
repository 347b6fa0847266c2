/*
 * Checks the LED font from the built JSON files through parsing to placed glyphs, and the names
 * and sizes of the pictures that ship with it. Some tests read and parse the three resolutions
 * themselves, while the layout tests share a plain-resolution font that a fixture loads before
 * each body. Expected positions are mostly computed from the glyph records, so they follow the
 * font data instead of repeating its numbers. Small handwritten JSON texts cover what the parser
 * must refuse. The asset data has to be built first, because the paths point into the build
 * directory.
 */
#include "engine/LedFont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "engine/Assets.h"

namespace {

// The build directory comes in as a macro that must expand to a string literal, so the tests do
// not depend on the working directory.
std::string assetFile(const std::string& name) {
    return std::string(TRELVO_BINARY_DIR) + "/assets/" + name;
}

// Gives nothing only when the file cannot be opened; an empty file comes back as an empty string
// and is left for the parser to refuse. Binary mode keeps the bytes as they are on disk.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mapping holds positions counted from 1, hence the subtraction: '0' is code 48, mapped to 17,
// which is frames[16]. The cast keeps bytes above 127 from turning into negative keys. An unmapped
// character throws from at(), and the reference is valid only as long as the font is.
const engine::Glyph& glyphOf(const engine::GlyphData& font, char c) {
    return font.frames.at(font.mapping.at(static_cast<unsigned char>(c)) - 1);
}

// The generated plain-resolution glyph data; a missing file fails the test, it is part of the build.
class LedFontData : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, which is why the tests using this
    // fixture dereference font without checking it.
    void SetUp() override {
        const std::string path = assetFile("ledFont.json");
        const auto text = readFile(path);
        ASSERT_TRUE(text) << "missing " << path << " (built by the target trelvo_asset_data)";
        font = engine::parseGlyphData(*text);
        ASSERT_TRUE(font) << path << " is not valid glyph data";
    }
    engine::LedLayout layout(std::string_view text) const { return engine::layoutLedText(*font, text); }
    std::optional<engine::GlyphData> font;
};

TEST(LedFontFiles, EveryResolutionHasAllRecordsAndItsMetrics) {
    struct Case {
        const char* file;
        int lineHeight, base, factor;
    };
    const Case cases[] = {
        {"ledFont.json", 25, 21, 1}, {"ledFont@2x.json", 50, 41, 2}, {"ledFont@4x.json", 100, 82, 4}};
    // Keeps the factor 1 font for the larger ones to be compared with, so the plain file has to
    // stay first in the table.
    std::optional<engine::GlyphData> plain;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto text = readFile(assetFile(c.file));
        ASSERT_TRUE(text) << "missing " << assetFile(c.file);
        const auto font = engine::parseGlyphData(*text);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->lineHeight, c.lineHeight);
        EXPECT_EQ(font->base, c.base);
        EXPECT_FALSE(font->face.empty());
        EXPECT_TRUE(font->kernings.empty());
        // Codes 32 to 126 make 126 - 32 + 1 = 95 records. This has to be fatal, because the loop
        // below indexes frames without a bounds check.
        ASSERT_EQ(font->frames.size(), 95u);
        ASSERT_EQ(font->mapping.size(), 95u);
        for (int code = 32; code <= 126; ++code) {
            // Positions count from 1 and frames from 0, so code 32 has position 1 and lies in
            // frames[0], and code 126 has position 95 and lies in frames[94].
            ASSERT_EQ(font->mapping.at(code), code - 31) << "code " << code;
            const auto& g = font->frames[code - 32];
            EXPECT_EQ(g.id, code);
            // A zero source origin and a source size equal to the glyph's own mean that no glyph
            // was trimmed when the sheet was packed.
            EXPECT_EQ(g.sourceX, 0);
            EXPECT_EQ(g.sourceY, 0);
            EXPECT_EQ(g.sourceWidth, g.width);
            EXPECT_EQ(g.sourceHeight, g.height);
        }
        // What the readouts draw must have glyphs, standing on the baseline.
        for (char ch : std::string("0123456789.:-")) {
            const auto& g = glyphOf(*font, ch);
            EXPECT_GT(g.width, 0) << "'" << ch << "'";
            EXPECT_GT(g.height, 0) << "'" << ch << "'";
            // yoffset runs down from the top of the line, so this sum is the glyph's bottom edge.
            // One pixel below the baseline is allowed.
            EXPECT_LE(g.yoffset + g.height, c.base + 1) << "'" << ch << "'";
        }
        // With the upper bound above, this pins the bottom of the '8' to within one pixel of the
        // baseline: 20 to 22 for the plain font with base 21.
        EXPECT_GE(glyphOf(*font, '8').yoffset + glyphOf(*font, '8').height, c.base - 1);

        // Glyph rectangles lie inside the sheet and do not overlap.
        const auto info = nlohmann::json::parse(*text)["info"];
        // A missing sheet size reads as 0, so the bounds check below then fails for every glyph
        // that has a width.
        const int sheetW = info.value("sheetWidth", 0), sheetH = info.value("sheetHeight", 0);
        for (const auto& a : font->frames) {
            // A glyph without width covers no part of the sheet, so its position does not matter.
            if (a.width == 0) continue;
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= sheetW && a.y + a.height <= sheetH) << a.id;
            for (const auto& b : font->frames) {
                // Compares addresses, not contents, so that only the glyph itself is left out and
                // two records with the same rectangle still count as an overlap.
                if (b.width == 0 || &a == &b) continue;
                // Two rectangles are apart when one ends at or before the start of the other on
                // either axis. The comparison includes equality, so glyphs that share an edge
                // pass.
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                                   b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << a.id << " overlaps " << b.id;
            }
        }
        if (c.factor == 1) {
            plain = font;
            // The size known for the picture must agree with the size the glyph data was made for,
            // otherwise the glyph rectangles would cut from the wrong places.
            const auto sheet = engine::imageSize("ledFont.png");
            ASSERT_TRUE(sheet);
            EXPECT_EQ(sheet->width, sheetW);
            EXPECT_EQ(sheet->height, sheetH);
        } else {
            ASSERT_TRUE(plain);
            // The same face, drawn larger: digits grow with the resolution.
            const auto& big = glyphOf(*font, '0');
            const auto& small = glyphOf(*plain, '0');
            // A rounding of one pixel in the plain font grows with the factor, so the tolerance
            // does too: 3 pixels at 2x and 5 at 4x.
            EXPECT_NEAR(big.height, small.height * c.factor, c.factor + 1);
            EXPECT_NEAR(big.xadvance, small.xadvance * c.factor, c.factor + 1);
        }
    }
}

TEST(LedFontFiles, DataVariantFollowsTheContentScale) {
    struct Case {
        double scale;
        const char* file;
        int lineHeight;
    };
    // Each switch is tried just below and exactly on its limit: 1.5 is the first scale to take the
    // @2x file and 3 the first to take @4x. Scales above 4 stay with @4x.
    const Case cases[] = {{1, "ledFont.json", 25},      {1.49, "ledFont.json", 25},
                          {1.5, "ledFont@2x.json", 50}, {2.99, "ledFont@2x.json", 50},
                          {3, "ledFont@4x.json", 100},  {4.5, "ledFont@4x.json", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string name = engine::variantPath("ledFont.json", c.scale);
        EXPECT_EQ(name, c.file);
        const auto text = readFile(assetFile(name));
        ASSERT_TRUE(text) << "missing " << assetFile(name);
        const auto font = engine::parseGlyphData(*text);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->lineHeight, c.lineHeight);
    }
}

TEST_F(LedFontData, DigitsAndDecimalPoint) {
    const auto& zero = glyphOf(*font, '0');
    const auto& dot = glyphOf(*font, '.');
    const auto l = layout("0.00");
    ASSERT_EQ(l.glyphs.size(), 4u);
    // The pen before each character is the sum of the advances so far. The xoffset moves only the
    // drawn glyph and never the pen, and no kerning enters because the shipped fonts have none.
    const double pens[] = {0, double(zero.xadvance), double(zero.xadvance + dot.xadvance),
                           double(2 * zero.xadvance + dot.xadvance)};
    const char chars[] = {'0', '.', '0', '0'};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& g = glyphOf(*font, chars[i]);
        const auto& p = l.glyphs[i];
        EXPECT_EQ(p.id, chars[i]);
        EXPECT_DOUBLE_EQ(p.x, pens[i] + g.xoffset);
        // Layout positions are relative to the baseline, so what stands above it has a negative y.
        EXPECT_DOUBLE_EQ(p.y, g.yoffset - font->base);
        EXPECT_DOUBLE_EQ(p.width, g.width);
        EXPECT_DOUBLE_EQ(p.height, g.height);
        EXPECT_EQ(p.sheetX, g.x);
        EXPECT_EQ(p.sheetY, g.y);
    }
    // The point sits low in a column of its own between the first two digits, touching neither.
    const auto& point = l.glyphs[1];
    // The baseline is y = 0, so the bottom edge of the point must lie within one pixel of it.
    EXPECT_NEAR(point.y + point.height, 0, 1);
    EXPECT_GT(dot.xadvance, 0) << "\"0.00\" would read as \"000\"";
    EXPECT_GE(point.x, l.glyphs[0].x + l.glyphs[0].width + 1);
    EXPECT_LE(point.x + point.width + 1, l.glyphs[2].x);
    // The width is where the pen ends, including the last digit's full advance, not the right edge
    // of what is drawn.
    EXPECT_DOUBLE_EQ(l.width, pens[3] + zero.xadvance);
    EXPECT_EQ(l.lines, 1);
}

TEST_F(LedFontData, LedTextOnesKeepTheDigitColumns) {
    // " 1 1:05" is the LED text of 11:05; each " 1" must fill one digit column, so the ones end
    // where the zeros of "00:05" end and everything after them stays put.
    const auto ones = layout(" 1 1:05");
    const auto zeros = layout("00:05");
    ASSERT_EQ(ones.glyphs.size(), 5u);  // the spaces draw nothing
    ASSERT_EQ(zeros.glyphs.size(), 5u);
    // As spaces leave no entry, glyphs 0 and 1 are the two ones here and the two leading zeros
    // there. Glyphs 2 to 4 are the colon and the minutes in both layouts.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ones.glyphs[i].id, '1');
        EXPECT_NEAR(ones.glyphs[i].x + ones.glyphs[i].width, zeros.glyphs[i].x + zeros.glyphs[i].width, 1);
        EXPECT_GT(ones.glyphs[i].x, zeros.glyphs[i].x);  // narrower, drawn on the right side
        EXPECT_DOUBLE_EQ(ones.glyphs[i].y, zeros.glyphs[i].y);
    }
    for (int i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ones.glyphs[i].id, zeros.glyphs[i].id);
        EXPECT_DOUBLE_EQ(ones.glyphs[i].x, zeros.glyphs[i].x);
        EXPECT_DOUBLE_EQ(ones.glyphs[i].y, zeros.glyphs[i].y);
    }
    EXPECT_DOUBLE_EQ(ones.width, zeros.width);

    const auto& space = glyphOf(*font, ' ');
    const auto& one = glyphOf(*font, '1');
    EXPECT_DOUBLE_EQ(ones.glyphs[0].x, space.xadvance + one.xoffset);
    // Before the second one the pen has passed space, one and space. Together with the equal
    // widths, this shows that a space and a one advance as far as one digit.
    EXPECT_DOUBLE_EQ(ones.glyphs[1].x, 2 * space.xadvance + one.xadvance + one.xoffset);
}

TEST_F(LedFontData, SkipsUnmappedAndAdvancesOverMissingGlyphs) {
    const auto plain = layout("00");
    struct Case {
        const char* text;
    };
    // All of these bytes lie outside the mapped codes 32 to 126, so each text must lay out exactly
    // like "00". The literals are split because a hex escape takes every hex digit that follows,
    // and the second '0' would be swallowed by it.
    const Case same[] = {{"0\x01"
                          "0"},
                         {"0\x7f"
                          "0"},
                         {"0\xc3\xa9"
                          "0"},
                         {"\t00\r"}};
    for (const auto& c : same) {
        SCOPED_TRACE(c.text);
        const auto l = layout(c.text);
        ASSERT_EQ(l.glyphs.size(), plain.glyphs.size());
        for (std::size_t i = 0; i < l.glyphs.size(); ++i) EXPECT_DOUBLE_EQ(l.glyphs[i].x, plain.glyphs[i].x);
        EXPECT_DOUBLE_EQ(l.width, plain.width);
    }

    // '#' is mapped but the face has no glyph for it: nothing drawn, the pen still moves.
    const auto& hash = glyphOf(*font, '#');
    // These two conditions make the case meaningful. If the face gained a '#', one more glyph
    // would be drawn and the check below would no longer be about a missing one.
    ASSERT_EQ(hash.width, 0);
    ASSERT_GT(hash.xadvance, 0);
    const auto l = layout("#0");
    ASSERT_EQ(l.glyphs.size(), 1u);
    EXPECT_DOUBLE_EQ(l.glyphs[0].x, hash.xadvance + glyphOf(*font, '0').xoffset);
}

TEST_F(LedFontData, NewlineReturnsThePenAndMovesDownOneLine) {
    const auto l = layout("88\n0\n\n5");
    ASSERT_EQ(l.glyphs.size(), 4u);
    // The lines are "88", "0", an empty one and "5". The empty line counts and moves the pen down,
    // so the '5' sits three line heights below the first line.
    EXPECT_EQ(l.lines, 4);
    const auto& eight = glyphOf(*font, '8');
    const auto& zero = glyphOf(*font, '0');
    const auto& five = glyphOf(*font, '5');
    EXPECT_DOUBLE_EQ(l.glyphs[2].x, zero.xoffset);
    EXPECT_DOUBLE_EQ(l.glyphs[2].y, font->lineHeight + zero.yoffset - font->base);
    EXPECT_DOUBLE_EQ(l.glyphs[3].x, five.xoffset);
    EXPECT_DOUBLE_EQ(l.glyphs[3].y, 3 * font->lineHeight + five.yoffset - font->base);
    EXPECT_DOUBLE_EQ(l.width, 2 * eight.xadvance);  // the widest line
}

TEST(LedFontParse, RejectsWhatIsNotGlyphData) {
    const std::string frame =
        R"({"id":48,"x":0,"y":0,"width":4,"height":5,"xadvance":6,"xoffset":1,"yoffset":2})";
    // Has no outer braces, so each case can put it into an object of its own and break just one
    // other thing.
    const std::string info = R"("info":{"lineHeight":25,"base":21})";
    struct Case {
        const char* why;
        std::string json;
    };
    // With a single frame the only valid position is 1, so 0 and 2 test both sides of the range.
    // The cases with empty frames and mapping have their fault elsewhere, in the base, a frame or
    // a kerning.
    const Case cases[] = {
        {"empty", ""},
        {"truncated", "{" + info},
        {"not an object", "[]"},
        {"no info", R"({"frames":[)" + frame + R"(],"mapping":{"48":1}})"},
        {"base is text", R"({"info":{"lineHeight":25,"base":"21"},"frames":[],"mapping":{}})"},
        {"no frames", "{" + info + R"(,"mapping":{}})"},
        {"frame without advance",
         "{" + info + R"(,"frames":[{"id":48,"x":0,"y":0,"width":4,"height":5}],"mapping":{}})"},
        {"mapping to position 0", "{" + info + R"(,"frames":[)" + frame + R"(],"mapping":{"48":0}})"},
        {"mapping past the frames", "{" + info + R"(,"frames":[)" + frame + R"(],"mapping":{"48":2}})"},
        {"mapping key not a code", "{" + info + R"(,"frames":[)" + frame + R"(],"mapping":{"zero":1}})"},
        {"kerning not a number", "{" + info + R"(,"frames":[],"mapping":{},"kernings":{"65":{"86":"x"}}})"},
    };
    for (const auto& c : cases) EXPECT_FALSE(engine::parseGlyphData(c.json)) << c.why;

    // The same pieces put together correctly must parse, which shows that the refusals above come
    // from the fault in each case and not from the shared fragments.
    const auto ok = engine::parseGlyphData("{" + info + R"(,"frames":[)" + frame +
                                           R"(],"mapping":{"48":1},"kernings":{"65":{"86":-2}}})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->mapping.at(48), 1);
    // The nested kerning objects become one entry keyed by the pair of codes, first character
    // first.
    EXPECT_EQ(ok->kernings.at({65, 86}), -2);
    EXPECT_EQ(ok->frames[0].sourceWidth, 4);  // an absent untrimmed frame is the glyph itself
}

TEST(Assets, VariantNamesAndManifest) {
    struct Case {
        const char* path;
        double scale;
        const char* variant;
    };
    // The suffix goes before the extension, or at the end when there is none. The dot in "v1.0"
    // belongs to a directory and must not be taken for the start of an extension.
    const Case cases[] = {{"images/go.png", 1, "images/go.png"},
                          {"images/go.png", 1.5, "images/go@2x.png"},
                          {"bg.jpg", 2, "bg@2x.jpg"},
                          {"bg.jpg", 3, "bg@4x.jpg"},
                          {"images/v1.0/pic", 2, "images/v1.0/pic@2x"},
                          {"menu/quick.png", 1.4999, "menu/quick.png"}};
    for (const auto& c : cases)
        EXPECT_EQ(engine::variantPath(c.path, c.scale), c.variant) << c.path << " " << c.scale;

    struct Size {
        const char* path;
        double width, height;
    };
    // Sizes the screens lay out by.
    const Size sizes[] = {{"images/program/icons/programebtn.png", 130, 90},
                          {"images/program/icons/trea_12.png", 120, 80},
                          {"images/program/icons/pro_cus_5.png", 120, 80},
                          {"images/go.png", 50, 40},
                          {"bg.jpg", 570, 360}};
    for (const auto& s : sizes) {
        const auto size = engine::imageSize(s.path);
        ASSERT_TRUE(size) << s.path;
        EXPECT_EQ(size->width, s.width) << s.path;
        EXPECT_EQ(size->height, s.height) << s.path;
    }
    // Every picture the screens name ships, and each chooser key has its icon.
    const char* const named[] = {"bg.jpg",
                                 "navbar.png",
                                 "icon/back.png",
                                 "icon/goback.png",
                                 "icon/start.png",
                                 "icon/restart.png",
                                 "icon/add.png",
                                 "icon/delete.png",
                                 "icon/userSelect.png",
                                 "playUI/pause.png",
                                 "images/ovy.png",
                                 "images/go.png",
                                 "images/delete.png",
                                 "images/upload.png",
                                 "images/search.png",
                                 "images/onstreet.png",
                                 "images/heart/heart.png",
                                 "images/heart/heartBackground.png",
                                 "images/map/showMap.png",
                                 "images/map/favoritesRoad.png",
                                 "images/map/favoritesRoadAdd.png",
                                 "images/quick/playground.png",
                                 "images/program/line.png",
                                 "images/program/icons/hrcbtn.png",
                                 "images/program/tabLoss.png",
                                 "images/program/tabHealth.png",
                                 "images/program/tabGame.png",
                                 "images/program/tabHeart.png",
                                 "images/program/tabCustom.png",
                                 "bikeanim.png",
                                 "ledFont.png"};
    for (const char* path : named) EXPECT_TRUE(engine::imageSize(path)) << path;
    for (const char* item : {"program", "game", "history", "calendar", "maps", "quick", "setting"})
        EXPECT_TRUE(engine::imageSize(std::string("menu/") + item + ".png")) << item;
    // Both prefixes need the icons 0 to 16 and the two custom keys, which makes 19 pictures each.
    for (const std::string prefix : {"trea_", "pro_"}) {
        for (int id = 0; id <= 16; ++id) {
            const std::string path = "images/program/icons/" + prefix + std::to_string(id) + ".png";
            EXPECT_TRUE(engine::imageSize(path)) << path;
        }
        for (const char* key : {"cus_4", "cus_5"}) {
            const std::string path = "images/program/icons/" + prefix + key + ".png";
            EXPECT_TRUE(engine::imageSize(path)) << path;
        }
    }
    EXPECT_FALSE(engine::imageSize("images/nothing.png"));
    // Sizes are looked up by the plain name only. A name that already carries a resolution suffix
    // gives nothing, even though variantPath produces such names.
    EXPECT_FALSE(engine::imageSize("bg@2x.jpg"));
}

}  // namespace
