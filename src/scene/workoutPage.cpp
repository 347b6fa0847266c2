#include "scene/workoutPage.h"

#include <algorithm>
#include <cmath>

#include "engine/Chart.h"
#include "engine/NumberText.h"
#include "export/Samples.h"
#include "plugins/PlayDelegate.h"
#include "plugins/workoutSeries.h"
#include "scene/ScreenServices.h"
#include "scene/history.h"
#include "scene/historyExport.h"
#include "scene/historyUpload.h"

namespace {

constexpr double kKmToMiles = 0.621371192;
constexpr double kMetresToFeet = 3.28083990;
constexpr double kTop = 50;                      // below the title bar
constexpr double kBottom = 306;                  // the totals' column
constexpr double kButtonW = 96, kButtonGap = 8;  // the export and upload buttons, at the bottom right
constexpr double kChartsBottom = 290;  // the time axis' labels sit under the last chart, the buttons below
constexpr double kRow = 16;            // a totals line
constexpr double kLabelSize = 11;
constexpr double kTotalsGap = 8;  // between a totals label and its value
// The assets' panel, text and muted text colours.
constexpr engine::Color kPanel{0.11f, 0.145f, 0.192f, 1};
constexpr engine::Color kInk{0.914f, 0.933f, 0.957f, 1};
constexpr engine::Color kDim{0.506f, 0.565f, 0.639f, 1};
// Zone 1 (easy) to zone 5 (maximum), as the heart chart shades them.
constexpr engine::Color kZones[] = {{0.45f, 0.6f, 0.75f, 1},
                                    {0.3f, 0.7f, 0.45f, 1},
                                    {0.95f, 0.8f, 0.25f, 1},
                                    {0.95f, 0.55f, 0.2f, 1},
                                    {0.9f, 0.25f, 0.25f, 1}};

struct Services {
    AppState& state;
    engine::Stage& stage;
    Database& db;
    const i18n::Strings& strings;
    UIBase& ui;
    exporting::Exports& exports;
    upload::Uploads& uploads;
};

// What the page shows, in the profile's units.
struct Shown {
    History row;
    std::optional<WorkoutSeries> series;
    WorkoutTotals totals;
    bool metric = true;
    bool treadmill = true;
    int age = 35;                      // the current profile's
    std::array<HeartZone, 5> zones{};  // from that age
};

std::string oneDecimal(double v) {
    return engine::numText(history::round(v, 1));
}

// "m:ss" or "h:mm:ss" for the time axis.
std::string clockText(double seconds) {
    const auto s = static_cast<long long>(std::max(0.0, std::floor(seconds + 0.5)));
    const std::string ss = getTwoWord(static_cast<double>(s % 60));
    if (s >= 3600)
        return engine::intText(s / 3600) + ":" + getTwoWord(static_cast<double>(s / 60 % 60)) + ":" + ss;
    return engine::intText(s / 60) + ":" + ss;
}

// A reading's lowest to highest widened by a tenth (at least `least`) each way to whole units, so
// the line keeps off the chart's edges and the axis' numbers are its range.
engine::Range heldWithMargin(engine::Range r, double least) {
    const double margin = std::max(least, (r.high - r.low) / 10);
    return {std::floor(r.low - margin), std::ceil(r.high + margin)};
}

struct TotalLine {
    std::string key, label, value;
};

// How wide the renderer draws a line of the page's labels, near enough: the core has no font
// metrics, so a character is taken at an average Latin advance, and a wide (CJK) one at a square.
double lineWidth(std::string_view text) {
    double ems = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Three-byte characters are the wide scripts (CJK, kana, Hangul), bar U+2000-U+2FFF's
        // punctuation and symbols.
        const bool wide = n >= 3 && !(n == 3 && c == 0xE2);
        ems += wide ? 1.0 : 0.58;
        i += n;
    }
    return ems * kLabelSize;
}

class WorkoutPageScene final : public engine::Scene {
  public:
    explicit WorkoutPageScene(Services s) : s_(s) {}
    void create(engine::Group& view) override;
    void show(engine::ScenePhase phase) override {
        // A workout screen's leaving locked touch until the next screen: this one.
        if (summary_ && phase == engine::ScenePhase::Did) s_.ui.enableTouch();
        s_.ui.discardOthersWhenShown(phase);
    }
    void hide(engine::ScenePhase phase) override { s_.ui.discardOthersWhenHidden(phase); }
    void destroy() override {
        if (export_) export_->destroy();
        export_.reset();
        if (upload_) upload_->destroy();
        upload_.reset();
    }

