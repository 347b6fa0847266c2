/*
 * Moves a BridgeChoice between the database's preferences and memory, one text value per field,
 * all under one key prefix. Loading begins with a default-constructed choice and replaces a number
 * or flag only when its text passes stored(), so one bad value costs one field. The optional caps
 * need a further state beside present and missing, which storedCap() and capText() spell as
 * "none". settings() then derives what TrainingBridge takes, with the speed cap in the unit in
 * use.
 */
#include "bridge/BridgeChoice.h"

#include <cmath>

#include "engine/NumberText.h"
#include "plugins/database.h"

namespace bridge {

namespace {

constexpr double kKmPerMile = 1.609344;
constexpr const char* kPrefix = "bridge.";

// A stored number inside its range and on its step, or absent.
std::optional<double> stored(Database& db, std::string_view key, Range r) {
    const auto text = db.getPreference(kPrefix + std::string(key));
    if (!text) return std::nullopt;
    const auto v = engine::parseNumber(*text);
    if (!v || !std::isfinite(*v) || *v < r.min || *v > r.max) return std::nullopt;
    // Counts the steps from the minimum: for topSpeed (from 1 by 0.5) 7.5 gives 13 and passes,
    // while 7.3 gives 12.6 and reads as absent. The tolerance is needed because a step such as 0.1
    // has no exact binary form.
    const double steps = (*v - r.min) / r.step;
    if (std::abs(steps - std::round(steps)) > 1e-6) return std::nullopt;
    return *v;
}

// A cap: absent at the end of its range that means none ("none" stored for it).
std::optional<double> storedCap(Database& db, std::string_view key, Range r, double none,
                                std::optional<double> fallback) {
    // A stored "none" is a choice of no cap and must not turn into the fallback, which is for a
    // missing or unusable value.
    if (db.getPreference(kPrefix + std::string(key)) == "none") return std::nullopt;
    const auto v = stored(db, key, r);
    if (!v) return fallback;
    return *v == none ? std::nullopt : v;
}

void put(Database& db, std::string_view key, const std::string& value) {
    db.setPreference(kPrefix + std::string(key), value);
}

std::string capText(const std::optional<double>& v) {
    return v ? engine::numText(*v) : "none";
}

}  // namespace

BridgeSettings BridgeChoice::settings(bool metric) const {
    BridgeSettings s;
    // The cap is held in km/h whatever the unit system, so 16 becomes about 9.94 when the sliders
    // are in miles.
    if (topSpeedKmh) s.caps.topSpeed = metric ? *topSpeedKmh : *topSpeedKmh / kKmPerMile;
    s.caps.topIncline = topIncline;
    s.caps.bottomIncline = bottomIncline;
    s.mapper = mapper;
    s.name = name;
    return s;
}

BridgeChoice loadBridgeChoice(Database& db) {
    BridgeChoice c;
    const auto flag = [&](std::string_view key, bool fallback) {
        // This range lets only 0 and 1 through; 0.5 or 2 gives the fallback.
        const auto v = stored(db, key, {0, 1, 1});
        return v ? *v == 1 : fallback;
    };
    c.enabled = flag("enabled", c.enabled);
    // The range matches the enumerators 1 to 3, so the cast cannot produce a value outside
    // Transport.
    if (const auto t = stored(db, "transport", {1, 3, 1})) c.transport = static_cast<Transport>(*t);
    if (const auto n = db.getPreference(std::string(kPrefix) + "name")) c.name = advertisedName(*n);
    if (const auto p = stored(db, "port", ranges::port)) c.port = static_cast<std::uint16_t>(*p);
    c.topSpeedKmh = storedCap(db, "topSpeed", ranges::topSpeedKmh, ranges::topSpeedKmh.max, c.topSpeedKmh);
    c.topIncline = storedCap(db, "topIncline", ranges::incline, ranges::incline.max, c.topIncline);
    c.bottomIncline = storedCap(db, "bottomIncline", ranges::incline, ranges::incline.min, c.bottomIncline);
    auto& m = c.mapper;
    m.gain = stored(db, "gain", ranges::gain).value_or(m.gain);
    m.offset = stored(db, "offset", ranges::offset).value_or(m.offset);
    // Floor and ceiling share the incline range: a floor of -5 or a ceiling of 20 reads as no
    // bound.
    m.floor = storedCap(db, "floor", ranges::incline, ranges::incline.min, m.floor);
    m.ceiling = storedCap(db, "ceiling", ranges::incline, ranges::incline.max, m.ceiling);
    m.maxChangePerSecond =
        stored(db, "changePerSecond", ranges::changePerSecond).value_or(m.maxChangePerSecond);
    if (const auto w = stored(db, "smoothing", ranges::smoothing)) m.smoothingSeconds = static_cast<int>(*w);
    c.mapperOnRoutes = flag("mapperOnRoutes", c.mapperOnRoutes);
    return c;
}

void saveBridgeChoice(Database& db, const BridgeChoice& c) {
    put(db, "enabled", c.enabled ? "1" : "0");
    put(db, "transport", engine::intText(static_cast<int>(c.transport)));
    put(db, "name", advertisedName(c.name));
    put(db, "port", engine::intText(c.port));
    put(db, "topSpeed", capText(c.topSpeedKmh));
    put(db, "topIncline", capText(c.topIncline));
    put(db, "bottomIncline", capText(c.bottomIncline));
    put(db, "gain", engine::numText(c.mapper.gain));
    put(db, "offset", engine::numText(c.mapper.offset));
    put(db, "floor", capText(c.mapper.floor));
    put(db, "ceiling", capText(c.mapper.ceiling));
    put(db, "changePerSecond", engine::numText(c.mapper.maxChangePerSecond));
    put(db, "smoothing", engine::intText(c.mapper.smoothingSeconds));
    put(db, "mapperOnRoutes", c.mapperOnRoutes ? "1" : "0");
}

std::string advertisedName(std::string_view typed) {
    const auto first = typed.find_first_not_of(" \t");
    if (first == std::string_view::npos) return BridgeChoice{}.name;
    typed = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    if (typed.size() <= kMaxNameBytes) return std::string(typed);
    // typed[cut] is the first byte dropped. With 19 ASCII letters and a two-byte character (21
    // bytes), byte 20 is a continuation, so cut falls to 19 and the whole character goes.
    std::size_t cut = kMaxNameBytes;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(typed[cut]) & 0xC0) == 0x80) --cut;
    return std::string(typed.substr(0, cut));
}

}  // namespace bridge
