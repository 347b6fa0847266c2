#pragma once
// The rider's sprite sheet: its frame data (read from the generated JSON) and the four looping
// sequences, with the frame each one shows at a given time.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct SpriteFrame {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // rectangle in the sheet
    int sourceX = 0, sourceY = 0;             // offset of that rectangle in its cell
    int sourceWidth = 0, sourceHeight = 0;    // the cell
};

struct SpriteSheetData {
    int sheetWidth = 0, sheetHeight = 0;
    std::vector<SpriteFrame> frames;
};

std::optional<SpriteSheetData> parseSpriteSheet(std::string_view json);

struct SpriteSequence {
    std::string_view name;
    int start;  // 1-based frame of the sheet
    int count;
    std::int64_t timeMs;  // one cycle
    int loopCount;        // 0: loops without end
};

// "up", "down", "left" and "right" of the sheet `bikeanim`.
const std::array<SpriteSequence, 4>& bikeanimSequences();
const SpriteSequence* findBikeanimSequence(std::string_view name);

// The 1-based sheet frame a sequence shows elapsedMs after it started playing; time before the
// start shows its first frame, and a sequence with a loop count stops on its last frame.
int sequenceFrame(const SpriteSequence& sequence, std::int64_t elapsedMs);
std::optional<int> bikeanimFrame(std::string_view sequence, std::int64_t elapsedMs);

}  // namespace engine