  private:
    std::string str(std::string_view key) const { return s_.strings.str(key).value_or(std::string(key)); }
    std::vector<TotalLine> totalLines(const Shown& w) const;
    void totals(engine::Group& view, const Shown& w, const std::vector<TotalLine>& lines, double right);
    void zoneBars(engine::Group& view, const Shown& w, double top, double right, double bottom);
    void charts(engine::Group& view, const Shown& w, double left);
    void track(engine::Group& view, std::vector<engine::Vec2> points, double x, double y, double width,
               double height);
    engine::Text& label(engine::Group& g, std::string_view name, const std::string& text, double x, double y,
                        engine::Align align, double room, engine::Color fill = kInk);

    Services s_;
    std::optional<AppState::Summary> summary_;  // opened at a workout's end, not from history
    std::unique_ptr<HistoryExport> export_;
    std::unique_ptr<HistoryUpload> upload_;
};

engine::Text& WorkoutPageScene::label(engine::Group& g, std::string_view name, const std::string& text,
                                      double x, double y, engine::Align align, double room,
                                      engine::Color fill) {
    auto& t = g.addText({.text = text, .size = kLabelSize, .align = align, .room = room});
    t.setName(name);
    t.setFill(fill);
    t.setAnchor(align == engine::Align::Left ? 0 : align == engine::Align::Right ? 1 : 0.5, 0.5);
    t.setPosition(x, y);
    return t;
}

void WorkoutPageScene::create(engine::Group& view) {
    s_.ui.createBackground(view);
    summary_ = std::exchange(s_.state.summary, std::nullopt);
    const auto row = s_.state.workoutPageId ? s_.db.getHistory(*s_.state.workoutPageId) : std::nullopt;
    const std::string title =
        row ? s_.strings.str(row->programeName).value_or(row->programeName) : str("history");
    std::function<void()> onBack;
    if (summary_) onBack = [this] { s_.ui.leaveWorkout(summary_->exit, summary_->workoutKey); };
    s_.ui.navbar(view, title, std::move(onBack));
    if (!row) return;
    export_ = std::make_unique<HistoryExport>(
        HistoryExport::Deps{s_.stage.widgets(), s_.exports, s_.strings,
                            [id = row->id] { return std::vector<std::int64_t>{id}; }, "PAGE"});
    export_->build(s_.state.screenW - 8, s_.state.screenH - 14);
    upload_ = std::make_unique<HistoryUpload>(HistoryUpload::Deps{
        s_.stage.widgets(), s_.uploads, s_.strings, [id = row->id] { return std::vector<std::int64_t>{id}; },
        s_.state.screenW, s_.state.screenH, "PAGE_UPLOAD_PLATFORM", "uploadChooseOne"});
    upload_->build(s_.state.screenW - 8 - 2 * (kButtonW + kButtonGap), s_.state.screenH - 14);
    Shown w;
    w.row = *row;
    // The per-second record where the row has one; rows stored before it have their five-second log.
    auto fromLog = seriesFromDetail(row->detail);
    if (const auto blob = s_.db.getSamples(row->id))
        if (const auto samples = exporting::unpackSamples(*blob))
            w.series = seriesFromSamples(*samples, fromLog ? fromLog->device : 'T');
    if (!w.series) w.series = std::move(fromLog);
    w.totals = totalsOf(*row, w.series ? &*w.series : nullptr);
    w.metric = s_.state.setting.isMetric == 1;
    w.treadmill = !w.series || w.series->device == 'T';
    const auto user = s_.db.getCurrentUser();
    w.age = user ? user->age : s_.state.user.age;
    w.zones = heartZones(w.age);
    const double W = s_.state.screenW;
    // The totals' column as wide as its longest line (with the value beside the label) needs, from a
    // third of the screen to the most the charts can spare.
    const auto lines = totalLines(w);
    double need = 0;
    for (const auto& l : lines) need = std::max(need, lineWidth(l.label) + kTotalsGap + lineWidth(l.value));
    const double split = std::clamp(std::ceil(need + 24), std::floor(W * 0.34), std::floor(W * 0.42));
    auto& panel = view.addRect(split - 8, kBottom + 8 - kTop + 4);
    panel.setName("totalsPanel");
    panel.setAnchor(0, 0);
    panel.setPosition(6, kTop - 4);
    panel.setFill(kPanel);
    totals(view, w, lines, split - 6);
    charts(view, w, split + 4);
}

