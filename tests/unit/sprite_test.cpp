/*
 * Checks the rider animation from the timing of its frames to the generated sheet they are cut
 * from. Sequences turn a time into a frame number that counts from 1 over the whole sheet, so the
 * order of the sheet's frames is part of the contract between code and data. The sheet test ties
 * the two together: it reads the built JSON, compares it with the image size, and looks up each
 * sequence's frames in it. That test needs the asset target to have been built; the others run on
 * values in the code.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "engine/Assets.h"
#include "engine/SpriteSheet.h"

namespace {

// Gives nullopt when the file cannot be opened, which lets the caller name the missing build
// target. Binary mode keeps the bytes as they are on disk.
std::optional<std::string> readAsset(const std::string& name) {
    std::ifstream in(std::string(TRELVO_BINARY_DIR) + "/assets/" + name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Sprite, SequenceFramesOverTime) {
    struct Case {
        const char* sequence;
        std::int64_t ms;
        int frame;
    };
    // 900 ms a cycle: 225 ms a frame for four frames, 112.5 ms for eight.
    const Case cases[] = {
        {"up", 0, 1},     {"up", 224, 1},        {"up", 225, 2},     {"up", 675, 4},     {"up", 899, 4},
        {"up", 900, 1},   {"up", 9000 + 450, 3}, {"down", 0, 5},     {"down", 300, 6},   {"down", 899, 8},
        {"down", 900, 5}, {"left", 0, 9},        {"left", 112, 9},   {"left", 113, 10},  {"left", 899, 16},
        {"left", 900, 9}, {"right", 0, 17},      {"right", 450, 21}, {"right", 899, 24}, {"right", 1013, 18},
        {"up", -50, 1},   {"right", -1, 17},
    };
    for (const auto& c : cases) {
        const auto frame = engine::bikeanimFrame(c.sequence, c.ms);
        ASSERT_TRUE(frame) << c.sequence;
        EXPECT_EQ(*frame, c.frame) << c.sequence << " at " << c.ms << " ms";
    }
    // Names are matched with their case, and an unknown one gives no frame instead of a default.
    EXPECT_FALSE(engine::bikeanimFrame("Up", 0));
    EXPECT_FALSE(engine::bikeanimFrame("", 0));
}

TEST(Sprite, SequenceWithALoopCountStopsOnItsLastFrame) {
    // Starts at frame 3 with 4 frames in 400 ms, played twice: 100 ms a frame, frames 3 to 6. At
    // 400 the second cycle begins, and from 800 on frame 6 stays.
    const engine::SpriteSequence twice{"twice", 3, 4, 400, 2};
    struct Case {
        std::int64_t ms;
        int frame;
    };
    const Case cases[] = {{0, 3}, {399, 6}, {400, 3}, {799, 6}, {800, 6}, {100000, 6}};
    for (const auto& c : cases) EXPECT_EQ(engine::sequenceFrame(twice, c.ms), c.frame) << c.ms;
}

TEST(Sprite, GeneratedSheetMatchesTheSequences) {
    const auto text = readAsset("bikeanim.json");
    ASSERT_TRUE(text) << "missing " << TRELVO_BINARY_DIR
                      << "/assets/bikeanim.json (target trelvo_asset_data)";
    const auto sheet = engine::parseSpriteSheet(*text);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->sheetWidth, 1498);
    EXPECT_EQ(sheet->sheetHeight, 1828);
    const auto size = engine::imageSize("bikeanim.png");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, sheet->sheetWidth);
    EXPECT_EQ(size->height, sheet->sheetHeight);
    // Must hold before the loop, which uses the frame's index to read the 24 names.
    ASSERT_EQ(sheet->frames.size(), 24u);

    const char* const names[] = {"cb0", "cb1", "cb2", "cb3", "fb0", "fb1", "fb2", "fb3",
                                 "lb0", "lb1", "lb2", "lb3", "lb4", "lb5", "lb6", "lb7",
                                 "rb0", "rb1", "rb2", "rb3", "rb4", "rb5", "rb6", "rb7"};
    for (std::size_t i = 0; i < sheet->frames.size(); ++i) {
        const auto& f = sheet->frames[i];
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.name, names[i]);
        EXPECT_EQ(f.sourceWidth, 400);
        EXPECT_EQ(f.sourceHeight, 400);
        EXPECT_GT(f.width, 0);
        EXPECT_GT(f.height, 0);
        EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.x + f.width <= sheet->sheetWidth &&
                    f.y + f.height <= sheet->sheetHeight);
        // A frame is stored trimmed; placed at its source offset it must still lie within the 400
        // by 400 original.
        EXPECT_TRUE(f.sourceX >= 0 && f.sourceY >= 0 && f.sourceX + f.width <= 400 &&
                    f.sourceY + f.height <= 400);
        // Looking only at earlier frames tests each pair once.
        for (std::size_t j = 0; j < i; ++j) {
            const auto& o = sheet->frames[j];
            // Two rectangles are apart if one ends at or before the other's start on either axis,
            // so shared edges are fine.
            const bool apart = f.x + f.width <= o.x || o.x + o.width <= f.x || f.y + f.height <= o.y ||
                               o.y + o.height <= f.y;
            EXPECT_TRUE(apart) << "overlaps " << o.name;
        }
    }

    // Each sequence plays its own view of the rider, and the data file agrees with the code.
    const std::pair<const char*, const char*> views[] = {
        {"up", "cb"}, {"down", "fb"}, {"left", "lb"}, {"right", "rb"}};
    const auto doc = nlohmann::json::parse(*text);
    for (const auto& [name, prefix] : views) {
        SCOPED_TRACE(name);
        const auto* s = engine::findBikeanimSequence(name);
        ASSERT_TRUE(s);
        // Steps of 25 ms are well below the 112.5 ms of the shortest frame, so one cycle visits
        // every frame.
        for (std::int64_t ms = 0; ms < s->timeMs; ms += 25) {
            const int frame = engine::sequenceFrame(*s, ms);
            ASSERT_TRUE(frame >= 1 && frame <= 24) << frame;
            EXPECT_EQ(sheet->frames[frame - 1].name.substr(0, 2), prefix) << ms << " ms";
        }
        bool found = false;
        for (const auto& d : doc["sequences"]) {
            if (d.value("name", "") != name) continue;
            found = true;
            EXPECT_EQ(d.value("start", 0), s->start);
            EXPECT_EQ(d.value("count", 0), s->count);
            EXPECT_EQ(d.value("time", 0), s->timeMs);
            // The fallback -1 keeps a missing loopCount from passing as a stored 0.
            EXPECT_EQ(d.value("loopCount", -1), s->loopCount);
        }
        // Without this, a sequence absent from the data would pass, as the loop would compare
        // nothing.
        EXPECT_TRUE(found);
    }
}

TEST(Sprite, RejectsWhatIsNotSheetData) {
    // A complete frame, shared by the last bad case and the good one, so that the quoted sheet
    // width is the only difference between them.
    const std::string frame =
        R"({"name":"cb0","x":0,"y":0,"width":5,"height":5,"sourceX":1,"sourceY":1,"sourceWidth":400,"sourceHeight":400})";
    const std::string cases[] = {
        "",
        "{",
        R"({"frames":[]})",
        R"({"sheetContentWidth":10,"sheetContentHeight":10})",
        R"({"sheetContentWidth":10,"sheetContentHeight":10,"frames":[{"name":"cb0","x":0}]})",
        R"({"sheetContentWidth":"10","sheetContentHeight":10,"frames":[)" + frame + "]}",
    };
    for (const auto& c : cases) EXPECT_FALSE(engine::parseSpriteSheet(c)) << c;
    const auto ok = engine::parseSpriteSheet(R"({"sheetContentWidth":10,"sheetContentHeight":10,"frames":[)" +
                                             frame + "]}");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->frames.at(0).sourceX, 1);
}

}  // namespace
