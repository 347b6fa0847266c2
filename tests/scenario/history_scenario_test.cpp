// The history screen as a user meets it: the range, the list and its formats, delete and upload.

#include <gtest/gtest.h>

#include "plugins/tools.h"
#include "scene/history.h"
#include "screen_rig.h"

namespace {

// Each value goes through round and then numText, so the expected text shows both the rounding and
// the dropped trailing zeros: 2.50 becomes "2.5" and 12.00 becomes "12".
TEST(HistoryFormats, RoundAndClock) {
    struct Case {
        double value;
        int places;
        const char* text;
    };
    // 0.004 at two places rounds to nothing and reads "0", without decimals or a sign. 1.005 at
    // one place rounds to 1.0 and reads "1".
    const Case cases[] = {{3.456, 2, "3.46"}, {2.50, 2, "2.5"}, {12.00, 2, "12"}, {10.126, 2, "10.13"},
                          {7.6677, 1, "7.7"}, {0.004, 2, "0"},  {1.005, 1, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(tools::numText(history::round(c.value, c.places)), c.text);
    }
    // 3725 s is 1 × 3600 + 2 × 60 + 5; each part is padded to two digits.
    EXPECT_EQ(history::hms(3725), "01:02:05");
    EXPECT_EQ(history::hms(59), "00:00:59");
    // 123 hours and 61 seconds: the 61 s carry into one minute and one second, and 123 is cut to
    // 23.
    EXPECT_EQ(history::hms(123 * 3600 + 61), "23:01:01") << "hours keep their last two digits";
}

TEST(HistoryFormats, SearchBoundsAreLocalDatesInEitherOrder) {
    engine::VirtualLoop loop;
    const std::int64_t noon = engine::epochFromCivil({2026, 3, 10, 12, 0, 0});
    // The offset is in seconds, so at this noon in UTC the local clock reads 20:00 on the same
    // date.
    const engine::LoopClock east(loop, noon, 8 * 3600);
    const std::int64_t weekAgo = noon - 604800;
    const auto forward = history::searchBounds(east, weekAgo, noon);
    // The second bound is the day after the later date, so the last day, 10 March, counts in full.
    // The first is the local date of the earlier moment, seven days back.
    EXPECT_EQ(forward, (std::pair<std::string, std::string>{"2026-03-03", "2026-03-11"}));
    EXPECT_EQ(history::searchBounds(east, noon, weekAgo), forward);
    // 20:00 UTC is already the next day eight hours east.
    EXPECT_EQ(history::localDate(east, noon + 8 * 3600), "2026-03-11");
    // The result is a UTC moment: midnight on 10 March, eight hours east, is 16:00 UTC on 9 March.
    EXPECT_EQ(history::localMidnight(east, 2026, 3, 10), engine::epochFromCivil({2026, 3, 9, 16, 0, 0}));
}

// A zone whose clocks change once: offset `before` until the change, `after` from it on.
struct ChangingZone final : engine::Clock {
    ChangingZone(std::int64_t change, std::int32_t before, std::int32_t after)
        : change(change), before(before), after(after) {}
    // "Now" is the change itself; the moments under test are passed in as arguments.
    std::int64_t epochSeconds() const override { return change; }
    // The comparison is strict, so the second of the change already has the new offset.
    std::int32_t utcOffsetSeconds(std::int64_t at) const override { return at < change ? before : after; }
    std::int64_t change;
    std::int32_t before, after;
};

// Days whose local length is not 86400 s: a range is made of local calendar days.
TEST(HistoryFormats, DaysOfDaylightSavingChanges) {
    // Havana, 2026-03-08: at 00:00 (05:00 UTC) the clocks go forward to 01:00; that day has no midnight.
    const ChangingZone havana(engine::epochFromCivil({2026, 3, 8, 5, 0, 0}), -5 * 3600, -4 * 3600);
    // Neither offset gives a real midnight here. With the new one, 00:00 would be 04:00 UTC, which
    // is still 23:00 on the 7th; the day begins at 05:00 UTC, when local clocks show 01:00.
    const std::int64_t picked = history::localMidnight(havana, 2026, 3, 8);
    EXPECT_EQ(history::localDate(havana, picked), "2026-03-08") << "picking the day sets that day";
    // Together with the line above this pins the result to the first minute of the day: one minute
    // earlier the old offset applies and the date is the 7th.
    EXPECT_EQ(history::localDate(havana, picked - 60), "2026-03-07") << "from its first minute";
    // The same moment as both ends is a range of one day, so the bounds are that day and the next.
    EXPECT_EQ(history::searchBounds(havana, picked, picked),
              (std::pair<std::string, std::string>{"2026-03-08", "2026-03-09"}));
    // New York, 2026-11-01: at 02:00 EDT the clocks go back to 01:00, a day of 25 hours.
    const ChangingZone newYork(engine::epochFromCivil({2026, 11, 1, 6, 0, 0}), -4 * 3600, -5 * 3600);
    // This midnight comes two hours before the change, so the summer offset applies: 00:00 at four
    // hours west is 04:00 UTC.
    const std::int64_t day = history::localMidnight(newYork, 2026, 11, 1);
    EXPECT_EQ(day, engine::epochFromCivil({2026, 11, 1, 4, 0, 0}));
    // Adding 86400 s to this midnight gives 04:00 UTC on the 2nd, which is 23:00 on the 1st in
    // winter time. An upper bound made that way would be the 1st again and the range would be
    // empty, so the next calendar day has to be used.
    EXPECT_EQ(history::searchBounds(newYork, day, day),
              (std::pair<std::string, std::string>{"2026-11-01", "2026-11-02"}))
        << "the range reaches the end of the day, past its 86400th second";
}

// Sees every change of the upload's count, also the last one, which the same step removes.
struct CounterWatch final : engine::RenderObserver {
    void nodeCreated(const engine::NodeState&, engine::NodeId) override {}
    void nodeChanged(engine::NodeId, engine::Prop, const engine::PropValue&, std::int64_t) override {}
    void nodeMoved(engine::NodeId, const engine::Motion&, std::int64_t) override {}
    void nodeRemoved(engine::NodeId) override {}
    void nodeReordered(engine::NodeId, std::size_t) override {}
    // A window may be created with its count already set, so creation is read like an update;
    // otherwise the first text could be missed.
    void widgetCreated(const engine::WidgetState& w) override { widgetUpdated(w); }
    void widgetUpdated(const engine::WidgetState& w) override {
        if (w.name != "WIN_LOCK") return;
        // The lock window must carry a "progress" string: at() throws if the property is absent
        // and std::get throws if it has another type.
        const auto& text = std::get<std::string>(w.props.at("progress"));
        // Empty texts and immediate repeats are dropped, so the list holds the changes of the
        // count and not the number of updates.
        if (!text.empty() && (texts.empty() || texts.back() != text)) texts.push_back(text);
    }
    void widgetDestroyed(const std::string&) override {}
    void sceneTransition(const engine::SceneTransition&) override {}
    std::vector<std::string> texts;
};

// Holds one treadmill rig per test, by default in UTC at ScreenRig::kNow; a derived fixture passes
// another offset and start time. Tests put rows straight into the database, open the screen, and
// then search, since opening alone lists nothing.
class HistoryScreen : public ::testing::Test {
  protected:
    explicit HistoryScreen(std::int32_t offset = 0, std::int64_t epoch = ScreenRig::kNow)
        : rig(sim::ConsoleConfig::treadmill(), {}, epoch, offset) {}

    // Inserts a finished workout without running one and returns its id, or 0 if the insert fails.
    // The saving time is not set here: it follows the rig's clock, so a test advances the rig
    // between calls to put rows on different days.
    std::int64_t store(const std::string& distance, const std::string& time, const std::string& speed,
                       std::int64_t userId = 1) {
        History h;
        h.programeName = "quick";
        h.distance = distance;
        h.time = time;
        h.calories = "120";
        h.speed = speed;
        h.step = "900";
        h.rpm = "0";
        h.watt = "0";
        h.heart = "96";
        h.detail = "03/10/2026,12:00:05,T,72,35,1200,05.5,01.2,000,S,M\r\n";
        h.currentUserId = std::to_string(userId);
        return rig.app.db.insertHistory(h).value_or(0);
    }
    void open() { rig.open("scene.history"); }
    void search() { rig.tap("searchImage"); }
    // The upload's count, on the lock window's panel.
    std::string progress() {
        // Read this only while the window is up; a count that is replaced or removed within one
        // step needs a CounterWatch.
        return std::get<std::string>(rig.widget<engine::LockWindow>("WIN_LOCK").state().props.at("progress"));
    }
    std::vector<std::int64_t> listed() {
        std::vector<std::int64_t> ids;
        // Rows count from 1 and row 1 is the header, so three workouts make a list of size 4 and
        // ids come from rows 2 to 4. A missing list and a list with only its header both give an
        // empty result.
        if (auto* list = rig.widgets().get<engine::List>("LST_HISTORY"))
            for (int i = 2; i <= static_cast<int>(list->size()); ++i) ids.push_back(list->row(i).desc.id);
        return ids;
    }
    // Chooses a date as a user does: open the calendar, turn to the month, press the day. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void pick(const char* button, const char* picker, int year, int month, int day) {
        ASSERT_TRUE(rig.click(button));
        auto& p = rig.widget<engine::DatePicker>(picker);
        ASSERT_TRUE(p.visible());
        // The step is a signed number of months from the page shown: from March 2026 to November
        // 2025 it is -12 + 11 - 3 = -4.
        ASSERT_TRUE(rig.widgets().page(picker, (year - p.pageYear()) * 12 + month - p.pageMonth()));
        ASSERT_TRUE(rig.widgets().pickDay(picker, day));
        EXPECT_FALSE(p.visible());
    }
    // Changes only the stored user, so tests call it before opening the screen. A current user
    // must exist, as the result is dereferenced unchecked.
    void linkAccount() {
        User u = *rig.app.db.getCurrentUser();
        u.ovyUserId = "10001";
        rig.app.db.saveUser(u);
    }

    ScreenRig rig;
};

TEST_F(HistoryScreen, RowsShowInTheUnitsOfTheSetting) {
    struct Case {
        int isMetric;
        const char* distance;
        const char* speed;
    };
    // Distances show two places and speeds one. With isMetric 2 the stored kilometres become
    // miles: 10.126 km is 6.292 miles, shown as "6.29", and 12.34 km/h is 7.668 mph, shown as
    // "7.7".
    const Case cases[] = {{1, "10.13", "12.3"}, {2, "6.29", "7.7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isMetric);
        // Each case gets its own rig, so the unit is set before the screen is first opened and no
        // row is left from the other case.
        ScreenRig r;
        r.app.state.setting.isMetric = c.isMetric;
        History h;
        h.programeName = "trea_3";
        h.distance = "10.126";
        h.time = "3725";
        h.speed = "12.34";
        h.calories = "321";
        h.currentUserId = "1";
        const std::int64_t id = *r.app.db.insertHistory(h);
        r.open("scene.history");
        EXPECT_FALSE(r.exists("LST_HISTORY")) << "nothing is listed before the first search";
        r.tap("searchImage");
        // A cell's node is named by its column, an underscore and the row's database id.
        const std::string s = "_" + std::to_string(id);
        EXPECT_EQ(r.text("distance" + s), c.distance);
        EXPECT_EQ(r.text("speed" + s), c.speed);
        EXPECT_EQ(r.text("time" + s), "01:02:05");
        EXPECT_EQ(r.text("calories" + s), "321");
        EXPECT_EQ(r.text("program" + s), "LONG INTERVAL");
        EXPECT_EQ(r.text("header_program"), "PROGRAMS");
        EXPECT_TRUE(r.exists("DEL_CHK" + s));
        EXPECT_TRUE(r.exists("UPLOAD_CHK" + s));
    }
}

TEST_F(HistoryScreen, RangeListsTheUsersRowsOfItsDaysInEitherOrder) {
    const std::int64_t old = store("1", "60", "1");  // 10 March
    rig.advance(3 * 86400 * 1000LL);
    const std::int64_t mine = store("2", "60", "2");  // 13 March
    store("3", "60", "3", 7);                         // someone else's
    open();
    // Before any choice the range runs from seven days ago to today, here 6 to 13 March, so it
    // covers both of this user's rows.
    EXPECT_EQ(rig.widget<engine::Button>("BTN_START").label(), "2026-03-06");
    EXPECT_EQ(rig.widget<engine::Button>("BTN_END").label(), "2026-03-13");
    search();
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{mine, old})) << "newest first, the other user's row not";

