// The history screen: a date range with its pickers, the search by user and range, and the list with
// its delete and upload boxes.

#include "scene/history.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/Lifetime.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "plugins/tools.h"
#include "scene/ScreenServices.h"
#include "scene/historyExport.h"
#include "scene/historyUpload.h"

namespace history {

// Rounds halves upward through floor, not away from zero: 3.25 to one place becomes 32.5 + 0.5 =
// 33 and so 3.3, while -3.25 gives -3.2.
double round(double value, int places) {
    const double scale = std::pow(10.0, places);
    return std::floor(value * scale + 0.5) / scale;
}

// Drops the fraction and takes a negative time as zero. 3725.9 splits into 1 hour, 2 minutes and 5
// seconds; the hours are not wrapped at 24, so a longer total keeps counting.
std::string hms(double seconds) {
    const double s = std::max(0.0, std::floor(seconds));
    const double hours = std::floor(s / 3600);
    const double minutes = std::floor((s - hours * 3600) / 60);
    return getTwoWord(hours) + ":" + getTwoWord(minutes) + ":" + getTwoWord(std::fmod(s, 60));
}

// Uses the offset in force at the given moment, not the present one, so a workout from the other
// side of a clock change keeps its own date. The first ten characters of the formatted text are
// the "YYYY-MM-DD" part.
std::string localDate(const engine::Clock& clock, std::int64_t epochSeconds) {
    const engine::CivilTime t = engine::civilFromEpoch(epochSeconds, clock.utcOffsetSeconds(epochSeconds));
    const std::string full = engine::formatDateTime(t);
    return full.substr(0, 10);
}

namespace {

// The calendar day after a "%Y-%m-%d" date: a local day may last 23 or 25 hours, a date never.
std::string nextDate(const std::string& date) {
    // Reads n digits from position at; a part that isn't a number counts as 1, which is still a
    // valid month or day.
    const auto part = [&](std::size_t at, std::size_t n) {
        return static_cast<int>(engine::parseInt(std::string_view(date).substr(at, n)).value_or(1));
    };
    // Noon of the date is taken without any local offset, so adding 86400 seconds lands on noon of
    // the next date, across month ends too: 2024-02-28 gives 2024-02-29.
    const std::int64_t noon = engine::epochFromCivil({part(0, 4), part(5, 2), part(8, 2), 12, 0, 0});
    return engine::formatDateTime(engine::civilFromEpoch(noon + 86400)).substr(0, 10);
}

}  // namespace

// The two moments may come in either order. The second bound is the day after the later date, so
// that text with a time of day on that last date still sorts before it: moments on 7 May and 1 May
// 2024 give "2024-05-01" and "2024-05-08".
std::pair<std::string, std::string> searchBounds(const engine::Clock& clock, std::int64_t a, std::int64_t b) {
    const std::int64_t lower = std::min(a, b), upper = std::max(a, b);
    return {localDate(clock, lower), nextDate(localDate(clock, upper))};
}

std::int64_t localMidnight(const engine::Clock& clock, int year, int month, int day) {
    // The wall-clock midnight is first read as if it were UTC; the local offset is taken off
    // afterwards.
    const std::int64_t utcMidnight = engine::epochFromCivil({year, month, day, 0, 0, 0});
    // The offset in force at that local midnight, found from the offset near it.
    const std::int64_t guess = utcMidnight - clock.utcOffsetSeconds(utcMidnight);
    // The offset is looked up twice because the first one may belong to the wrong side of a
    // change. Where clocks go from +10 to +11 at 02:00 that day, the first lookup gives 11 and a
    // guess of 13:00 UTC the day before; there +10 still holds, so the day starts at 14:00 UTC.
    std::int64_t start = utcMidnight - clock.utcOffsetSeconds(guess);
    // Where the clocks go forward at midnight the day begins later, at the change, and that moment
    // is still the day before: move on to the day's first minute.
    const std::string date = engine::formatDateTime({year, month, day}).substr(0, 10);
    // Dates in this form compare correctly as text. On an ordinary day the loop makes no step;
    // where midnight jumps to 01:00, start first falls on 23:00 of the day before and 60 steps
    // carry it to 01:00. The limit of one day's minutes keeps the loop finite.
    for (int minute = 0; minute < 24 * 60 && localDate(clock, start) < date; ++minute) start += 60;
    return start;
}

}  // namespace history

