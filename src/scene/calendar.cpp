// The workout calendar screen: one fetch per entry, one row per planned workout of the window.

#include "scene/calendar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "plugins/cloud.h"
#include "plugins/profiles.h"
#include "plugins/tools.h"
#include "scene/ScreenServices.h"

namespace calendar {

// Two ids have two spellings: "Short Interval" and "Sprint Intervals" both give 1, and both
// "Moderate" names give 2. Blanks and hyphens count, so "Short Interval-2" is 15 while "Short
// Interval" is 1.
std::optional<int> searchIdByProgrameName(std::string_view name) {
    static const std::pair<std::string_view, int> table[] = {
        {"Long Slow Distance", 0},
        {"Short Interval", 1},
        {"Sprint Intervals", 1},
        {"Moderate Intensity/Moderate Duration", 2},
        {"Moderate Interval", 2},
        {"Long Intervals", 3},
        {"Negative Intervals - Short Duration", 4},
        {"Negative Intervals - Long Duration", 5},
        {"Fartlek/ Speed Play", 6},
        {"Uphill Climb", 7},
        {"Pyramid Climb", 8},
        {"Plateau Climb", 9},
        {"Ladder", 10},
        {"Uphill Interval", 11},
        {"Steady Pace", 12},
        {"Long Slow Distance- 2", 13},
        {"Cardio Run", 14},
        {"Short Interval-2", 15},
        {"Uphill Walk", 16},
    };
    for (const auto& [n, id] : table)
        if (n == name) return id;
    // Absence has to differ from 0, which is a real id ("Long Slow Distance"). plannedWorkouts
    // drops a line whose name ends up here.
    return std::nullopt;
}

// The key does three jobs in this screen: it names the row's icon file, looks up the row's text
// and becomes the name in programData.
std::string programKey(int number, std::string_view device) {
    return profiles::nameKey(device, number);
}

// Month and day carry no leading zero, so a reply line has to be written the same way to match.
// With now on 3 March 2024 the list runs from "3/1/2024," to "3/7/2024,". The closing comma makes
// a match cover the whole date field.
std::vector<std::string> dayPrefixes(const engine::Clock& clock, std::int64_t now) {
    std::vector<std::string> out;
    for (int i = 0; i < 7; ++i) {
        // 172800 is two days in seconds, so i = 2 is now itself. The UTC offset is asked for at
        // that instant, not at now, because a clock change can fall inside the window.
        const std::int64_t at = now - 172800 + i * 86400;
        const engine::CivilTime t = engine::civilFromEpoch(at, clock.utcOffsetSeconds(at));
        out.push_back(engine::intText(t.month) + "/" + engine::intText(t.day) + "/" +
                      engine::intText(t.year) + ",");
    }
    return out;
}

namespace {

// The result is a view into the caller's text, so it must not outlive it. Text of blanks and tabs
// alone gives an empty view, and past that check the second search is sure to find something.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Planned seconds from the minutes field: a plain number the console's duration field can hold; 0
// plans no duration (an untimed quick start, a preset program of its own length).
std::optional<int> plannedSeconds(std::string_view minutes) {
    const std::optional<double> value = engine::parsePlainDecimal(minutes);
    if (!value) return std::nullopt;
    // Rounds to the nearest second: 12.51 minutes is 750.6 seconds and becomes 751.
    const double seconds = std::floor(*value * 60 + 0.5);
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too. The
    // longest duration let through is 1092.25 minutes, exactly 65535 seconds; 1093 minutes would
    // be 65580 and is refused.
    if (!(seconds >= 0 && seconds <= 65535)) return std::nullopt;
    return static_cast<int>(seconds);
}

}  // namespace

std::string localDate(std::string_view date, std::string_view pattern) {
    const std::vector<std::string> parts = tools::split(date, "/");
    if (parts.size() != 3) return std::string(date);
    // The date is rebuilt only from three short whole numbers. An empty, long or non-numeric part
    // returns the text untouched, so the row still shows something.
    for (const std::string& p : parts)
        if (p.empty() || p.size() > 4 || !engine::parseInt(p)) return std::string(date);
    auto padded = [](const std::string& p) { return p.size() == 1 ? "0" + p : p; };
    // The date arrives as month/day/year, hence parts[1] for the day. The closing brace is part of
    // the match, so "{D}" cannot be taken for the start of "{DD}" and the order of the entries is
    // free.
    const std::pair<std::string_view, std::string> fields[] = {{"{DD}", padded(parts[1])},
                                                               {"{MM}", padded(parts[0])},
                                                               {"{D}", parts[1]},
                                                               {"{M}", parts[0]},
                                                               {"{Y}", parts[2]}};
    std::string out;
    // A single pass over the pattern, so inserted text is not searched again for fields.
    // "3/7/2024" with "{DD}.{MM}.{Y}" gives "07.03.2024"; characters that start no field are
    // copied as they stand.
    for (std::size_t i = 0; i < pattern.size();) {
        const auto field = std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) {
            return pattern.substr(i).starts_with(f.first);
        });
        if (field == std::end(fields)) {
            out += pattern[i++];
        } else {
            out += field->second;
            i += field->first.size();
        }
    }
    return out;
}

