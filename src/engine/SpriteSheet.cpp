/*
 * Turns sheet JSON into frame rectangles, and elapsed time into the number of the frame to show.
 * The two halves share no state: the sequences are a fixed table whose frames count from 1, while
 * the parsed vector counts from 0.
 */
#include "engine/SpriteSheet.h"

#include <nlohmann/json.hpp>

#include "engine/JsonRead.h"

namespace engine {

namespace {

constexpr std::array<SpriteSequence, 4> kBikeanim{{
    {"up", 1, 4, 900, 0},
    {"down", 5, 4, 900, 0},
    {"left", 9, 8, 900, 0},
    {"right", 17, 8, 900, 0},
}};

}  // namespace

std::optional<SpriteSheetData> parseSpriteSheet(std::string_view json) {
    // With exceptions switched off, malformed text comes back as a discarded value instead of a
    // throw.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    SpriteSheetData data;
    if (!readInt(doc, "sheetContentWidth", data.sheetWidth) ||
        !readInt(doc, "sheetContentHeight", data.sheetHeight))
        return std::nullopt;
    const auto frames = doc.find("frames");
    if (frames == doc.end() || !frames->is_array()) return std::nullopt;
    for (const auto& f : *frames) {
        if (!f.is_object()) return std::nullopt;
        SpriteFrame frame;
        // The name is optional and stays empty when missing or not a string; a number that readInt
        // refuses rejects the whole sheet.
        if (const auto name = f.find("name"); name != f.end() && name->is_string()) frame.name = *name;
        if (!readInt(f, "x", frame.x) || !readInt(f, "y", frame.y) || !readInt(f, "width", frame.width) ||
            !readInt(f, "height", frame.height) || !readInt(f, "sourceX", frame.sourceX) ||
            !readInt(f, "sourceY", frame.sourceY) || !readInt(f, "sourceWidth", frame.sourceWidth) ||
            !readInt(f, "sourceHeight", frame.sourceHeight))
            return std::nullopt;
        data.frames.push_back(std::move(frame));
    }
    return data;
}

const std::array<SpriteSequence, 4>& bikeanimSequences() {
    return kBikeanim;
}

const SpriteSequence* findBikeanimSequence(std::string_view name) {
    for (const auto& s : kBikeanim)
        if (s.name == name) return &s;
    return nullptr;
}

int sequenceFrame(const SpriteSequence& sequence, std::int64_t elapsedMs) {
    if (sequence.count <= 0 || sequence.timeMs <= 0 || elapsedMs <= 0) return sequence.start;
    // Multiplying before dividing keeps the fraction: for "left", 8 frames in 900 ms, 500 ms gives
    // 4000 / 900 = step 4, so frame 9 + 4 = 13.
    const std::int64_t step = elapsedMs * sequence.count / sequence.timeMs;
    // With 4 frames and a loop count of 2, step 8 and later hold start + 3.
    if (sequence.loopCount > 0 && step >= std::int64_t(sequence.loopCount) * sequence.count)
        return sequence.start + sequence.count - 1;
    return sequence.start + int(step % sequence.count);
}

std::optional<int> bikeanimFrame(std::string_view sequence, std::int64_t elapsedMs) {
    const SpriteSequence* s = findBikeanimSequence(sequence);
    if (!s) return std::nullopt;
    return sequenceFrame(*s, elapsedMs);
}

}  // namespace engine