namespace {

// Widgets are created, looked up and destroyed by name, so callbacks hold no pointers to them and
// check the result of each lookup instead.
constexpr const char* kList = "LST_HISTORY";
constexpr const char* kStartButton = "BTN_START";
constexpr const char* kEndButton = "BTN_END";
constexpr const char* kStartPicker = "CALENDAR_START";
constexpr const char* kEndPicker = "CALENDAR_END";
constexpr const char* kDeleteAll = "DEL_CHK_ALL";
constexpr const char* kUploadAll = "UPLOAD_CHK_ALL";
constexpr const char* kLock = "WIN_LOCK";
constexpr const char* kCounter = "UPLOAD_COUNTER";
// Serves for speed as well as distance, since km/h to mph has the same factor.
constexpr double kKmToMiles = 0.621371192;
constexpr double kRowHeight = 30;
constexpr double kHeaderHeight = 38;
// The titles stand on three lines in turn, so that long titles of neighbouring columns pass
// each other.
constexpr int kTitleLines = 3;
// Indexed by column % kTitleLines: column 1 stands at 19, column 2 at 30, column 3 at 8, and then
// the pattern repeats.
constexpr double kTitleLineY[kTitleLines] = {8, 19, 30};
constexpr double kTextSize = 11;
constexpr double kHeaderSize = 10;
constexpr double kChartIcon = 22;  // the chart icon's room at the start of a row

// The columns' edges as shares of the list's width: the delete box, program, distance, time, calories,
// speed, steps, cadence, power, heart rate and the upload box.
constexpr double kEdges[] = {0, 0.065, 0.3, 0.385, 0.5, 0.57, 0.65, 0.73, 0.79, 0.85, 0.935, 1};
// The last column. The helpers below read the edge at column + 1, so no larger number may be
// passed to them.
constexpr int kUploadColumn = 10;

// The result is a share of the list's width, as are those of the three helpers below; callers
// multiply by the width in points. For column 2 it is (0.3 + 0.385) / 2 = 0.3425.
double centre(int column) {
    return (kEdges[column] + kEdges[column + 1]) / 2;
}
// A cell keeps to its column.
double cellRoom(int column) {
    return kEdges[column + 1] - kEdges[column] - 0.008;
}
// A title may reach halfway to the next title on its line, but not the boxes.
double titleLeft(int column) {
    // The neighbour on the same line is three columns away. Columns 1 to 3 have none on the left
    // and may reach back to the delete box's edge; column 4 starts at (0.1825 + 0.535) / 2 =
    // 0.35875.
    return column - kTitleLines < 1 ? kEdges[1] : (centre(column - kTitleLines) + centre(column)) / 2;
}
// Mirrors titleLeft: columns 7 to 9 have no further title on their line and stop at the upload
// boxes' edge, 0.935.
double titleRight(int column) {
    return column + kTitleLines >= kUploadColumn ? kEdges[kUploadColumn]
                                                 : (centre(column) + centre(column + kTitleLines)) / 2;
}

// The list is drawn light, so its rows are written dark.
constexpr engine::Color kInk{0.11f, 0.145f, 0.19f, 1};

// Holds references only, so everything named here must outlive the scene. makeHistoryScene fills
// it by position, so the order of the fields matters.
struct Services {
    AppState& state;
    engine::Stage& stage;
    engine::Loop& loop;
    const engine::Clock& clock;
    Database& db;
    const i18n::Strings& strings;
    UIBase& ui;
    Cloud& cloud;
    exporting::Exports& exports;
    upload::Uploads& uploads;
};

// create sets up the controls and a default range but no list; searchData builds the list from the
// database and is run again after a deletion or an upload, so that the rows and boxes match what
// is stored. The tick state lives only in the checkbox widgets, and the id and name vectors serve
// to find them.
class HistoryScene final : public engine::Scene {
  public:
    explicit HistoryScene(Services s) : s_(s) {}

    void create(engine::Group& view) override;
    void show(engine::ScenePhase phase) override;
    void hide(engine::ScenePhase phase) override;
    void destroy() override;

