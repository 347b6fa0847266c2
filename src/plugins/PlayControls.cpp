// The set-point texts, the slider panel and its hand-over to the polling chain, and the heart chart.

#include <algorithm>
#include <cmath>
#include <optional>

#include "device/DeviceTraits.h"
#include "engine/Widgets.h"
#include "plugins/PlayDelegate.h"
#include "plugins/tools.h"

namespace {
constexpr std::int64_t kPanelMs = 4000;
}  // namespace

namespace {
// The set-points' centres, a fifth of the screen apart so that a label as long as the German
// "Geschwindigkeit" keeps apart from its neighbour; a bike's one set-point takes the first place.
constexpr double kSetPointAt[] = {0.15, 0.38, 0.61};
constexpr double kSetPointGap = 8;
}  // namespace

void PlayDelegate::buildSetPoints() {
    const auto& s = app_.state;
    const double w = s.screenW;
    const auto& kind = device::traitsOf(s.device);
    const double room = (kSetPointAt[1] - kSetPointAt[0]) * w - kSetPointGap;
    auto group = [&](const char* name, const char* labelKey, const std::string& start, double x,
                     engine::Text*& text) {
        auto& g = ui.mainGroup->addGroup(name);
        auto& label =
            g.addText({.text = app_.strings.str(labelKey).value_or(labelKey), .size = 20, .room = room});
        label.setName(std::string(name) + "Label");
        label.setPosition(x, kSetPointValueY - 28);
        text = &g.addText({.text = start, .font = kLcdFace, .size = 24, .room = room});
        text->setPosition(x, kSetPointValueY);
        return &g;
    };
    values.cmdSpeedGroup =
        group("cmdSpeedGroup", "cmdSpeed", tools::numText(s.minSpeed), w * kSetPointAt[0], values.cmdSpeed);
    values.cmdSpeed->setName("cmdSpeed");
    values.cmdInclineGroup = group("cmdInclineGroup", kind.inclineIsLevel ? "resistance" : "cmdIncline", "0",
                                   w * kSetPointAt[kind.inclineIsLevel ? 0 : 1], values.cmdIncline);
    values.cmdIncline->setName("cmdIncline");
    values.cmdResistanceGroup = group("cmdResistanceGroup", "cmdResistance", tools::numText(s.minResistance),
                                      w * kSetPointAt[2], values.cmdResistance);
    values.cmdResistance->setName("cmdResistance");

    values.cmdSpeedGroup->setVisible(kind.setPoints.speed);
    values.cmdInclineGroup->setVisible(kind.setPoints.incline);
    values.cmdResistanceGroup->setVisible(kind.setPoints.resistance);
}

