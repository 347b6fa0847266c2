// The dashboard's LED readouts and the default read handlers that decode the console's answers.

#include <algorithm>
#include <cmath>

#include "device/DeviceTraits.h"
#include "plugins/PlayDelegate.h"
#include "plugins/frames.h"
#include "plugins/tools.h"

std::string toLedString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '1') out += ' ';
        out += c;
    }
    return out;
}

std::string toLedString(double value) {
    return toLedString(tools::numText(value));
}

std::string getTwoWord(double n) {
    const std::string t = "0" + tools::numText(n);
    return t.substr(t.size() - 2);
}

// The width the glyph layout gives, without placing the glyphs: the furthest pen of any line.
double PlayDelegate::ledWidth(std::string_view text) const {
    double pen = 0, widest = 0;
    for (char c : text) {
        if (c == '\n') {
            widest = std::max(widest, pen);
            pen = 0;
            continue;
        }
        const auto it = myLedFont.mapping.find(static_cast<unsigned char>(c));
        if (it == myLedFont.mapping.end() || it->second < 1 ||
            static_cast<std::size_t>(it->second) > myLedFont.frames.size())
            continue;
        pen += myLedFont.frames[static_cast<std::size_t>(it->second - 1)].xadvance;
    }
    return std::max(widest, pen);
}

engine::LedText& PlayDelegate::ledFontString(engine::Group& layer, std::string_view text, double x, double y,
                                             engine::Align align) {
    auto& t = layer.addLedText(text, kLedFont);
    t.setAnchor(align == engine::Align::Left ? 0 : align == engine::Align::Right ? 1 : 0.5, 0.5);
    t.setPosition(x, y);
    t.setSize(ledWidth(text), myLedFont.lineHeight);
    return t;
}

void PlayDelegate::setLedText(engine::LedText& node, std::string_view text) {
    node.setText(text);
    node.setSize(ledWidth(text), myLedFont.lineHeight);
}

void PlayDelegate::showValue(engine::LedText* node, std::string_view text) {
    if (node && built()) setLedText(*node, text);
}

namespace {
// Widest value each readout shows: a 16-bit count, hours below ten, 99.99 km.
constexpr const char* kWidestTime = "00:00:00";
constexpr const char* kWidestDistance = "00.00";
constexpr const char* kWidestCalories = "0000";
constexpr const char* kWidestSpeed = "00.0";
constexpr const char* kWidestHeart = "000";
constexpr const char* kWidestStep = "00000";
constexpr const char* kWidestWatt = "000";
constexpr const char* kWidestRpm = "000";
constexpr double kGap = 8;      // between a readout (with its unit) and the next
constexpr double kUnitGap = 4;  // between a readout and its unit
constexpr double kUnitSize = 14;
// The core has no font metrics: a short Latin unit takes at most 0.8 of its size per letter ("m"
// is nearly a whole size wide, so "bpm" would not fit in less); the units are the system's own,
// the same in every language.
double unitWidth(std::string_view unit) {
    return 0.8 * kUnitSize * static_cast<double>(unit.size());
}
}  // namespace