    pick("BTN_START", "CALENDAR_START", 2026, 3, 12);
    EXPECT_EQ(rig.widget<engine::Button>("BTN_START").label(), "2026-03-12");
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{mine, old})) << "choosing a date does not search";
    search();
    EXPECT_EQ(listed(), std::vector<std::int64_t>{mine});

    // The end before the start: the same days.
    pick("BTN_START", "CALENDAR_START", 2026, 3, 20);
    // The range is now 20 back to 12 March. Read as 12 to 20 it holds the row of the 13th and
    // still leaves out that of the 10th.
    pick("BTN_END", "CALENDAR_END", 2026, 3, 12);
    search();
    EXPECT_EQ(listed(), std::vector<std::int64_t>{mine});
}

class HistoryEastOfUtc : public HistoryScreen {
  protected:
    // 01:00 on 10 March, eight hours east of UTC: 17:00 on 9 March in UTC once start-up's second is over.
    HistoryEastOfUtc() : HistoryScreen(8 * 3600, engine::epochFromCivil({2026, 3, 9, 17, 0, 0}) - 1) {}
};

TEST_F(HistoryEastOfUtc, RowCarriesTheStoredUtcDay) {
    const std::int64_t id = store("1", "60", "1");
    // The row is stamped in UTC, while the dates on the buttons are local; the rest of the test
    // follows from that difference.
    ASSERT_EQ(rig.app.db.getHistory(id)->savetime, "2026-03-09 17:00:00");
    open();
    // The start stays at its default, 3 March, so the bounds are 3 and 10 March, and the stored
    // 17:00 on the 9th lies between them.
    pick("BTN_END", "CALENDAR_END", 2026, 3, 9);
    search();
    EXPECT_EQ(listed(), std::vector<std::int64_t>{id}) << "a range ending on the previous day lists it";
    pick("BTN_START", "CALENDAR_START", 2026, 3, 10);
    // The lower bound is now 10 March, later than the stored day, although the local clock already
    // showed the 10th when the row was saved.
    pick("BTN_END", "CALENDAR_END", 2026, 3, 12);
    search();
    EXPECT_EQ(listed(), std::vector<std::int64_t>{})
        << "a range starting on the local day of storing does not";
}

