// The workout calendar: the window, the reading of the service's lines, the rows and their hand-over
// to the quick start and the preset programs.

#include <gtest/gtest.h>

#include <algorithm>

#include "scene/calendar.h"
#include "screen_rig.h"

namespace {

using calendar::PlannedWorkout;

// Noon UTC keeps the date on the 10th for offset 0, well away from either midnight, so the cases
// can count on a window of 3/8 to 3/14.
const std::int64_t kTenthOfMarch = engine::epochFromCivil({2026, 3, 10, 12, 0, 0});

// The loop and the clock live just for this call; the prefixes come back by value, so nothing in
// the result points into them. The offset is in seconds east of UTC, as the 7200 for two hours
// shows.
std::vector<std::string> windowOf(std::int64_t now, std::int32_t offset) {
    engine::VirtualLoop loop;
    const engine::LoopClock clock(loop, now, offset);
    return calendar::dayPrefixes(clock, now);
}

// Each prefix is a date without leading zeros plus the comma that ends the field in the service's
// lines. That comma is what keeps 3/10/2026 from matching a line that begins with 3/10/20260.
TEST(CalendarWindow, TwoDaysBackToFourAheadInLocalDates) {
    EXPECT_EQ(windowOf(kTenthOfMarch, 0),
              (std::vector<std::string>{"3/8/2026,", "3/9/2026,", "3/10/2026,", "3/11/2026,", "3/12/2026,",
                                        "3/13/2026,", "3/14/2026,"}));
    // 23:00 UTC on 9 March is already the 10th two hours east, and the window follows the local day.
    EXPECT_EQ(windowOf(engine::epochFromCivil({2026, 3, 9, 23, 0, 0}), 7200).front(), "3/8/2026,");
    // The window runs over the end of the month and the year: 30 December plus four days is 3
    // January 2027, so adding to the day number alone would not do.
    EXPECT_EQ(windowOf(engine::epochFromCivil({2026, 12, 30, 12, 0, 0}), 0).back(), "1/3/2027,");
}

// The first five cases rebuild the service's month/day/year by a language's pattern, where {DD}
// and {MM} pad to two digits and {D} and {M} do not. A date that is not exactly three numbers
// between slashes comes back unchanged, so the user still sees what the service sent.
TEST(CalendarDate, FollowsTheLanguagesOrderAndKeepsOtherShapes) {
    struct Case {
        const char* date;
        const char* pattern;
        const char* shown;
    };
    const Case cases[] = {
        {"3/9/2026", "{M}/{D}/{Y}", "3/9/2026"},      {"3/9/2026", "{DD}.{MM}.{Y}", "09.03.2026"},
        {"12/31/2026", "{D}/{M}/{Y}", "31/12/2026"},  {"3/9/2026", "{Y}. {M}. {D}.", "2026. 3. 9."},
        {"3/9/2026", "{Y}/{M}/{D}", "2026/3/9"},      {"2026-03-09", "{D}/{M}/{Y}", "2026-03-09"},
        {"3/x/2026", "{D}/{M}/{Y}", "3/x/2026"},      {"3//2026", "{D}/{M}/{Y}", "3//2026"},
        {"3/9/2026/1", "{D}/{M}/{Y}", "3/9/2026/1"},
    };
    for (const auto& c : cases) EXPECT_EQ(calendar::localDate(c.date, c.pattern), c.shown) << c.date << " " << c.pattern;
}

// The expected rows have no text in them, just the program and the seconds. An empty program
// stands for Walk, which becomes a quick start; a name that is not known gives no row at all.
TEST(CalendarReply, LinesOfTheWindowNamingKnownWorkouts) {
    const auto prefixes = windowOf(kTenthOfMarch, 0);
    struct Case {
        const char* what;
        const char* reply;
        std::vector<std::pair<std::optional<int>, int>> rows;  // program, planned seconds
    };
    // Minutes are turned into seconds, so 30 becomes 1800. The upper bound lies between two
    // neighbours: 1092 minutes are 65520 seconds and stay, 1093 would be 65580, past the 65535
    // that the four hex digits of a duration frame can hold, and that line is dropped rather than
    // cut down.
    const Case cases[] = {
        {"a walk today", "3/10/2026,Walk,30", {{std::nullopt, 1800}}},
        {"first and last day in, the days around out",
         "3/7/2026,Walk,10\n3/8/2026,Walk,20\n3/14/2026,Walk,40\n3/15/2026,Walk,50",
         {{std::nullopt, 1200}, {std::nullopt, 2400}}},
        {"both names of program 1",
         "3/9/2026,Sprint Intervals,25\r\n3/9/2026,Short Interval,15",
         {{1, 1500}, {1, 900}}},
        {"the blank after the hyphen counts",
         "3/11/2026,Long Slow Distance- 2,60\n3/11/2026,Long Slow Distance-2,60",
         {{13, 3600}}},
        {"names are exact",
         "3/11/2026,walk,30\n3/11/2026,cardio run,30\n3/11/2026,Cardio Run,30",
         {{14, 1800}}},
        {"reply order, not date order",
         "3/12/2026,Ladder,20\n3/8/2026,Uphill Walk,10",
         {{10, 1200}, {16, 600}}},
        {"empty lines and CR LF runs",
         "\r\n\r\n3/10/2026,Walk,5\r\n\r\n\n\r3/10/2026,Steady Pace,45\r\n",
         {{std::nullopt, 300}, {12, 2700}}},
        {"runs of commas are one", "3/10/2026,,Walk,,,30,extra", {{std::nullopt, 1800}}},
        {"a date must end at its comma", "3/10/20260,Walk,30\n13/10/2026,Walk,30\n03/10/2026,Walk,30", {}},
        {"missing or unreadable minutes", "3/10/2026,Walk\n3/10/2026,Walk,abc\n3/10/2026,Walk,-5\n3/10/2026,Walk, ", {}},
        {"blanks around the minutes", "3/10/2026,Walk, 30\n3/10/2026,Ladder,20 ", {{std::nullopt, 1800}, {10, 1200}}},
        {"0 minutes plan no duration", "3/10/2026,Walk,0\n3/10/2026,Ladder,0", {{std::nullopt, 0}, {10, 0}}},
        {"more than the console can count",
         "3/10/2026,Walk,1093\n3/10/2026,Walk,1092",
         {{std::nullopt, 65520}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the whole list at once checks order and number of rows too, so a dropped line
        // that slips through fails the case even when the right rows are also there.
        std::vector<std::pair<std::optional<int>, int>> got;
        for (const PlannedWorkout& w : calendar::plannedWorkouts(c.reply, prefixes))
            got.emplace_back(w.program, w.runTime);
        EXPECT_EQ(got, c.rows);
    }
}

// A reply of far more valid lines than any plan holds keeps the first of each day and of the whole,
// and counts the rest.
TEST(CalendarReply, RowsPerDayAndInAllAreBounded) {
    // These are the seven days of the window, so every line built below is valid and a missing row
    // can come from the bounds alone.
    const auto prefixes = windowOf(kTenthOfMarch, 0);
    // One line for each day per round, so the days are interleaved: with seven days, a bound on
    // the whole cuts all of them at about the same depth instead of losing the last days entirely.
    const auto linesFor = [](std::initializer_list<const char*> days, int each) {
        std::string reply;
        for (int i = 0; i < each; ++i)
            for (const char* day : days) reply += std::string(day) + ",Walk,30\r\n";
        return reply;
    };
    struct Case {
        const char* what;
        std::string reply;
        std::size_t rows, leftOut;
    };
    // With the 20 a day and 100 in all that the screen's log line names, seven full days are 140
    // lines: no day is over its own bound, yet 40 are left out by the bound on the whole.
    const Case cases[] = {
        {"a full day", linesFor({"3/10/2026"}, calendar::kMaxRowsPerDay), calendar::kMaxRowsPerDay, 0},
        {"one more than a day holds", linesFor({"3/10/2026"}, calendar::kMaxRowsPerDay + 1),
         calendar::kMaxRowsPerDay, 1},
        {"seven full days, more than the whole holds",
         linesFor({"3/8/2026", "3/9/2026", "3/10/2026", "3/11/2026", "3/12/2026", "3/13/2026", "3/14/2026"},
                  calendar::kMaxRowsPerDay),
         calendar::kMaxRows, 7 * calendar::kMaxRowsPerDay - calendar::kMaxRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value no case expects, so a call that never writes the count fails even
        // where the answer is 0.
        std::size_t leftOut = 99;
        EXPECT_EQ(calendar::plannedWorkouts(c.reply, prefixes, &leftOut).size(), c.rows);
        EXPECT_EQ(leftOut, c.leftOut);
    }
}

// The key's prefix depends on the device: trea_ for a treadmill, pro_ for the others, the unknown
// type included.
TEST(CalendarReply, ProgramKeysFollowTheConsole) {
    EXPECT_EQ(calendar::programKey(1, "DEV_Treadmill"), "trea_1");
    for (const char* device : {"DEV_Bike", "DEV_Elliptical", "DEV_Unknow"})
        EXPECT_EQ(calendar::programKey(1, device), "pro_1");
    // Id 0 is a real program, so callers must test whether the optional holds a value and not
    // whether the id is nonzero.
    EXPECT_EQ(calendar::searchIdByProgrameName("Long Slow Distance"), 0);
    EXPECT_EQ(calendar::searchIdByProgrameName("Uphill Walk"), 16);
    // Walk is no program, and the search answers it just like an unknown name. The reader of the
    // reply therefore has to tell Walk apart by itself, or a walk would be dropped with the
    // unknown names.
    EXPECT_EQ(calendar::searchIdByProgrameName("Walk"), std::nullopt);
    EXPECT_EQ(calendar::searchIdByProgrameName(""), std::nullopt);
}

// The helpers are static and take the rig as an argument because the tests build their own, some
// of them one per case with a different console or language.
class CalendarScreen : public ::testing::Test {
  protected:
    // Gives the current user an account id, without which the screen asks for a login and sends no
    // request. Call it before opening the calendar, since the request goes out on opening. The id
    // comes back in the request's address.
    static void link(ScreenRig& r) {
        User u = *r.app.db.getCurrentUser();
        u.ovyUserId = "10001";
        r.app.db.saveUser(u);
    }
    static std::string shownAlertText(ScreenRig& r) {
        const auto name = r.widgets().shownAlert();
        if (!name) return "";
        const auto& a = r.widget<engine::Alert>(*name);
        return a.title() + ": " + a.message();
    }
    // Rows are numbered from 1 without gaps, so the first number that finds no node ends the
    // count. A gap would hide the rows behind it.
    static int rows(ScreenRig& r) {
        int n = 0;
        while (r.find("calendarRow_" + std::to_string(n + 1))) ++n;
        return n;
    }
    // The text or picture of a row's part, rows counted from 1.
    static std::string rowText(ScreenRig& r, int row, const char* part) {
        // A missing part gives a marker text instead of an empty one, so a failed comparison says
        // which part was not there.
        const engine::Node* n = r.find(part + ("_" + std::to_string(row)));
        if (!n) return "<no " + std::string(part) + ">";
        // An image has no text to compare; its picture's path stands in for it.
        return n->kind() == engine::NodeKind::Image ? n->state().path : n->state().text;
    }
    static void tapGo(ScreenRig& r, int row) { r.tap("rowGo_" + std::to_string(row)); }
};

TEST_F(CalendarScreen, WithoutAnAccountAsksToLogIn) {
    ScreenRig r;
    r.open("scene.calendar");
    EXPECT_EQ(shownAlertText(r), "oVY: Please login oVY account");
    EXPECT_TRUE(r.http.requests.empty());
    EXPECT_EQ(rows(r), 0);
}

TEST_F(CalendarScreen, NetworkErrorOnFailureAndAfterLeaving) {
    {
        ScreenRig r;
        link(r);
        // The answer has to be scripted before the screen opens, because opening sends the
        // request.
        r.http.script(FakeHttp::failure());
        r.open("scene.calendar");
        // Stops here if nothing was sent, since the next line reads the first request.
        ASSERT_EQ(r.http.requests.size(), 1u);
        EXPECT_NE(r.http.requests[0].url.find("workout.asp?id=10001"), std::string::npos);
        EXPECT_EQ(shownAlertText(r), "oVY: Network error!");
        EXPECT_EQ(rows(r), 0);
    }
    {
        ScreenRig r;
        link(r);
        // No answer is scripted this time, so the request stays open until complete() answers it
        // by hand, after the user has left.
        r.open("scene.calendar");
        r.back();
        // Lets the change of scene finish; the assertion below makes sure the calendar's view is
        // really gone before the reply arrives.
        r.advance(1000);
        ASSERT_FALSE(r.app.composer.loaded("scene.calendar") && r.app.composer.view("scene.calendar"));
        // The reply itself is good and holds a valid row. The alert comes from having no screen
        // left to show it on.
        r.http.complete(0, FakeHttp::reply("3/10/2026,Walk,30"));
        r.advance(1);
        EXPECT_EQ(shownAlertText(r), "oVY: Network error!") << "the reply found the screen gone";
    }
}

TEST_F(CalendarScreen, RowsAndTheirHandOver) {
    struct Case {
        const char* console;
        int row;
        const char* scene;
        const char* name;
        int id;
        int runTime;
    };
    // The row decides the target and the console decides the key: row 3 names program 1 just as
    // row 2 does, but on the bike it is handed over as pro_1, and its 15 minutes as 900 seconds.
    const Case cases[] = {
        {"treadmill", 1, "scene.quick", "quick", 0, 1800},
        {"treadmill", 2, "scene.normalProgram", "trea_1", 1, 1500},
        {"bike", 3, "scene.normalProgram", "pro_1", 1, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.console) + " row " + std::to_string(c.row));
        ScreenRig r(*sim::ConsoleConfig::forDevice(c.console));
        // The handshake tells the app which device it has, and the program key depends on that, so
        // it comes before the calendar opens.
        r.connect();
        link(r);
        // Five lines give three rows: 3/1/2026 lies before the window and Yoga Flow is not a known
        // name.
        r.http.script(FakeHttp::reply(
            "3/10/2026,Walk,30\r\n3/9/2026,Sprint Intervals,25\r\n3/9/2026,Short Interval,15\r\n"
            "3/1/2026,Walk,30\r\n3/12/2026,Yoga Flow,20\r\n"));
        r.open("scene.calendar");
        ASSERT_EQ(rows(r), 3);
        // Worked out from the console and not taken from the case's name, because the first case
        // hands over "quick" while its second row still shows a program's icon.
        const std::string key = std::string(c.console) == "bike" ? "pro_1" : "trea_1";
        EXPECT_EQ(rowText(r, 1, "rowName"), "QUICK START");
        EXPECT_EQ(rowText(r, 1, "rowIcon"), "menu/quick.png");
        EXPECT_EQ(rowText(r, 1, "rowDate"), "3/10/2026  30  mins");
        // The service said Sprint Intervals; the row shows the app's own name for program 1, so
        // both service names for it look the same here.
        EXPECT_EQ(rowText(r, 2, "rowName"), "SHORT INTERVAL-1");
        EXPECT_EQ(rowText(r, 2, "rowIcon"), "images/program/icons/" + key + ".png");
        EXPECT_EQ(rowText(r, 3, "rowDate"), "3/9/2026  15  mins");

        tapGo(r, c.row);
        EXPECT_EQ(r.app.composer.currentKey(), c.scene);
        // The checks below read through the pointer-like value, so the test must stop if the tap
        // handed nothing over.
        ASSERT_TRUE(r.app.state.programData);
        EXPECT_EQ(r.app.state.programData->name, c.name);
        EXPECT_EQ(r.app.state.programData->id, c.id);
        EXPECT_EQ(r.app.state.calendarRunTime, c.runTime);
    }
}

// 4 MB of valid lines, all in the window: the screen shows the bounded rows and says in the log how
// many it left out.
TEST_F(CalendarScreen, AHugeReplyShowsTheBoundedRows) {
    ScreenRig r;
    link(r);
    std::string reply;
    const char* days[] = {"3/8/2026",  "3/9/2026",  "3/10/2026", "3/11/2026",
                          "3/12/2026", "3/13/2026", "3/14/2026"};
    std::size_t lines = 0;
    // A line is 18 or 19 bytes, so 4 MB make over 220,000 of them. The days take turns, so the
    // bound on the whole is reached when each day has 14 or 15 rows, before any day is full.
    for (; reply.size() < (4u << 20); ++lines) reply += std::string(days[lines % 7]) + ",Walk,30\r\n";
    r.http.script(FakeHttp::reply(reply));
    r.open("scene.calendar");
    EXPECT_EQ(rows(r), static_cast<int>(calendar::kMaxRows));
    // Every line is valid, so all those beyond the bound must be in the count; a count of fewer
    // would mean lines lost without a word.
    EXPECT_TRUE(r.log.contains("calendar: " + std::to_string(lines - calendar::kMaxRows) +
                               " planned workouts left out, beyond 20 a day or 100 in all"));
}

// The date and the minutes in the user's language; English keeps the service's own order.
TEST_F(CalendarScreen, RowsSpeakTheUsersLanguage) {
    // One and the same day in four orders: German pads to two digits, while 10/3 in the Arabic row
    // and 3/10 in the English one both mean 10 March.
    const std::pair<const char*, const char*> cases[] = {
        {"en_US", "3/10/2026  30  mins"},
        {"de_DE", "10.03.2026  30  Min."},
        {"ja_JP", "2026/3/10  30  分"},
        {"ar_SA", "10/3/2026  30  دقيقة"},
    };
    for (const auto& [locale, shown] : cases) {
        SCOPED_TRACE(locale);
        ScreenRig r(sim::ConsoleConfig::treadmill(), engine::PlatformInfo{.locale = locale});
        r.connect();
        link(r);
        r.http.script(FakeHttp::reply("3/10/2026,Walk,30\r\n"));
        r.open("scene.calendar");
        ASSERT_EQ(rows(r), 1);
        EXPECT_EQ(rowText(r, 1, "rowDate"), shown);
    }
}

TEST_F(CalendarScreen, ThePlannedDurationReachesTheConsole) {
    struct Case {
        const char* line;
        const char* scene;
        std::vector<const char*> frames;  // among what the start sends
    };
    // The planned seconds are in the second frame as hex: 30 minutes are 1800, which is 0708, and
    // 25 minutes are 1500, which is 05DC.
    const Case cases[] = {
        {"3/10/2026,Walk,30", "scene.quick", {"6100000001", "6207080001"}},
        {"3/9/2026,Sprint Intervals,25", "scene.normalProgram", {"6102000001", "6205DC0001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ScreenRig r;
        r.connect();
        link(r);
        r.http.script(FakeHttp::reply(c.line));
        r.open("scene.calendar");
        tapGo(r, 1);
        // Gives the scene change time to finish, so that the start button tapped below belongs to
        // the new scene.
        r.advance(1500);
        ASSERT_EQ(r.app.composer.currentKey(), c.scene);
        // Taken after connecting and opening, so the handshake's frames cannot be mistaken for
        // those of the start.
        const auto mark = r.mark();
        r.tap("startBtn");
        r.advance(2500);
        const auto sent = r.framesFrom(mark);
        // Looks just for presence: other frames may come between these, and their order is not
        // checked here.
        for (const char* frame : c.frames)
            EXPECT_NE(std::find(sent.begin(), sent.end(), frame), sent.end())
                << frame << " in " << testing::PrintToString(sent);
    }
}


// "Walk, 30" shows its 30 minutes and plans them; "Walk,0" starts a quick start without a duration.
TEST_F(CalendarScreen, BlanksAndNoDurationInTheMinutes) {
    ScreenRig r;
    r.connect();
    link(r);
    r.http.script(FakeHttp::reply("3/10/2026,Walk, 30\r\n3/10/2026,Walk,0\r\n"));
    r.open("scene.calendar");
    ASSERT_EQ(rows(r), 2);
    EXPECT_EQ(rowText(r, 1, "rowDate"), "3/10/2026  30  mins");
    EXPECT_EQ(rowText(r, 2, "rowDate"), "3/10/2026  0  mins");
    // The second row is the one with 0 minutes. It is still a row and still starts, unlike a line
    // whose minutes are missing or unreadable.
    tapGo(r, 2);
    EXPECT_EQ(r.app.composer.currentKey(), "scene.quick");
    EXPECT_EQ(r.app.state.calendarRunTime, 0) << "an untimed quick start";
}

}  // namespace