void PlayDelegate::buildReadouts() {
    const auto& s = app_.state;
    const double w = s.screenW, h = s.screenH;
    const bool metric = s.setting.isMetric == 1;
    auto& main = *ui.mainGroup;
    auto label = [&](const char* key, double x, double y, engine::Align align = engine::Align::Left) {
        auto& t = main.addText({.text = app_.strings.str(key).value_or(key), .size = 20, .align = align});
        t.setName(std::string(key) + "Label");
        t.setAnchor(align == engine::Align::Left ? 0 : 1, 0.5);
        t.setPosition(x, y);
        return &t;
    };
    // A unit keeps to its room, the estimate of its width being rough.
    auto unit = [&](const char* name, const char* text, double x, double y, double room) {
        auto& t = main.addText({.text = text, .size = kUnitSize, .align = engine::Align::Left, .room = room});
        t.setName(name);
        t.setAnchor(0, 0.5);
        t.setPosition(x, y);
        return &t;
    };
    // A right-aligned readout with its label above, starting where its widest value would (but
    // never closer than 10 to the screen's side), so that the label stays put as the value grows;
    // the label keeps short of labelEnd.
    auto readout = [&](const char* key, const char* start, const char* widest, double right, double y,
                       double labelEnd, double scale = 1) {
        auto& r = ledFontString(main, toLedString(start), right, y);
        r.setName(key);
        r.setScale(scale, scale);
        auto* l = label(key, std::max(10.0, right - scale * ledWidth(toLedString(widest))), y - 26);
        l->setRoom(std::max(1.0, labelEnd - l->x()));
        return &r;
    };

    // The top row from its widest values: time at the left, the heart rate's "bpm" at the right
    // edge, the three between spread over what is left. Every slot is a readout and its unit.
    struct Slot {
        const char* key;
        const char* start;
        const char* widest;
        const char* unit;  // null: none
        const char* unitName;
        double width = 0, right = 0;
    };
    Slot row[] = {{"time", "00:00:00", kWidestTime, nullptr, nullptr},
                  {"distance", "0.00", kWidestDistance, metric ? "km" : "mile", "distanceUnit"},
                  {"calories", "0", kWidestCalories, "cal", "caloriesUnit"},
                  {"speed", "0.0", kWidestSpeed, metric ? "km/h" : "mph", "speedUnit"},
                  {"heart", "0", kWidestHeart, "bpm", "heartUnit"}};
    const double left = 12, right = w - 4;
    double needed = 0;
    for (auto& slot : row) {
        slot.width = ledWidth(toLedString(slot.widest)) + (slot.unit ? kUnitGap + unitWidth(slot.unit) : 0);
        needed += slot.width;
    }
    // Where the widest values do not fit side by side with a gap between (the 4:3 tablet), the row
    // is drawn smaller rather than running its values into each other and off the screen.
    const double gaps = kGap * double(std::size(row) - 1);
    const double fit = std::min(1.0, (right - left - gaps) / needed);
    const double spare = std::max(kGap, (right - left - fit * needed) / double(std::size(row) - 1));
    double x = left;
    for (auto& slot : row) {
        slot.right = x + fit * ledWidth(toLedString(slot.widest));
        x += fit * slot.width + spare;
    }
    const double top = 88;
    engine::LedText* made[std::size(row)] = {};
    for (std::size_t i = 0; i < std::size(row); ++i) {
        const auto& slot = row[i];
        // The label ends where the next slot's widest value would begin.
        const double next = i + 1 < std::size(row)
                                ? row[i + 1].right - fit * ledWidth(toLedString(row[i + 1].widest))
                                : right + kGap / 2;
        made[i] = readout(slot.key, slot.start, slot.widest, slot.right, top, next - kGap, fit);
        if (!slot.unit) continue;
        auto* u = unit(slot.unitName, slot.unit, slot.right + fit * kUnitGap, top + 6,
                       (next - kGap / 2 - slot.right - fit * kUnitGap) / fit);
        u->setScale(fit, fit);
        if (i + 1 == std::size(row)) {
            // "bpm" at the right edge of the screen.
            u->setAnchor(1, 0.5);
            u->setX(right);
        }
    }
    values.time = made[0];
    values.distance = made[1];
    values.calories = made[2];
    values.speed = made[3];
    values.heart = made[4];

    // The bottom row: steps with their label on the line, then watts and RPM. Where the steps are
    // shown beside the watts (a console of unknown type), the watts start after the widest steps.
    const auto bottomRow = device::traitsOf(s.device).bottomRow;
    const double bottom = h - 24;
    auto* stepLabel = label("step", 64, bottom, engine::Align::Right);
    values.step = &ledFontString(main, toLedString("0"), 70, bottom, engine::Align::Left);
    values.step->setName("step");
    const double wattRight =
        bottomRow == device::BottomRow::stepsAndPower
            ? 70 + ledWidth(toLedString(kWidestStep)) + kGap + ledWidth(toLedString(kWidestWatt))
            : 110;
    const double rpmRight = wattRight + 100;
    values.watt = readout("watt", "0", kWidestWatt, wattRight, bottom,
                          rpmRight - ledWidth(toLedString(kWidestRpm)) - kGap);
    values.rpm = readout("rpm", "0", kWidestRpm, rpmRight, bottom, w * 0.8);
    engine::Node* wattLabel = app_.stage.find("wattLabel");
    engine::Node* rpmLabel = app_.stage.find("rpmLabel");

    if (bottomRow == device::BottomRow::steps) {
        values.watt->setVisible(false);
        values.rpm->setVisible(false);
        if (wattLabel) wattLabel->setVisible(false);
        if (rpmLabel) rpmLabel->setVisible(false);
        bottomRowEnd_ = 70 + ledWidth(toLedString(kWidestStep));
    } else {
        if (bottomRow == device::BottomRow::power) values.step->setVisible(false);
        stepLabel->setVisible(false);
        bottomRowEnd_ = rpmRight;
    }
}

PlayDelegate::Room PlayDelegate::backdropRoom() const {
    const auto& s = app_.state;
    // The set-point values' line ends 14 below its middle.
    return {bottomRowEnd_ + kGap, kSetPointValueY + 14 + kGap / 2, s.screenW - kGap / 2,
            s.screenH - kGap / 2};
}

void PlayDelegate::readSpeed(const ByteList& b) {
    const auto whole = frames::byteValue(b, 3), hundredths = frames::byteValue(b, 4);
    if (!whole || !hundredths) return;
    auto& s = app_.state;
    // Cut to tenths, never rounded up: 5.15 shows 5.1.
    const double speed = ((*whole * 100 + *hundredths) / 10) / 10.0;
    s.speed = speed;
    // Only a speed set-point has limits to hold the reading to and a slider to follow it.
    const bool speedSetPoint = device::traitsOf(s.device).setPoints.speed;
    if (speedSetPoint && (speed < s.minSpeed || speed > s.maxSpeed)) return;
    showValue(values.speed, toLedString(speed));
    // A change still waiting for its push keeps its text, or the push would send the old speed.
    if (values.cmdSpeed && built() && s.isSyncedSpeed) values.cmdSpeed->setText(tools::numText(speed));
    s.speedValueFromDevice = speed;
    if (speedSetPoint && s.isSyncedSpeed && s.cmdSpeed != speed) {
        s.cmdSpeed = speed;
        setSlider("SLIDER_SPEED", speed);
    }
}