void PlayDelegate::buildSliders() {
    const auto& s = app_.state;
    const double w = s.screenW, h = s.screenH;
    const auto& kind = device::traitsOf(s.device);
    auto& panel = *ui.controllerGroup;
    // An opaque panel from under the set-point values to the bottom edge: the values the sliders
    // change stay in sight above it, and nothing shows through it or half under its edges.
    const double top = kSetPointValueY + 18, bottom = h;
    const double rowGap = (bottom - top - 30) / 3;
    const double rowY[] = {top + 34, top + 34 + rowGap, top + 34 + 2 * rowGap};
    auto& backdrop = panel.addRect(w, bottom - top);
    backdrop.setName("sliderBackdrop");
    backdrop.setFill({0.11f, 0.145f, 0.192f, 1});
    backdrop.setPosition(w / 2, (top + bottom) / 2);
    ui.speedSlidersGroup = &panel.addGroup("speedSlidersGroup");
    ui.inclineSlidersGroup = &panel.addGroup("inclineSlidersGroup");
    ui.resisLevelSlidersGroup = &panel.addGroup("resisLevelSlidersGroup");
    ui.otherSlidersGroup = &panel.addGroup("otherSlidersGroup");
    // Each slider says which set-point it moves, over its left end.
    auto name = [&](engine::Group& group, const char* key, double y) {
        auto& t = group.addText({.text = app_.strings.str(key).value_or(key),
                                 .size = 15,
                                 .align = engine::Align::Left,
                                 .room = w * 0.7});
        t.setName(std::string(group.name()) + "Label");
        t.setAnchor(0, 0.5);
        t.setPosition(w * 0.15, y - 22);
    };
    name(*ui.speedSlidersGroup, "cmdSpeed", rowY[0]);
    name(*ui.inclineSlidersGroup, kind.inclineIsLevel ? "resistance" : "cmdIncline", rowY[1]);
    name(*ui.resisLevelSlidersGroup, "cmdResistance", rowY[2]);

    auto& widgets = app_.stage.widgets();
    widgets.slider({.name = "SLIDER_SPEED",
                    .x = w / 2,
                    .y = rowY[0],
                    .width = w * 0.7,
                    .min = s.minSpeed,
                    .max = s.maxSpeed,
                    .value = s.minSpeed,
                    .step = 0.1,
                    .tickEvery = 2,
                    .host = ui.speedSlidersGroup,
                    .onChange = [this](double v) { sliderChanged(SetPoint::speed, v); }});
    widgets.slider({.name = "SLIDER_INCLINE",
                    .x = w / 2,
                    .y = rowY[1],
                    .width = w * 0.7,
                    .min = s.minIncline,
                    .max = s.maxIncline,
                    .value = 0,
                    .step = 1,
                    .tickEvery = 2,
                    .bubbleText = [](double v) { return tools::numText(std::ceil(v)); },
                    .host = ui.inclineSlidersGroup,
                    .onChange = [this](double v) { sliderChanged(SetPoint::incline, v); }});
    widgets.slider({.name = "SLIDER_RESISTANCE",
                    .x = w / 2,
                    .y = rowY[2],
                    .width = w * 0.7,
                    .min = s.minResistance,
                    .max = s.maxResistance,
                    .value = s.minResistance,
                    .step = 1,
                    .host = ui.resisLevelSlidersGroup,
                    .onChange = [this](double v) { sliderChanged(SetPoint::resistance, v); }});

    ui.speedSlidersGroup->setVisible(kind.setPoints.speed);
    ui.inclineSlidersGroup->setVisible(kind.setPoints.incline);
    ui.resisLevelSlidersGroup->setVisible(kind.setPoints.resistance);
    ui.otherSlidersGroup->setVisible(kind.otherSliders);
    // A console without a set-point to move has no empty panel over its readouts.
    backdrop.setVisible(kind.setPoints.speed || kind.setPoints.incline || kind.setPoints.resistance);
}

// Does nothing when no slider of that name exists, for instance after playViewDestroy() has
// removed them.
void PlayDelegate::setSlider(const char* name, double v) {
    if (auto* slider = app_.stage.widgets().get<engine::Slider>(name)) slider->setValue(v);
}

void PlayDelegate::sliderChanged(SetPoint point, double v) {
    auto& s = app_.state;
    auto& h = app_.hooks;
    if (hideSliderTimer_) app_.loop.cancel(hideSliderTimer_);
    hideSliderTimer_ = 0;
    engine::Text* text = point == SetPoint::speed     ? values.cmdSpeed
                         : point == SetPoint::incline ? values.cmdIncline
                                                      : values.cmdResistance;
    if (text && built()) text->setText(tools::numText(v));
    const auto& fromDevice = point == SetPoint::speed     ? s.speedValueFromDevice
                             : point == SetPoint::incline ? s.inclineValueFromDevice
                                                          : s.resistanceValueFromDevice;
    bool& synced = point == SetPoint::speed     ? s.isSyncedSpeed
                   : point == SetPoint::incline ? s.isSyncedIncline
                                                : s.isSyncedResistance;
    synced = fromDevice && *fromDevice == v;
    if (point == SetPoint::speed) {
        callHook(h.SLIDER_SPEED_OnChange, v);
    } else if (point == SetPoint::incline) {
        callHook(h.SLIDER_INCLINE_OnChange, std::floor(v));
    } else {
        callHook(h.SLIDER_RESISTANCE_OnChange, v);
    }
    if (built()) armPanelHide();
}