TEST_F(HistoryScreen, DeleteTickedRowsAfterTheQuestion) {
    const std::int64_t a = store("1", "60", "1");
    const std::int64_t b = store("2", "60", "2");
    const std::int64_t c = store("3", "60", "3");
    open();
    rig.tap("deleteImage");
    ASSERT_EQ(rig.windowTitle("DEL_ALERT"), "Are you sure to delete?");
    // Button 1 confirms and button 2 declines. Confirming with nothing ticked still runs the
    // search, which is how the list first appears here.
    ASSERT_TRUE(rig.widgets().pressButton("DEL_ALERT", 1));
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{c, b, a}))
        << "no list yet: nothing deleted, then the search";

    ASSERT_TRUE(rig.widgets().toggle("DEL_CHK_" + std::to_string(b)));
    rig.tap("deleteImage");
    ASSERT_TRUE(rig.widgets().pressButton("DEL_ALERT", 2));
    EXPECT_EQ(listed().size(), 3u) << "No keeps them";
    EXPECT_TRUE(rig.app.state.canTouch);
    // The row is not ticked again: its tick outlives the No, so a second question and a Yes delete
    // it.
    rig.tap("deleteImage");
    ASSERT_TRUE(rig.widgets().pressButton("DEL_ALERT", 1));
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{c, a}));
    EXPECT_FALSE(rig.app.db.getHistory(b));

    // The header's box ticks the boxes of all rows, as the next line checks on one of them.
    ASSERT_TRUE(rig.widgets().toggle("DEL_CHK_ALL"));
    EXPECT_TRUE(rig.widget<engine::Checkbox>("DEL_CHK_" + std::to_string(a)).checked());
    rig.tap("deleteImage");
    ASSERT_TRUE(rig.widgets().pressButton("DEL_ALERT", 1));
    EXPECT_EQ(rig.widget<engine::List>("LST_HISTORY").size(), 1u) << "only the header is left";
    EXPECT_FALSE(rig.app.db.getHistory(a));
}