// A line passes four tests in turn: its day, its field count, its duration and its name. The caps
// come last, so leftOut counts just those workouts that would otherwise have had a row, not
// unreadable lines.
std::vector<PlannedWorkout> plannedWorkouts(std::string_view reply, const std::vector<std::string>& prefixes,
                                            std::size_t* leftOut) {
    std::vector<PlannedWorkout> out;
    std::vector<std::size_t> perDay(prefixes.size(), 0);
    std::size_t skipped = 0;
    // Line by line in place: a reply of megabytes is never copied into one string per line.
    for (std::size_t at = 0; at < reply.size();) {
        // The last line may lack a line break, in which case the search finds nothing and the
        // reply's size is the end. A "\r\n" pair yields an empty line between its two characters,
        // which is skipped below.
        const std::size_t end = std::min(reply.find_first_of("\r\n", at), reply.size());
        const std::string_view line = reply.substr(at, end - at);
        at = end + 1;
        for (std::size_t day = 0; day < prefixes.size(); ++day) {
            const std::string& prefix = prefixes[day];
            if (line.empty() || !tools::starts(line, prefix)) continue;
            const std::vector<std::string> f = cloud::fields(line);
            if (f.size() < 3) continue;
            // "Walk, 30": the blank after the comma is not part of the number.
            const std::string minutes(trimmed(f[2]));
            const std::optional<int> seconds = plannedSeconds(minutes);
            if (!seconds) continue;
            PlannedWorkout w{.program = std::nullopt, .date = f[0], .minutes = minutes, .runTime = *seconds};
            if (f[1] != "Walk") {
                w.program = searchIdByProgrameName(f[1]);
                if (!w.program) continue;
            }
            // A full day does not stop the scan: with 25 workouts on one day, 20 are kept, 5 are
            // counted as skipped and later days still fill up. Seven full days would make 140
            // rows, so the total cap of 100 can be reached first.
            if (perDay[day] >= kMaxRowsPerDay || out.size() >= kMaxRows) {
                ++skipped;
                continue;
            }
            ++perDay[day];
            out.push_back(std::move(w));
        }
    }
    if (leftOut) *leftOut = skipped;
    return out;
}

}  // namespace calendar

namespace {

constexpr const char* kArea = "calendarArea";
// Also sets the least distance between rows. On a screen 320 high a tenth is 32, so addRow uses 40
// + 2 = 42; at 480 high the tenth, 48, wins.
constexpr double kGoHeight = 40;

// References only, so the scene may be copied these freely, but whatever they refer to has to
// outlive it.
struct Services {
    AppState& state;
    engine::Stage& stage;
    engine::Loop& loop;
    const engine::Clock& clock;
    Database& db;
    const i18n::Strings& strings;
    UIBase& ui;
    Cloud& cloud;
    engine::Log& log;
};

// create asks the cloud for the plan, the reply comes back later through showReply, which adds one
// row per workout, and a tap on a row ends in start. The screen can be left before the reply
// arrives, so area_ is a shared cell that the reply handler also holds and tests first.
class CalendarScene final : public engine::Scene {
  public:
    explicit CalendarScene(Services s) : s_(s) {}
    // Covers a scene deleted without destroy() having run: a waiting reply handler then still
    // finds the cell empty and leaves the scene alone.
    ~CalendarScene() override { *area_ = nullptr; }