void PlayDelegate::showSliders() {
    // The panel stays closed under the start or pause overlay and during the countdown.
    if (!built() || ui.pauseGroup->visible() || ui.counterGroup->visible()) return;
    ui.controllerGroup->setVisible(true);
    armPanelHide();
}

// The panel hides itself kPanelMs after it was opened or a slider last moved.
void PlayDelegate::armPanelHide() {
    if (hideSliderTimer_) app_.loop.cancel(hideSliderTimer_);
    hideSliderTimer_ = app_.loop.after(kPanelMs, screen_.guard([this] {
        hideSliderTimer_ = 0;
        ui.controllerGroup->setVisible(false);
    }));
}

void PlayDelegate::buildHeartChart() {
    const auto& s = app_.state;
    ui.heartBG = &ui.heartChartGroup->addImage("images/heart/heartBackground.png");
    ui.heartBG->setName("heartBG");
    ui.heartBG->setAlpha(0.6);
    ui.heartBG->setAnchor(0, 1);
    ui.heartBG->setPosition(10, s.screenH - 10);
    chartLeft_ = 10;
    const auto size = app_.stage.imageSize("images/heart/heartBackground.png");
    chartWidth_ = size.width;
    chartBottom_ = s.screenH - 10;
    // The chart keeps to its own units (points 0.81 a beat above its bottom edge) but is drawn
    // between the set-point values and the bottom readouts, smaller where they leave less room.
    const bool twoLines = s.device != "DEV_Treadmill";  // watts and RPM have their labels above
    const double rowTop = s.screenH - 24 - (twoLines ? 26 : 0) - 12;
    const double room = rowTop - 4 - (kSetPointValueY + 14 + 4);
    const double scale = size.height > 0 ? std::clamp(room / size.height, 0.4, 1.0) : 1.0;
    ui.heartChartGroup->setScale(scale, scale);
    ui.heartChartGroup->setPosition(chartLeft_ * (1 - scale), rowTop - 4 - chartBottom_ * scale);

    ui.heartButton = &ui.heartButtonGroup->addImage("images/heart/heart.png");
    ui.heartButton->setName("heartButton");
    ui.heartButton->setScale(0.7, 0.7);
    ui.heartButton->setAlpha(0.7);
    ui.heartButton->setAnchor(1, 1);
    ui.heartButton->setPosition(s.screenW - 4, s.screenH - 4);
    ui.heartButton->addTap([this](const engine::TapEvent&) {
        const auto& st = app_.state;
        if (st.canTouch && !st.isEnd && st.isStart)
            ui.heartChartGroup->setVisible(!ui.heartChartGroup->visible());
        return true;
    });
    ui.heartButton->addTouch([](const engine::TouchEvent&) { return true; });
}

double PlayDelegate::heartChartRight() const {
    return ui.heartChartGroup->x() + (chartLeft_ + chartWidth_) * ui.heartChartGroup->scaleX();
}

void PlayDelegate::addHeartPoint(double heartRate) {
    if (!built()) return;
    auto& point = ui.heartChartGroup->addImage("images/heart/heart.png");
    point.setName("heartPoint");
    point.setScale(0.5, 0.5);
    point.setPosition(chartLeft_ + chartWidth_, chartBottom_ - 0.81 * (heartRate - 40));
    heartPoints_.push_back({point.id(), app_.loop.nowMs() + 100});
    heartMotion();
    if (!heartStill_) glide(heartPoints_.back());
    armHeartRemoval();
}