  private:
    // A key without a text is shown as the key itself.
    std::string str(std::string_view key) const { return s_.strings.str(key).value_or(std::string(key)); }
    engine::Widgets& widgets() { return s_.stage.widgets(); }

    void searchData();
    void deleteDatas();
    void uploadDatas();
    void loopUploadSingleRecord();

    void askDelete();
    engine::Image& addTouchImage(engine::Group& view, const char* path, const char* name, double x, double y,
                                 void (HistoryScene::*action)());
    void dateButton(const char* name, const char* picker, double x, std::int64_t moment);
    void datePicker(const char* name, double x, bool start);
    void removeList();
    void addRow(engine::List& list, const History& row);
    void setAll(const std::vector<std::string>& boxes, bool checked);
    bool ticked(const std::string& name) const;

    Services s_;
    engine::Lifetime visit_;  // the uploads' completions and the delete question may outlive it
    // Epoch seconds. The user may choose them in either order; searchBounds sorts them.
    std::int64_t start_ = 0, end_ = 0;
    // Multiplies kilometres and km/h for display. It is exactly 1 for metric, and searchData
    // relies on that to choose the unit names.
    double unitFactor_ = 1;
    // Empty when there is no user or the user has no account id, and then uploadDatas does
    // nothing.
    std::string accountId_;
    // Ids in the order of the rows; the second holds just those not uploaded yet. Both are
    // refilled by each search.
    std::vector<std::int64_t> listedIds_, uploadableIds_;
    std::vector<std::string> deleteBoxes_, uploadBoxes_;  // the listed rows' boxes, by name
    // Non-empty exactly while uploads are under way: it stops a second start and tells destroy
    // that the lock window and counter are still up.
    std::vector<std::int64_t> queue_;
    // Counts the passes of loopUploadSingleRecord; it is raised before a row is sent, so during a
    // pass it is that row's position counted from one.
    std::size_t finished_ = 0;
    std::unique_ptr<HistoryExport> export_;
    std::unique_ptr<HistoryUpload> upload_;
};

void HistoryScene::create(engine::Group& view) {
    // searchData and the guarded callbacks depend on this visit being live, so it begins before
    // any control exists.
    visit_.begin();
    const auto& st = s_.state;
    end_ = s_.clock.epochSeconds();
    // The range starts out as the last seven days, 7 * 86400 seconds.
    start_ = end_ - 604800;
    unitFactor_ = st.setting.isMetric == 1 ? 1 : kKmToMiles;
    const auto user = s_.db.getCurrentUser();
    accountId_ = user ? user->ovyUserId : "";
    listedIds_.clear();
    uploadableIds_.clear();
    deleteBoxes_.clear();
    uploadBoxes_.clear();

    s_.ui.createBackground(view);
    s_.ui.navbar(view, str("history"));
    const double y = 62;
    addTouchImage(view, "images/delete.png", "deleteImage", 24, y, &HistoryScene::askDelete);
    addTouchImage(view, "images/search.png", "searchImage", st.screenW - 66, y, &HistoryScene::searchData);
    auto& upload = addTouchImage(view, "images/upload.png", "uploadImage", st.screenW - 24, y,
                                 &HistoryScene::uploadDatas);
    // Grey is only the look: the icon still takes touches, and uploadDatas itself turns them away
    // without an account.
    upload.setGreyscale(accountId_.empty());

    const double cx = st.screenW / 2 - 24;
    dateButton(kStartButton, kStartPicker, cx - 84, start_);
    auto& tilde = view.addText({.text = "~", .size = 20});
    tilde.setName("rangeTilde");
    tilde.setPosition(cx, y);
    dateButton(kEndButton, kEndPicker, cx + 84, end_);
    datePicker(kStartPicker, cx - 84, true);
    datePicker(kEndPicker, cx + 84, false);

    // A row counts as ticked in either of its boxes.
    const auto tickedIds = [this] {
        // Evaluated when the export or upload panel asks, so it sees the boxes as they are then. A
        // row ticked in both boxes appears once, and an uploaded row, which has no upload box, can
        // still be chosen by its delete box.
        std::vector<std::int64_t> ids;
        for (const std::int64_t id : listedIds_) {
            const std::string suffix = "_" + engine::intText(id);
            if (ticked("DEL_CHK" + suffix) || ticked("UPLOAD_CHK" + suffix)) ids.push_back(id);
        }
        return ids;
    };
    export_ =
        std::make_unique<HistoryExport>(HistoryExport::Deps{widgets(), s_.exports, s_.strings, tickedIds});
    export_->build(st.screenW * 0.985, st.screenH - 14);
    upload_ = std::make_unique<HistoryUpload>(
        HistoryUpload::Deps{widgets(), s_.uploads, s_.strings, tickedIds, st.screenW, st.screenH});
    upload_->build(st.screenW * 0.985 - 2 * (96 + 8), st.screenH - 14);
}

void HistoryScene::show(engine::ScenePhase phase) {
    s_.ui.discardOthersWhenShown(phase);
}

void HistoryScene::hide(engine::ScenePhase phase) {
    s_.ui.discardOthersWhenHidden(phase);
}

void HistoryScene::destroy() {
    // Ended first, so that guarded completions arriving later don't touch the widgets removed
    // below.
    visit_.end();
    if (export_) export_->destroy();
    export_.reset();
    if (upload_) upload_->destroy();
    upload_.reset();
    removeList();
    for (const char* name : {kStartButton, kEndButton, kStartPicker, kEndPicker, "DEL_ALERT"})
        widgets().destroy(name);
    // With nothing queued, uploadDatas has already removed these two itself, so they remain only
    // if the screen goes in the middle of a run.
    if (!queue_.empty()) {
        widgets().destroy(kLock);
        widgets().destroy(kCounter);
        queue_.clear();
    }
}

engine::Image& HistoryScene::addTouchImage(engine::Group& view, const char* path, const char* name, double x,
                                           double y, void (HistoryScene::*action)()) {
    auto& image = view.addImage(path);
    image.setName(name);
    image.setPosition(x, y);
    image.setScale(0.8, 0.8);
    // The image takes the focus when the touch begins, and the action waits for the touch to
    // finish. The member pointer lets one helper serve the delete, search and upload icons.
    image.addTouch([this, &image, action](const engine::TouchEvent& e) {
        if (e.phase == engine::Phase::Began) {
            s_.stage.setFocus(&image, e.touchId);
        } else if (e.phase == engine::Phase::Ended || e.phase == engine::Phase::Cancelled) {
            (this->*action)();
        }
        return true;
    });
    return image;
}

void HistoryScene::dateButton(const char* name, const char* picker, double x, std::int64_t moment) {
    widgets().button({.name = name,
                      .label = history::localDate(s_.clock, moment),
                      .x = x,
                      .y = 62,
                      .width = 140,
                      .height = 30,
                      .icon = "icon/calendar.png",
                      .fontSize = 14,
                      .onRelease = [this, picker, start = name == std::string_view(kStartButton)] {
                          // Looked up on release because create makes both buttons before the
                          // pickers.
                          auto* p = widgets().get<engine::DatePicker>(picker);
                          if (!p) return;
                          const std::int64_t at = start ? start_ : end_;
                          const engine::CivilTime t =
                              engine::civilFromEpoch(at, s_.clock.utcOffsetSeconds(at));
                          // The picker is set to the stored date each time it opens, in local
                          // time, so it agrees with the button's label.
                          p->setDate(t.year, t.month, t.day);
                          p->setVisible(true);
                      }});
}

void HistoryScene::datePicker(const char* name, double x, bool start) {
    // name is captured as a bare pointer by the callback, so callers must pass a constant that
    // lasts as long as the picker.
    auto& p = widgets().datePicker({.name = name,
                                    .x = x,
                                    .y = 62 + 20 + 90,
                                    .width = 300,
                                    .height = 300,
                                    .visible = false,
                                    .onChoose = [this, name, start](int year, int month, int day) {
                                        // The choice is stored as the start of that local day, for
                                        // the end date too; searchBounds later widens the end to
                                        // take in the whole day. Choosing a date doesn't search,
                                        // so the list stays as it was until the search icon is
                                        // used.
                                        const std::int64_t at =
                                            history::localMidnight(s_.clock, year, month, day);
                                        (start ? start_ : end_) = at;
                                        const char* button = start ? kStartButton : kEndButton;
                                        if (auto* b = widgets().get<engine::Button>(button))
                                            b->setLabel(history::localDate(s_.clock, at));
                                        if (auto* self = widgets().find(name)) self->setVisible(false);
                                    }});
    // At this scale the 300 high picker stands 180 high; half of that is the 90 in its y above.
    p.setScale(0.6);
    p.setVisible(false);
}

// --- search -----------------------------------------------------------------------------------

void HistoryScene::removeList() {
    // Box names are built from row ids, so a new search would reuse them: the old boxes must go
    // before rows are added again. They are removed ahead of the list whose rows host them.
    for (const auto& name : deleteBoxes_) widgets().destroy(name);
    for (const auto& name : uploadBoxes_) widgets().destroy(name);
    widgets().destroy(kDeleteAll);
    widgets().destroy(kUploadAll);
    widgets().destroy(kList);
    deleteBoxes_.clear();
    uploadBoxes_.clear();
}

void HistoryScene::searchData() {
    // Reached from the search icon, after a deletion and at the end of an upload run.
    if (!visit_.live()) return;
    const auto& st = s_.state;
    const auto [from, to] = history::searchBounds(s_.clock, start_, end_);
    removeList();
    // Cleared together with the widgets, so that no id is left whose row is no longer shown.
    listedIds_.clear();
    uploadableIds_.clear();

    auto& list = widgets().list({.name = kList,
                                 .left = st.screenW * 0.015,
                                 .top = 86,
                                 .width = st.screenW * 0.97,
                                 .height = st.screenH * 0.65,
                                 .fontSize = kTextSize,
                                 .rowHeight = kRowHeight});
    // The titles are the list's first row, and rowContent counts from 1, so the workouts begin at
    // row 2.
    list.addRow({.header = true, .height = kHeaderHeight});
    auto& header = list.rowContent(1);
    const double w = list.width();
    const char* titles[] = {"program", "distance", "time", "calories", "speed",
                            "step",    "rpm",      "watt", "heart"};
    // The numbers' units, the system's own like the readouts' (time is hours:minutes:seconds).
    const bool miles = unitFactor_ != 1;
    const char* units[] = {
        nullptr, miles ? "mile" : "km", nullptr, "cal", miles ? "mph" : "km/h", nullptr, nullptr, "W", "bpm"};
    for (std::size_t i = 0; i < std::size(titles); ++i) {
        const int column = static_cast<int>(i) + 1;
        const std::string title = str(titles[i]) + (units[i] ? std::string(" (") + units[i] + ")" : "");
        // The last title ends at the upload boxes, the others stand over the middle of their column.
        const bool last = column == kUploadColumn - 1;
        const double left = titleLeft(column), right = titleRight(column);
        // A centred title grows equally to both sides, so its room is twice the shorter side. For
        // calories, column 4, the sides are 0.17625 and 0.1125, which gives 0.225 of the width.
        const double room = last ? right - left : 2 * std::min(centre(column) - left, right - centre(column));
        auto& t = header.addText({.text = title,
                                  .size = kHeaderSize,
                                  .bold = true,
                                  .align = last ? engine::Align::Right : engine::Align::Center,
                                  .room = (room - 0.008) * w});
        t.setName(std::string("header_") + titles[i]);
        t.setFill(kInk);
        // The last title is anchored at its right edge, so that a long one grows to the left, away
        // from the upload boxes.
        if (last) t.setAnchor(1, 0.5);
        t.setPosition((last ? right - 0.004 : centre(column)) * w, kTitleLineY[column % kTitleLines]);
    }
    // The boxes' names aren't known yet; the callback reads deleteBoxes_ when it is ticked, after
    // addRow has filled it.
    widgets().checkbox({.name = kDeleteAll,
                        .x = centre(0) * w,
                        .y = kHeaderHeight / 2,
                        .size = 20,
                        .host = &header,
                        .onChange = [this](bool checked) { setAll(deleteBoxes_, checked); }});
    // Reaches only rows not uploaded yet, as the others put no name into uploadBoxes_.
    widgets().checkbox({.name = kUploadAll,
                        .x = centre(kUploadColumn) * w,
                        .y = kHeaderHeight / 2,
                        .size = 20,
                        .host = &header,
                        .onChange = [this](bool checked) { setAll(uploadBoxes_, checked); }});

    // Without a current user the list is built all the same, with its titles and the empty
    // message.
    const auto user = s_.db.getCurrentUser();
    const auto rows = user ? s_.db.searchHistory(user->id, from, to) : std::vector<History>{};
    for (const History& row : rows) addRow(list, row);
    if (!rows.empty()) return;
    // Nothing stored between the two dates: the list says so under its titles.
    auto& none = header.addText({.text = str("historyEmpty"), .size = 14, .width = w * 0.8});
    none.setName("historyEmpty");
    none.setFill(kInk);
    // The text belongs to the header row but is placed a row's height below it, at y = 38 + 30 =
    // 68, and goes when the list is removed.
    none.setPosition(w / 2, kHeaderHeight + kRowHeight);
}

void HistoryScene::addRow(engine::List& list, const History& row) {
    listedIds_.push_back(row.id);
    list.addRow({.id = row.id});
    // The row just added is the last one, and with rows counted from 1 its number equals the size,
    // header included.
    auto& g = list.rowContent(static_cast<int>(list.size()));
    const double w = list.width();
    // The values are stored as text; one that can't be read as a number shows as zero.
    const auto number = [](const std::string& text) { return engine::parseNumber(text).value_or(0); };
    // The order must match names below and the titles in searchData, as the position alone decides
    // the column. A program name without a translation is shown as stored. In miles, a distance of
    // 10 is shown as 6.21.
    const std::string cells[] = {
        s_.strings.str(row.programeName).value_or(row.programeName),
        tools::numText(history::round(number(row.distance) * unitFactor_, 2)),
        history::hms(number(row.time)),
        row.calories,
        tools::numText(history::round(number(row.speed) * unitFactor_, 1)),
        row.step,
        row.rpm,
        row.watt,
        row.heart,
    };
    const char* names[] = {"program", "distance", "time", "calories", "speed",
                           "step",    "rpm",      "watt", "heart"};
    const std::string suffix = "_" + engine::intText(row.id);
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        const int column = static_cast<int>(i) + 1;
        // The program's name makes room for the chart icon before it.
        const double icon = column == 1 ? kChartIcon : 0;
        auto& t = g.addText({.text = cells[i], .size = kTextSize, .room = cellRoom(column) * w - icon});
        t.setName(names[i] + suffix);
        t.setFill(kInk);
        // Shifted by half the icon's room, which centres the name in what is left of its column.
        t.setPosition(centre(column) * w + icon / 2, kRowHeight / 2);
    }
    // The chart icon opens the workout's page; choosing the row itself still does nothing.
    auto& chart = g.addImage("images/chart.png");
    chart.setName("chart" + suffix);
    chart.setScale(0.5, 0.5);
    chart.setPosition(kEdges[1] * w + kChartIcon / 2, kRowHeight / 2);
    // The id is copied because row refers to a vector local to searchData, which is gone by the
    // time of a tap.
    chart.addTap([this, id = row.id](const engine::TapEvent&) {
        if (!s_.state.canTouch) return true;
        // Set before the change of scene, so that the id is in the shared state when the workout
        // page opens.
        s_.state.workoutPageId = id;
        s_.ui.gotoScene("scene.workoutPage");
        return true;
    });
    const std::string del = "DEL_CHK" + suffix;
    // It needs no callback: ticked reads the box when a deletion, export or upload asks.
    widgets().checkbox({.name = del, .x = centre(0) * w, .y = kRowHeight / 2, .size = 20, .host = &g});
    deleteBoxes_.push_back(del);
    // A row already uploaded gets no box, and ticked then answers false for it.
    if (row.isUploaded == 0) {
        uploadableIds_.push_back(row.id);
        const std::string up = "UPLOAD_CHK" + suffix;
        widgets().checkbox(
            {.name = up, .x = centre(kUploadColumn) * w, .y = kRowHeight / 2, .size = 20, .host = &g});
        uploadBoxes_.push_back(up);
    }
}