std::vector<TotalLine> WorkoutPageScene::totalLines(const Shown& w) const {
    const auto& t = w.totals;
    const double km = w.metric ? 1 : kKmToMiles;
    const std::string distUnit = w.metric ? " km" : " mile";
    std::vector<std::pair<std::string, std::string>> lines = {
        {"time", history::hms(t.seconds)},
        {"distance", engine::numText(history::round(t.km * km, 2)) + distUnit},
    };
    if (w.treadmill && t.km > 0) {
        // Pace: minutes for each kilometre or mile.
        lines.push_back({"pace", clockText(t.seconds / (t.km * km)) + (w.metric ? " min/km" : " min/mile")});
    } else {
        lines.push_back({"speed", oneDecimal(t.kmh * km) + (w.metric ? " km/h" : " mph")});
    }
    lines.push_back({"calories", engine::numText(t.calories) + " cal"});
    if (w.treadmill)
        lines.push_back({"step", engine::numText(t.steps)});
    else
        lines.push_back({"rpm", engine::numText(t.rpm)});
    if (t.watts > 0) lines.push_back({"watt", engine::numText(t.watts)});
    if (t.avgHeart) lines.push_back({"aveHRC", engine::numText(std::floor(*t.avgHeart + 0.5)) + " bpm"});
    if (t.topHeart) lines.push_back({"topHeart", engine::numText(*t.topHeart) + " bpm"});
    std::vector<TotalLine> out;
    for (auto& [key, value] : lines) out.push_back({key, str(key), std::move(value)});
    return out;
}

void WorkoutPageScene::totals(engine::Group& view, const Shown& w, const std::vector<TotalLine>& lines,
                              double right) {
    const double left = 14, width = right - 4 - left;
    double y = kTop + kRow / 2;
    for (const auto& [key, text, value] : lines) {
        const double labelW = lineWidth(text), valueW = lineWidth(value);
        if (labelW + kTotalsGap + valueW <= width) {
            // Each gets what the other leaves, so a long label beside a short value shows whole.
            label(view, key + "Label", text, left, y, engine::Align::Left, width - valueW - kTotalsGap, kDim);
            label(view, key + "Value", value, right - 4, y, engine::Align::Right,
                  width - labelW - kTotalsGap);
        } else {
            // Too long for one line even in the widest column: the value goes under its label.
            label(view, key + "Label", text, left, y, engine::Align::Left, width, kDim);
            y += kRow;
            label(view, key + "Value", value, right - 4, y, engine::Align::Right, width);
        }
        y += kRow;
    }
    // A column that reaches the buttons' row keeps its zones above it.
    const double buttonsLeft = s_.state.screenW - 8 - 3 * kButtonW - 2 * kButtonGap;
    const double bottom = right + 4 > buttonsLeft ? s_.state.screenH - 30 : kBottom;
    if (w.totals.topHeart) zoneBars(view, w, y + 6, right, bottom);
}

void WorkoutPageScene::zoneBars(engine::Group& view, const Shown& w, double top, double right,
                                double bottom) {
    const auto zones = secondsInZones(*w.series, w.age, w.totals.seconds);
    const double most = std::max(1.0, *std::max_element(zones.begin(), zones.end()));
    // Room for the longest time at its drawn width: hours show only when a zone has them.
    const double timeRoom = lineWidth(most >= 3600 ? "00:00:00" : "00:00") + 2;
    const double left = 14, barLeft = left + 22, barRight = right - 4 - timeRoom - 4;
    label(view, "zonesTitle", str("heartZones"), left, top + 6, engine::Align::Left, right - left - 4, kDim);
    const double room = std::max(0.0, (bottom - (top + 16)) / 5);
    const double step = std::min(18.0, room);
    for (std::size_t z = 0; z < zones.size(); ++z) {
        const double y = top + 16 + step * (static_cast<double>(z) + 0.5);
        const std::string n = engine::intText(static_cast<long long>(z) + 1);
        label(view, "zoneName" + n, "Z" + n, left, y, engine::Align::Left, 20, kDim);
        auto& bar = view.addRect(std::max(1.0, (barRight - barLeft) * zones[z] / most), step * 0.6);
        bar.setName("zoneBar" + n);
        bar.setAnchor(0, 0.5);
        bar.setPosition(barLeft, y);
        bar.setFill(kZones[z]);
        label(view, "zoneTime" + n, history::hms(zones[z]).substr(zones[z] >= 3600 ? 0 : 3), right - 4, y,
              engine::Align::Right, timeRoom);
    }
}