void PlayDelegate::readIncline(const ByteList& b) {
    const auto incline = frames::signedByte(b);
    if (!incline) return;
    auto& s = app_.state;
    const double v = *incline;
    if (!s.isSyncedIncline || v < s.minIncline || v > s.maxIncline || v == s.cmdIncline) return;
    s.cmdIncline = v;
    s.inclineValueFromDevice = v;
    if (values.cmdIncline && built()) values.cmdIncline->setText(toLedString(v));
    setSlider("SLIDER_INCLINE", v);
}

void PlayDelegate::readResistance(const ByteList& b) {
    const auto level = frames::byteValue(b, 3);
    if (!level) return;
    auto& s = app_.state;
    const double v = *level;
    if (!s.isSyncedResistance || v < s.minResistance || v > s.maxResistance || v == s.cmdResistance) return;
    s.cmdResistance = v;
    s.resistanceValueFromDevice = v;
    if (values.cmdResistance && built()) values.cmdResistance->setText(toLedString(v));
    setSlider("SLIDER_RESISTANCE", v);
}

void PlayDelegate::readWatt(const ByteList& b) {
    const auto v = frames::word(b);
    if (!v) return;
    app_.state.watt = *v;
    showValue(values.watt, toLedString(*v));
}

void PlayDelegate::readDistance(const ByteList& b) {
    const auto whole = frames::byteValue(b, 3), hundredths = frames::byteValue(b, 4);
    if (!whole || !hundredths) return;
    app_.state.distance = *whole + *hundredths / 100.0;
    // Built from the parts, so 1 and 10 hundredths read 1.10, not 1.1.
    showValue(values.distance,
              toLedString(*whole) + "." + (*hundredths < 10 ? "0" : "") + tools::numText(*hundredths));
}

void PlayDelegate::readHeartrate(const ByteList& b) {
    const auto v = frames::byteValue(b, 3);
    if (!v || app_.heart.fromStrap()) return;  // the strap's reading stands in for the grips'
    showHeart(*v);
}

void PlayDelegate::showHeart(int bpm) {
    app_.state.heart = bpm;
    showValue(values.heart, toLedString(bpm));
    if (bpm > 40) addHeartPoint(bpm);
}

void PlayDelegate::strapReading(int bpm) {
    const auto& s = app_.state;
    if (built() && s.isStart && !s.isEnd) showHeart(bpm);
}

void PlayDelegate::showHeartSource() {
    auto* line = dynamic_cast<engine::Text*>(app_.stage.find("heartSource"));
    if (!app_.heart.chosen() || !built()) {
        if (line) line->setVisible(false);
        return;
    }
    const char* key = app_.heart.fromStrap() ? "strapInUse" : "strapSilent";
    const std::string text = app_.strings.str(key).value_or(key);
    if (!line) {
        // Under the navigation bar at the left; the bridge's line takes the right.
        const auto& s = app_.state;
        const double barHeight = ui.pauseBtn ? 2 * ui.pauseBtn->y() : 38;
        line = &ui.navGroup->addText(
            {.text = text, .size = 10, .align = engine::Align::Left, .room = s.screenW * 0.45});
        line->setName("heartSource");
        line->setAnchor(0, 0.5);
        line->setPosition(12, barHeight + 6);
    }
    line->setText(text);
    line->setVisible(true);
}

void PlayDelegate::readCal(const ByteList& b) {
    const auto v = frames::word(b);
    if (!v) return;
    app_.state.cal = *v;
    showValue(values.calories, toLedString(*v));
}

void PlayDelegate::readStep(const ByteList& b) {
    const auto v = frames::word(b);
    if (!v) return;
    app_.state.step = *v;
    showValue(values.step, toLedString(*v));
}

void PlayDelegate::readRpm(const ByteList& b) {
    const auto v = frames::word(b);
    if (!v) return;
    app_.state.rpm = *v;
    showValue(values.rpm, toLedString(*v));
}

void PlayDelegate::readTime(const ByteList& b) {
    const auto h = frames::byteValue(b, 3), m = frames::byteValue(b, 4), sec = frames::byteValue(b, 5);
    if (!h || !m || !sec) return;
    const int hours = *h + *m / 60, minutes = *m % 60, seconds = *sec;
    app_.state.time = hours * 3600 + minutes * 60 + seconds;
    showValue(values.time,
              toLedString(getTwoWord(hours) + ":" + getTwoWord(minutes) + ":" + getTwoWord(seconds)));
}