void HistoryScene::setAll(const std::vector<std::string>& boxes, bool checked) {
    for (const auto& name : boxes)
        if (auto* box = widgets().get<engine::Checkbox>(name)) box->setChecked(checked);
}

bool HistoryScene::ticked(const std::string& name) const {
    // Goes through the stage because widgets() isn't const. A box that doesn't exist counts as not
    // ticked.
    const auto* box = s_.stage.widgets().get<engine::Checkbox>(name);
    return box && box->checked();
}

// --- delete and upload ------------------------------------------------------------------------

void HistoryScene::askDelete() {
    // Controls gated by canTouch, such as the chart icons, stay still while the question is open;
    // either answer frees them again.
    s_.state.canTouch = false;
    widgets().window({.name = "DEL_ALERT",
                      .width = s_.state.screenW * 0.8,
                      .title = str("askDeleteTitle"),
                      .text = str("askDeleteHistory"),
                      .buttons = {str("yes"), str("no")},
                      .fadeInMs = 500,
                      .onButton = [this, remove = visit_.guard([this] { deleteDatas(); })](int index) {
                          // Buttons are numbered from 1 in the order given above, so 1 is yes. The
                          // deletion itself is guarded and runs only while this visit lasts.
                          s_.state.canTouch = true;
                          if (index == 1) remove();
                      }});
}