void WorkoutPageScene::charts(engine::Group& view, const Shown& w, double left) {
    double right = s_.state.screenW - 8;
    if (!w.series || w.series->t.size() < 2) {
        label(view, "noReadings", str("noReadings"), (left + right) / 2, (kTop + kChartsBottom) / 2,
              engine::Align::Center, right - left);
        return;
    }
    const auto& s = *w.series;
    const double axis = 14;  // under the last chart: its time labels
    const double gap = 6;
    // A route ride's track at the right of the charts, as tall as they are.
    const double trackH = kChartsBottom - axis - (kTop - 4);
    const double trackW = std::floor(std::min((right - left) * 0.3, trackH));
    auto trackLine = trackPoints(s, trackW - 12, trackH - 12);
    if (!trackLine.empty()) {
        track(view, std::move(trackLine), right - trackW, kTop - 4, trackW, trackH);
        right -= trackW + gap;
    }
    // The log counts in the unit of its own lines; the page in the profile's.
    const double toShown = s.metric == w.metric ? 1 : (w.metric ? 1.609344 : kKmToMiles);
    std::vector<double> speed = s.speed;
    for (double& v : speed) v *= toShown;
    // The route's heights in the profile's unit, on the same time axis as the rest, so a climb lines
    // up with the speed and the heart rate it took.
    std::vector<double> elevation = s.elevation;
    for (double& v : elevation) v *= w.metric ? 1 : kMetresToFeet;
    struct Chart {
        std::string name, caption;
        const std::vector<double>* values;
        engine::Color color;
        engine::Range range;
        bool zones = false, area = false;
    };
    // Counts from zero up to the highest reading.
    auto fromZero = [](const std::vector<double>& v) {
        const auto r = engine::valueRange(v).value_or(engine::Range{0, 1});
        return engine::Range{std::min(r.low, 0.0), r.high};
    };
    auto reported = [](const std::vector<double>& v) {
        const auto r = engine::valueRange(v);
        return r && r->high > 0;
    };
    std::vector<Chart> list = {{"speedChart",
                                str("speed") + (w.metric ? " km/h" : " mph"),
                                &speed,
                                {0.35f, 0.75f, 0.95f, 1},
                                fromZero(speed)}};
    if (w.totals.topHeart)
        list.push_back({"heartChart",
                        str("heart") + " bpm",
                        &s.heart,
                        {0.95f, 0.35f, 0.35f, 1},
                        heldWithMargin(*engine::valueRange(s.heart), 5),
                        true});
    if (reported(s.incline))
        list.push_back({"inclineChart",
                        w.treadmill ? str("incline") + " %" : str("level"),
                        &s.incline,
                        {0.55f, 0.85f, 0.5f, 1},
                        fromZero(s.incline)});
    if (reported(s.watts))
        list.push_back({"powerChart", str("watt"), &s.watts, {0.95f, 0.75f, 0.3f, 1}, fromZero(s.watts)});
    else if (reported(s.cadence))
        list.push_back(
            {"cadenceChart", str("rpm"), &s.cadence, {0.75f, 0.6f, 0.95f, 1}, fromZero(s.cadence)});
    if (const auto heights = engine::valueRange(elevation))
        list.push_back({"elevationChart",
                        str("elevation") + (w.metric ? " m" : " ft"),
                        &elevation,
                        {0.506f, 0.565f, 0.639f, 1},
                        heldWithMargin(*heights, 5),
                        false,
                        true});
    const double each = (kChartsBottom - kTop - axis - gap * static_cast<double>(list.size() - 1)) /
                        static_cast<double>(list.size());
    const engine::Range times{0, s.t.back()};
    const double plotLeft = left + 30, plotRight = right - 4, plotW = plotRight - plotLeft;
    double y = kTop - 4;
    for (const auto& c : list) {
        auto& g = view.addGroup(c.name);
        auto& bg = g.addRect(right - left, each);
        bg.setName(c.name + "Panel");
        bg.setAnchor(0, 0);
        bg.setPosition(left, y);
        bg.setFill(kPanel);
        auto range = c.range;
        if (range.high - range.low < 1) range.high = range.low + 1;
        const double plotTop = y + 14, plotH = each - 18;
        auto yOf = [&](double v) {
            return plotTop + (1 - (v - range.low) / (range.high - range.low)) * plotH;
        };
        if (c.zones) {
            const auto& zones = w.zones;
            for (std::size_t z = 0; z < zones.size(); ++z) {
                const double top = std::max(plotTop, yOf(zones[z].high)),
                             bottom = std::min(plotTop + plotH, yOf(zones[z].low));
                if (bottom <= top) continue;
                auto& band = g.addRect(plotW, bottom - top);
                band.setName(c.name + "Zone" + engine::intText(static_cast<long long>(z) + 1));
                band.setAnchor(0, 0);
                band.setPosition(plotLeft, top);
                auto fill = kZones[z];
                fill.a = 0.22f;
                band.setFill(fill);
            }
        }
        auto& line = g.addPolyline(plotW, plotH);
        line.setName(c.name + "Line");
        line.setPosition(plotLeft, plotTop);
        line.setFill(c.color);
        line.setLineWidth(1.5);
        line.setArea(c.area);
        line.setPoints(engine::plotSeries(s.t, *c.values, times, range, plotW, plotH, 2));
        // Right of the axis' numbers, so a tall script's caption never meets them.
        label(g, c.name + "Caption", c.caption, plotLeft + 2, y + 7, engine::Align::Left, plotW - 4, kDim);
        label(g, c.name + "High", engine::numText(std::floor(range.high + 0.5)), plotLeft - 3, plotTop + 4,
              engine::Align::Right, 26, kDim);
        label(g, c.name + "Low", engine::numText(std::floor(range.low + 0.5)), plotLeft - 3,
              plotTop + plotH - 4, engine::Align::Right, 26, kDim);
        y += each + gap;
    }
    // The time axis: round minutes under the last chart; a label that would reach past the charts
    // (a tick at their very end) is left out rather than cut.
    constexpr double kTickRoom = 40;
    const auto ticks = engine::axisTicks({0, s.t.back() / 60}, 5);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double x = plotLeft + ticks[i] * 60 / s.t.back() * plotW;
        if (x + kTickRoom / 2 > right) continue;
        label(view, "timeTick" + engine::intText(static_cast<long long>(i)), clockText(ticks[i] * 60), x,
              kChartsBottom - axis / 2 + 4, engine::Align::Center, kTickRoom, kDim);
    }
}