// The points step left by 1 on their beats (every 10 ms from 100 ms after they were added) while
// the workout runs. Each is one timed move that the renderer draws: no timer per beat.
bool PlayDelegate::heartPointsStill() const {
    const auto& s = app_.state;
    // The overlay counts as well as the flags, because pauseAction() shows it half a second before
    // isPause is set. The caller must have checked built(), since pauseGroup is used without a
    // test.
    return s.isEnd || s.isPause || ui.pauseGroup->visible();
}

// Looks again at what stops the points; they stand still or move on from where they are now.
void PlayDelegate::heartMotion() {
    // Acts only when the answer has changed, so it may be called after any event that could
    // matter, however often.
    if (!built() || heartPointsStill() == heartStill_) return;
    heartStill_ = !heartStill_;
    for (const HeartPoint& p : heartPoints_) {
        engine::Node* node = app_.stage.node(p.id);
        if (!node) continue;
        if (heartStill_) {
            node->stopMotion();
        } else {
            glide(p);
        }
    }
    // Cancels the removal timer when the points have just stopped, or works out a new one when
    // they move again.
    armHeartRemoval();
}

// Moves a point from where it is on its next beat, to the step that takes it past the chart's
// left edge + 40, where it is removed.
void PlayDelegate::glide(const HeartPoint& p) {
    engine::Node* node = app_.stage.node(p.id);
    if (!node) return;
    const std::int64_t now = app_.loop.nowMs();
    const std::int64_t next =
        now < p.firstBeat ? p.firstBeat : p.firstBeat + ((now - p.firstBeat) / 10 + 1) * 10;
    const double room = node->x() - (chartLeft_ + 40);
    const auto steps = room < 0 ? std::int64_t{0} : static_cast<std::int64_t>(std::floor(room)) + 1;
    node->move({.prop = engine::Prop::X, .by = -1, .firstMs = next, .everyMs = 10, .steps = steps});
}

// One timer for the next point to leave the chart; none while the points stand still.
void PlayDelegate::armHeartRemoval() {
    if (heartRemoval_) app_.loop.cancel(heartRemoval_);
    heartRemoval_ = 0;
    if (heartStill_) return;
    const std::int64_t now = app_.loop.nowMs();
    std::optional<std::int64_t> due;
    for (const HeartPoint& p : heartPoints_) {
        const engine::Node* node = app_.stage.node(p.id);
        const engine::Motion* m = node ? node->motion() : nullptr;
        const std::int64_t at = m ? m->lastMs() : now;
        if (!due || at < *due) due = at;
    }
    if (!due) return;
    heartRemoval_ = app_.loop.after(std::max<std::int64_t>(*due - now, 0), screen_.guard([this] {
        heartRemoval_ = 0;
        heartMotion();  // a pause no event told of is taken at this beat
        if (heartStill_) return;
        const std::int64_t t = app_.loop.nowMs();
        std::erase_if(heartPoints_, [&](const HeartPoint& p) {
            engine::Node* node = app_.stage.node(p.id);
            if (!node) return true;
            const engine::Motion* m = node->motion();
            if (m && m->lastMs() > t) return false;
            node->removeSelf();
            return true;
        });
        armHeartRemoval();
    }));
}

void PlayDelegate::showEndMark(engine::Group& layer, bool onBand) {
    const auto& s = app_.state;
    for (engine::Group* g : {values.cmdSpeedGroup, values.cmdInclineGroup, values.cmdResistanceGroup})
        if (g) g->setVisible(false);
    if (onBand) {
        auto& band = layer.addRect(s.screenW, 70);
        band.setName("endBand");
        band.setFill({0.11f, 0.145f, 0.192f, 1});
        band.setPosition(s.screenW / 2, s.screenH / 2);
    }
    auto& end = layer.addText({.text = app_.strings.text("endMark"), .size = 50});
    end.setName("endText");
    end.setFill({1, 0.3f, 0.3f, 1});
    end.setPosition(s.screenW / 2, s.screenH / 2);
}