void HistoryScene::deleteDatas() {
    // Only the delete boxes count here, unlike in tickedIds. The new search comes after the loop,
    // since it empties listedIds_.
    for (const std::int64_t id : listedIds_)
        if (ticked("DEL_CHK_" + engine::intText(id))) s_.db.deleteHistory(id);
    searchData();
}

void HistoryScene::uploadDatas() {
    // A run in progress still needs queue_, so a second start is refused until it has been
    // cleared.
    if (accountId_.empty() || !queue_.empty()) return;
    const auto& st = s_.state;
    widgets().lockWindow({.name = kLock, .label = str("pleaseWait"), .fadeInMs = 500});
    widgets().label({.name = kCounter, .x = st.screenW / 2, .y = st.screenH * 0.7, .text = ""});
    // The ids are copied into the queue before the first send, so later changes to the boxes don't
    // alter the run.
    for (const std::int64_t id : uploadableIds_)
        if (ticked("UPLOAD_CHK_" + engine::intText(id))) queue_.push_back(id);
    finished_ = 0;
    // With nothing ticked, this first call finds the queue used up and takes the lock window and
    // counter down at once.
    loopUploadSingleRecord();
}

void HistoryScene::loopUploadSingleRecord() {
    // Shown before the count goes up, so it gives the rows already dealt with: for three rows 0/3,
    // 1/3, 2/3 and finally 3/3.
    if (auto* counter = widgets().get<engine::Label>(kCounter))
        counter->setText(engine::intText(static_cast<long long>(finished_)) + "/" +
                         engine::intText(static_cast<long long>(queue_.size())));
    ++finished_;
    // True on the pass after the last row: with three rows, when finished_ becomes 4.
    if (finished_ > queue_.size()) {
        queue_.clear();
        // The fresh search drops the upload boxes of the rows just marked; those that failed keep
        // theirs and can be ticked again.
        searchData();
        widgets().destroy(kLock);
        widgets().destroy(kCounter);
        return;
    }
    const std::int64_t id = queue_[finished_ - 1];
    const auto row = s_.db.getHistory(id);
    // Each completion starts the next row, so just one upload runs at a time. The guard ends the
    // chain when the screen goes.
    const auto next = visit_.guard([this] { loopUploadSingleRecord(); });
    if (!row) {
        // A row missing from the database is skipped. Going through the loop rather than calling
        // directly keeps a series of such rows from nesting calls.
        s_.loop.after(0, next);
        return;
    }
    // Captures the database, not the scene, because the completion may come after the scene has
    // gone. A failed row isn't marked or retried in this run; the chain just moves on.
    s_.cloud.uploadDetailLog(accountId_, row->detail, [&db = s_.db, id, next](bool success) {
        // A row that reached the service is marked even when the screen has gone meanwhile.
        if (success) db.markHistoryUploaded(id);
        next();
    });
}

}  // namespace

std::unique_ptr<engine::Scene> makeHistoryScene(ScreenServices& app) {
    // Values go in by position, in the order of the fields of Services.
    return std::make_unique<HistoryScene>(Services{app.state, app.stage, app.loop, app.clock, app.db,
                                                   app.strings, app.ui, app.cloud, app.exports, app.uploads});
}