void WorkoutPageScene::track(engine::Group& view, std::vector<engine::Vec2> points, double x, double y,
                             double width, double height) {
    auto& g = view.addGroup("track");
    g.setUnmirrored(true);  // a map: east stays on the right in a right-to-left language
    auto& panel = g.addRect(width, height);
    panel.setName("trackPanel");
    panel.setAnchor(0, 0);
    panel.setPosition(x, y);
    panel.setFill(kPanel);
    const engine::Vec2 first = points.front(), last = points.back();
    auto& line = g.addPolyline(width - 12, height - 12);
    line.setName("trackLine");
    line.setPosition(x + 6, y + 6);
    line.setFill({0.35f, 0.75f, 0.95f, 1});
    line.setLineWidth(2);
    line.setPoints(std::move(points));
    // Where the ride began and where it ended.
    const std::pair<const char*, engine::Color> ends[] = {{"trackStart", {0.3f, 0.7f, 0.45f, 1}},
                                                          {"trackEnd", {0.9f, 0.25f, 0.25f, 1}}};
    for (const auto& [name, color] : ends) {
        const engine::Vec2 at = name == ends[0].first ? first : last;
        auto& dot = g.addCircle(3);
        dot.setName(name);
        dot.setFill(color);
        dot.setPosition(x + 6 + at.x, y + 6 + at.y);
    }
}

}  // namespace

std::unique_ptr<engine::Scene> makeWorkoutPageScene(ScreenServices& app) {
    return std::make_unique<WorkoutPageScene>(
        Services{app.state, app.stage, app.db, app.strings, app.ui, app.exports, app.uploads});
}