    void create(engine::Group& view) override;
    void show(engine::ScenePhase phase) override;
    void destroy() override;

  private:
    // A key without a translation is shown as itself, so a missing text leaves a visible name
    // instead of a blank.
    std::string str(std::string_view key) const { return s_.strings.str(key).value_or(std::string(key)); }
    void alert(std::string_view key) {
        s_.stage.widgets().alert({.title = str("cloudName"), .message = str(key), .buttons = {str("ok")}});
    }
    void showReply(std::string_view reply);
    void addRow(engine::Group& content, const calendar::PlannedWorkout& w, int index);
    void start(const calendar::PlannedWorkout& w, const std::string& key);

    Services s_;
    bool started_ = false;
    // The scrolling area while the screen exists; a reply that comes later finds none.
    std::shared_ptr<engine::ScrollArea*> area_ = std::make_shared<engine::ScrollArea*>(nullptr);
};

void CalendarScene::create(engine::Group& view) {
    *area_ = nullptr;
    // A fresh cell for this entry. The request of an earlier entry keeps the old, emptied one;
    // reusing it would let that late reply fill the new screen with a second set of rows.
    area_ = std::make_shared<engine::ScrollArea*>(nullptr);
    started_ = false;
    const auto& st = s_.state;
    s_.ui.createBackground(view);
    s_.ui.navbar(view, str("calendar"));
    const double top = s_.stage.imageSize("navbar.png").height * 1.6;
    *area_ = &s_.stage.widgets().scrollArea({.name = kArea,
                                             .left = 0,
                                             .top = top,
                                             .width = st.screenW,
                                             .height = st.screenH - top,
                                             .paddingTop = 10,
                                             .paddingBottom = 10,
                                             .horizontal = false});

    const auto user = s_.db.getCurrentUser();
    // Without a linked account there is nothing to ask for. The bar and the empty area stay on
    // screen behind the alert, and no request is sent.
    if (!user || user->ovyUserId.empty()) {
        alert("pleaselogin");
        return;
    }
    // The handler may run after the scene is gone, so it carries its own hold on the cell and
    // direct references to the widgets and strings. It uses `this` only once the cell is known to
    // be filled.
    s_.cloud.fetchWorkoutCalendar(user->ovyUserId,
                                  [this, area = area_, &widgets = s_.stage.widgets(),
                                   &strings = s_.strings](const std::optional<std::string>& reply) {
                                      // Without its area the screen is gone; the alert needs nothing of it.
                                      if (!reply || !*area) {
                                          widgets.alert({.title = strings.text("cloudName"),
                                                         .message = strings.text("networkerror"),
                                                         .buttons = {strings.text("ok")}});
                                          return;
                                      }
                                      showReply(*reply);
                                  });
}

void CalendarScene::show(engine::ScenePhase phase) {
    s_.ui.discardOthersWhenShown(phase);
}

// The cell is emptied before the widget goes, so that a later reply cannot reach a destroyed area.
void CalendarScene::destroy() {
    *area_ = nullptr;
    s_.stage.widgets().destroy(kArea);
}

// Needs a filled *area_, which the reply handler has checked. The seven days are worked out when
// the reply arrives, not when the screen was opened.
void CalendarScene::showReply(std::string_view reply) {
    const auto prefixes = calendar::dayPrefixes(s_.clock, s_.clock.epochSeconds());
    engine::Group& content = (*area_)->content();
    int index = 0;
    std::size_t leftOut = 0;
    for (const auto& w : calendar::plannedWorkouts(reply, prefixes, &leftOut)) addRow(content, w, index++);
    if (leftOut > 0)
        s_.log.write("calendar: " + engine::intText(static_cast<long long>(leftOut)) +
                     " planned workouts left out, beyond " +
                     engine::intText(static_cast<long long>(calendar::kMaxRowsPerDay)) + " a day or " +
                     engine::intText(static_cast<long long>(calendar::kMaxRows)) + " in all");
    if (index > 0) return;
    // Nothing planned: say so rather than show an empty screen.
    auto& none = content.addText({.text = str("calendarEmpty"), .size = 16, .width = s_.state.screenW * 0.8});
    none.setName("calendarEmpty");
    none.setPosition(s_.state.screenW / 2, 60);
}

void CalendarScene::addRow(engine::Group& content, const calendar::PlannedWorkout& w, int index) {
    const auto& st = s_.state;
    // A walk has no program number and goes by "quick", both for its text and for the name handed
    // to the next scene.
    const std::string key = w.program ? calendar::programKey(*w.program, st.device) : "quick";
    // Every part named with its row's number, so that scripts reach each row's go image.
    const std::string n = "_" + engine::intText(index + 1);
    auto& row = content.addGroup("calendarRow" + n);
    // A tenth of the screen apart, but never so close that the go images overlap.
    row.setPosition(0, index * std::max(st.screenH / 10, kGoHeight + 2));
    const double cy = 20;

    auto& icon = row.addImage(w.program ? "images/program/icons/" + key + ".png" : "menu/quick.png");
    icon.setName("rowIcon" + n);
    icon.setSize(w.program ? 40 : 30, 30);
    icon.setPosition(36, cy);

    // The name keeps clear of the date, whose longest form is about 180 points wide.
    auto& name = row.addText(
        {.text = str(key), .size = 16, .align = engine::Align::Left, .room = st.screenW - 76 - 180 - 66});
    name.setName("rowName" + n);
    // Anchored by its left edge at 66. On a screen 480 wide the room is 480 - 76 - 180 - 66 = 158,
    // so the name ends at 224, just where a date 180 wide, ending at 404, begins.
    name.setAnchor(0, 0.5);
    name.setPosition(66, cy);

    // Ends clear of the go image, leaving the rest of the row to the name.
    auto& when = row.addText(
        {.text = calendar::localDate(w.date, str("dateFormat")) + "  " + w.minutes + "  " + str("mins"),
         .size = 16,
         .align = engine::Align::Right});
    when.setName("rowDate" + n);
    when.setAnchor(1, 0.5);
    when.setPosition(st.screenW - 76, cy);

    auto& go = row.addImage("images/go.png");
    go.setName("rowGo" + n);
    go.setSize(50, kGoHeight);
    go.setPosition(st.screenW - 40, cy);
    // The workout and key are captured by value because the list they come from is a temporary of
    // showReply, gone long before a tap.
    go.addTap([this, w, key](const engine::TapEvent&) {
        start(w, key);
        return true;
    });
}

void CalendarScene::start(const calendar::PlannedWorkout& w, const std::string& key) {
    // One workout per entry: a second tap while the screen slides away would stack it twice.
    if (started_) return;
    started_ = true;
    auto& st = s_.state;
    // A walk gets id 0, which is also a real program's id. The scene chosen below tells the two
    // apart, not the id.
    st.programData = ProgramData{.name = key, .id = w.program.value_or(0)};
    // Name, id and duration are all stored before the scene change, so the next scene can read
    // them from the shared state as it is created.
    st.calendarRunTime = w.runTime;
    s_.ui.gotoScene(w.program ? "scene.normalProgram" : "scene.quick");
}

}  // namespace

std::unique_ptr<engine::Scene> makeCalendarScene(ScreenServices& app) {
    return std::make_unique<CalendarScene>(
        Services{app.state, app.stage, app.loop, app.clock, app.db, app.strings, app.ui, app.cloud, app.log});
}
