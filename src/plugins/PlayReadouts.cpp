// The dashboard's LED readouts and the default read handlers that decode the console's answers.

#include <algorithm>
#include <cmath>

#include "App.h"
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
    auto unit = [&](const char* name, const char* text, double x, double y) {
        auto& t = main.addText({.text = text, .size = 14, .align = engine::Align::Left});
        t.setName(name);
        t.setAnchor(0, 0.5);
        t.setPosition(x, y);
        return &t;
    };
    // A right-aligned readout with its label above, starting at the readout's left edge.
    auto readout = [&](const char* key, const char* start, double right, double y) {
        auto& r = ledFontString(main, toLedString(start), right, y);
        r.setName(key);
        label(key, std::max(10.0, right - ledWidth(toLedString(start))), y - 26);
        return &r;
    };

    const double top = 88;
    values.time = readout("time", "00:00:00", 12 + ledWidth("00:00:00"), top);
    values.distance = readout("distance", "0.00", w * 0.42, top);
    unit("distanceUnit", metric ? "km" : "mile", w * 0.42 + 4, top + 6);
    values.calories = readout("calories", "0", w * 0.60, top);
    unit("caloriesUnit", "cal", w * 0.60 + 4, top + 6);
    values.speed = readout("speed", "0.0", w * 0.80, top);
    unit("speedUnit", metric ? "km/h" : "mph", w * 0.80 + 4, top + 6);
    auto& bpm = main.addText({.text = "bpm", .size = 14, .align = engine::Align::Right});
    bpm.setName("heartUnit");
    bpm.setAnchor(1, 0.5);
    bpm.setPosition(w - 4, top + 6);
    values.heart = readout("heart", "0", w - 32, top);

    const double bottom = h - 24;
    auto* stepLabel = label("step", 64, bottom, engine::Align::Right);
    values.step = &ledFontString(main, toLedString("0"), 70, bottom, engine::Align::Left);
    values.step->setName("step");
    values.watt = readout("watt", "0", 110, bottom);
    values.rpm = readout("rpm", "0", 210, bottom);
    engine::Node* wattLabel = app_.stage.find("wattLabel");
    engine::Node* rpmLabel = app_.stage.find("rpmLabel");

    const std::string& d = s.device;
    if (d == "DEV_Treadmill") {
        values.watt->setVisible(false);
        values.rpm->setVisible(false);
        if (wattLabel) wattLabel->setVisible(false);
        if (rpmLabel) rpmLabel->setVisible(false);
    } else {
        if (d != "DEV_Unknow") values.step->setVisible(false);
        stepLabel->setVisible(false);
    }
}

void PlayDelegate::readSpeed(const ByteList& b) {
    const auto whole = frames::byteValue(b, 3), hundredths = frames::byteValue(b, 4);
    if (!whole || !hundredths) return;
    auto& s = app_.state;
    // Cut to tenths, never rounded up: 5.15 shows 5.1.
    const double speed = ((*whole * 100 + *hundredths) / 10) / 10.0;
    s.speed = speed;
    const bool treadmill = s.device == "DEV_Treadmill";
    if (treadmill && (speed < s.minSpeed || speed > s.maxSpeed)) return;
    showValue(values.speed, toLedString(speed));
    // A change still waiting for its push keeps its text, or the push would send the old speed.
    if (values.cmdSpeed && built() && s.isSyncedSpeed) values.cmdSpeed->setText(tools::numText(speed));
    s.speedValueFromDevice = speed;
    if (treadmill && s.isSyncedSpeed && s.cmdSpeed != speed) {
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
    if (!v) return;
    app_.state.heart = *v;
    showValue(values.heart, toLedString(*v));
    if (*v > 40) addHeartPoint(*v);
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