TEST_F(HistoryScreen, UploadWithoutAnAccountDoesNothing) {
    store("1", "60", "1");
    open();
    EXPECT_TRUE(rig.find("uploadImage")->state().greyscale);
    search();
    // With every row ticked, the missing account is the only thing left to hold the upload back,
    // not an empty queue.
    ASSERT_TRUE(rig.widgets().toggle("UPLOAD_CHK_ALL"));
    rig.tap("uploadImage");
    EXPECT_FALSE(rig.exists("WIN_LOCK"));
    EXPECT_TRUE(rig.http.requests.empty());
}

TEST_F(HistoryScreen, UploadsTickedRowsOneByOneWithTheCounter) {
    linkAccount();
    const std::int64_t a = store("1", "60", "1");
    const std::int64_t b = store("2", "60", "2");
    const std::int64_t c = store("3", "60", "3");
    // Stored last, this row heads the list. It is unticked again below, so the queue is c, b, a.
    const std::int64_t skipped = store("4", "60", "4");
    open();
    EXPECT_FALSE(rig.find("uploadImage")->state().greyscale);
    search();
    CounterWatch watch;
    // The stage keeps a pointer to a local object, so the observer is taken off again before the
    // test ends.
    rig.app.stage.setObserver(&watch);
    ASSERT_TRUE(rig.widgets().toggle("UPLOAD_CHK_ALL"));
    ASSERT_TRUE(rig.widgets().toggle("UPLOAD_CHK_" + std::to_string(skipped)));
    rig.tap("uploadImage");
    ASSERT_TRUE(rig.exists("WIN_LOCK"));
    EXPECT_EQ(progress(), "0/3");

    // Newest first, one row at a time: the second row goes only after the first has finished. The
    // middle row's first step fails.
    ASSERT_EQ(rig.http.requests.size(), 1u);
    EXPECT_NE(rig.http.requests[0].url.find("server_upload.php?dest=10001"), std::string::npos);
    rig.http.complete(0, FakeHttp::reply("ok"));
    rig.advance(1);
    ASSERT_EQ(rig.http.requests.size(), 2u);
    rig.http.complete(1, FakeHttp::reply("ok"));
    rig.advance(1);
    EXPECT_EQ(progress(), "1/3");
    ASSERT_EQ(rig.http.requests.size(), 3u);
    // A failed row counts as finished too: the counter moves on to 2/3 and the queue continues
    // with the next row.
    rig.http.complete(2, FakeHttp::failure());
    rig.advance(1);
    ASSERT_EQ(rig.http.requests.size(), 4u);
    rig.http.complete(3, FakeHttp::reply("ok"));
    rig.advance(1);
    rig.http.complete(4, FakeHttp::reply("ok"));
    rig.advance(1);
    rig.app.stage.setObserver(nullptr);

    EXPECT_EQ(watch.texts, (std::vector<std::string>{"0/3", "1/3", "2/3", "3/3"}));
    EXPECT_FALSE(rig.exists("WIN_LOCK"));
    EXPECT_EQ(rig.http.requests.size(), 5u) << "the failed row is not retried";
    EXPECT_EQ(rig.app.db.getHistory(c)->isUploaded, 1);
    EXPECT_EQ(rig.app.db.getHistory(b)->isUploaded, 0);
    EXPECT_EQ(rig.app.db.getHistory(a)->isUploaded, 1);
    EXPECT_EQ(rig.app.db.getHistory(skipped)->isUploaded, 0);
    EXPECT_EQ(listed().size(), 4u) << "searched again";
    // Rows already uploaded lose their upload box after the new search; the failed and the
    // unticked row keep theirs and can be chosen again.
    const std::pair<std::int64_t, bool> boxes[] = {{a, false}, {b, true}, {c, false}, {skipped, true}};
    for (const auto& [id, box] : boxes) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rig.exists("UPLOAD_CHK_" + std::to_string(id)), box);
    }
}

TEST_F(HistoryScreen, AnEmptyQueueEndsAtOnce) {
    linkAccount();
    store("1", "60", "1");
    open();
    search();
    CounterWatch watch;
    rig.app.stage.setObserver(&watch);
    rig.tap("uploadImage");
    rig.app.stage.setObserver(nullptr);
    // The window opens and closes within the one tap, so only the observer can see its "0/0".
    EXPECT_EQ(watch.texts, std::vector<std::string>{"0/0"});
    EXPECT_FALSE(rig.exists("WIN_LOCK"));
    EXPECT_TRUE(rig.http.requests.empty());
}

}  // namespace
