// The settings screen as a user meets it: profiles, measures in both unit systems, what reaches the
// console, the cloud login and logout.

#include <gtest/gtest.h>

#include <algorithm>

#include "scene/setting.h"
#include "screen_rig.h"

namespace {

using Frames = std::vector<std::string>;

// Calls the setters directly, with no screen or app. Each takes a measure in one unit system and
// fills the matching field of the other, so a row names the value put in and the twin field to
// read back.
TEST(SettingConversions, TwinMeasuresRoundHalfUpAndAreNotClamped) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. They also
        // hide that some setters take a conversion factor and others do not.
        void (*set)(User&, int);
        int value;
        // A pointer to member, so one loop can read a different field of User for each row.
        int User::*twin;
        int expected;
    };
    // The products show the rounding: 170 * 0.393700787 = 66.93 gives 67, 1 * 0.393700787 = 0.39
    // gives 0, and 50 / 2.20462262 = 22.68 gives 23, where cutting off the fraction would give 22.
    // 400 / 2.20462262 = 181.44 gives 181, one past the top of the kg control, so the setter
    // itself must not clamp.
    const Case cases[] = {
        {"170 cm", [](User& u, int v) { setting::setmhigh(u, v, 0.393700787); }, 170, &User::imhigh, 67},
        {"1 cm", [](User& u, int v) { setting::setmhigh(u, v, 0.393700787); }, 1, &User::imhigh, 0},
        {"300 cm", [](User& u, int v) { setting::setmhigh(u, v, 0.393700787); }, 300, &User::imhigh, 118},
        {"71 in", [](User& u, int v) { setting::setimhigh(u, v); }, 71, &User::mhigh, 180},
        {"0 in", [](User& u, int v) { setting::setimhigh(u, v); }, 0, &User::mhigh, 0},
        {"70 kg", [](User& u, int v) { setting::setmweight(u, v, 2.20462262); }, 70, &User::imweight, 154},
        {"400 lb beyond the kg control", [](User& u, int v) { setting::setimweight(u, v, 2.20462262); }, 400,
         &User::mweight, 181},
        {"50 lb", [](User& u, int v) { setting::setimweight(u, v, 2.20462262); }, 50, &User::mweight, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        User u;
        c.set(u, c.value);
        EXPECT_EQ(u.*c.twin, c.expected);
    }
}

// Each test gets a new fixture and so its own app, database and virtual clock. Tests that loop
// over cases needing a clean start build a further ScreenRig per case instead of using this one.
class Settings : public ::testing::Test {
  protected:
    void open() { rig.open("scene.setting"); }
    // Reads the database and not the screen, so it tells what has been stored so far. With no
    // current user it yields a default User, which makes the comparison fail instead of throwing.
    User current() { return rig.app.db.getCurrentUser().value_or(User{}); }
    // Stores a minimal one-minute workout and returns its row id, or 0 when the insert fails. The
    // owner is kept as text in the history, hence the conversion of the id.
    std::int64_t addHistoryFor(std::int64_t userId) {
        History h;
        h.programeName = "quick";
        h.time = "60";
        h.currentUserId = std::to_string(userId);
        return rig.app.db.insertHistory(h).value_or(0);
    }
    // Buttons count from 1. In the questions of this screen 1 confirms and 2 is No; an alert with
    // a single answer is closed with 1.
    bool pressWindow(const std::string& name, int button) { return rig.widgets().pressButton(name, button); }

    ScreenRig rig;
};

TEST_F(Settings, HeightAndWeightShownAndStoredInBothSystems) {
    open();
    EXPECT_EQ(rig.text("mhighValue"), "170");
    EXPECT_TRUE(rig.shown("metricGroup"));
    EXPECT_FALSE(rig.shown("imperialGroup"));

    // The control already stands at 170, so dragTo(170) alone would be a drag of (170 - 170) /
    // sensitivity = 0. Going by 171 makes the second drag a real move, and that fills in the
    // inches.
    ASSERT_TRUE(rig.dragTo("btnmhigh", 171));
    ASSERT_TRUE(rig.dragTo("btnmhigh", 170));
    // The label is feet and inches, not a decimal: 67 in is 5 * 12 + 7, shown as 5.7, and 71 in
    // further down is 5.11. The control beneath keeps the plain total of inches.
    EXPECT_EQ(rig.text("imhighValue"), "5.7") << "170 cm is 67 in";
    EXPECT_EQ(rig.widget<engine::DragValue>("btnimhigh").value(), 67);

    // Choice 2 is imperial, and the same 2 is what isMetric holds afterwards, so that field is a
    // choice number and must not be read as true or false.
    ASSERT_TRUE(rig.widgets().choose("btnunitChanger", 2));
    EXPECT_TRUE(rig.shown("imperialGroup"));
    ASSERT_TRUE(rig.dragTo("btnimhigh", 71));
    EXPECT_EQ(rig.text("imhighValue"), "5.11");
    EXPECT_EQ(rig.text("mhighValue"), "180");
    ASSERT_TRUE(rig.dragTo("btnimweight", 400));
    EXPECT_EQ(rig.text("mweightValue"), "181") << "not clamped to the kg control's 180";
    EXPECT_EQ(current().mweight, 181) << "a weight is stored at once";
    EXPECT_EQ(current().imweight, 400);
    EXPECT_EQ(current().mhigh, 180) << "the height went with the weight's save";
    // The setting lives both in the database and in the app's state. Both are checked, since
    // updating one alone would leave the app and its next start in different units.
    EXPECT_EQ(rig.app.db.getSetting()->isMetric, 2);
    EXPECT_EQ(rig.app.state.setting.isMetric, 2) << "the rest of the app switches at once";
}

// The counterpart of the weight test: sex and height wait in memory until the screen is left,
// whereas a weight is saved at once and takes the height with it.
TEST_F(Settings, SexOrHeightAloneSendNothingAndLeavingStoresThem) {
    rig.connect();
    open();
    // Entering while connected starts an exchange of its own. Five seconds outlasts even its
    // four-second limit, so none of its frames can land after the mark and be blamed on the edits.
    rig.advance(5000);
    const auto mark = rig.mark();
    ASSERT_TRUE(rig.widgets().choose("sexChanger", 2));
    ASSERT_TRUE(rig.dragTo("btnmhigh", 160));
    rig.advance(5000);
    EXPECT_EQ(rig.framesFrom(mark), Frames{}) << "nothing reaches the console";
    EXPECT_FALSE(rig.exists("WIN_LOCK"));
    EXPECT_EQ(current().sex, 1) << "not stored yet";

    rig.back();
    EXPECT_EQ(current().sex, 2);
    EXPECT_EQ(current().mhigh, 160);
    // Leaving stores the derived twin too: 160 * 0.393700787 = 62.99, so 63 in.
    EXPECT_EQ(current().imhigh, 63);
}

// Each of these edits starts an exchange with the console, and the lock window holds touch until
// it ends.
TEST_F(Settings, AgeWeightAndUnitsGoToTheConsoleBehindTheLock) {
    struct Case {
        const char* what;
        std::function<bool(ScreenRig&)> act;
        const char* frame;  // what the console gets
    };
    // The edited value travels in hexadecimal: an age of 40 appears as 28 in its frame and a
    // weight of 80 as 50.
    const Case cases[] = {
        {"age", [](ScreenRig& r) { return r.dragTo("btnAge", 40); }, "E628000001"},
        {"weight", [](ScreenRig& r) { return r.dragTo("btnmweight", 80); }, "E400500001"},
        {"imperial", [](ScreenRig& r) { return r.widgets().choose("btnunitChanger", 2); }, "E9FF000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig per case, so that an earlier edit, its frames or a lock still open cannot
        // reach the next one.
        ScreenRig r;
        r.connect();
        r.open("scene.setting");
        r.advance(5000);
        const auto mark = r.mark();
        ASSERT_TRUE(c.act(r));
        // Checked before virtual time moves: the lock must be up as soon as the edit returns, or a
        // second touch could get in ahead of the exchange.
        EXPECT_TRUE(r.exists("WIN_LOCK"));
        EXPECT_FALSE(r.app.state.canTouch);
        r.advance(1000);
        const Frames sent = r.framesFrom(mark);
        EXPECT_EQ(sent.front(), "E200000000") << testing::PrintToString(sent);
        // Only the opening frame has a fixed place here. The edited value may come anywhere in the
        // exchange, so the test searches for it.
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.frame), sent.end()) << testing::PrintToString(sent);
        EXPECT_FALSE(r.exists("WIN_LOCK")) << "the lock goes when the exchange ends";
        EXPECT_TRUE(r.app.state.canTouch);
        EXPECT_EQ(r.widget<engine::Button>("btnConnect").label(), "Treadmill");
    }
}

// Two ways out of the lock on entering: a console that answers ends it early, and a silent one is
// given up after four seconds.
TEST_F(Settings, EnteringWhileConnectedWaitsForTheExchangeOrFourSeconds) {
    {
        ScreenRig r;
        r.connect();
        // The same steps as ScreenRig::open but with 10 ms in place of its 1500, because a healthy
        // console would have finished and the lock would be gone by then.
        r.app.hooks.refreshBtnConnect = [] {};
        r.app.ui.gotoScene("scene.setting");
        r.advance(10);
        ASSERT_TRUE(r.exists("WIN_LOCK"));
        EXPECT_EQ(r.widget<engine::LockWindow>("WIN_LOCK").state().props.at("label"),
                  engine::WidgetValue(std::string("Please Wait...")));
        r.advance(1000);
        EXPECT_FALSE(r.exists("WIN_LOCK")) << "the exchange with a healthy console ends quickly";
    }
    {
        // A console that never answers the exchange's first frame.
        sim::ConsoleConfig mute = sim::ConsoleConfig::treadmill();
        // The handshake still succeeds, since only E2 frames go unanswered; the link is therefore
        // up when the screen opens and its exchange hangs on the first frame.
        mute.ignore = {"E2"};
        ScreenRig r(mute);
        r.connect();
        r.open("scene.setting");
        EXPECT_TRUE(r.exists("WIN_LOCK"));
        // open() has already spent 1500 ms, so this reaches 3900, just under the limit, and the
        // 200 below reaches 4100, just over it.
        r.advance(2400);
        EXPECT_TRUE(r.exists("WIN_LOCK")) << "3.9 s after entering";
        EXPECT_FALSE(r.app.state.canTouch);
        r.advance(200);
        EXPECT_FALSE(r.exists("WIN_LOCK"));
        EXPECT_TRUE(r.app.state.canTouch);
        // Three resends went unanswered: the app gave the link up and says so on the button.
        EXPECT_EQ(r.widget<engine::Button>("btnConnect").label(), "connect to device");
    }
}

TEST_F(Settings, NicknameWithQuotesRoundTrips) {
    const std::string nick = R"(Jo's "fast" run, 'quoted' "name", x40!!!)";
    // Keeps the literal at exactly 40 characters, so that editing the name cannot quietly change
    // the length being tested.
    ASSERT_EQ(nick.size(), 40u);
    open();
    ASSERT_TRUE(rig.type("TXT_NICKNAME", nick));
    rig.back();
    // Checked in the database and then on a freshly opened screen, so a quote lost while storing
    // can be told from one lost while showing.
    EXPECT_EQ(current().nickname, nick);
    open();
    EXPECT_EQ(rig.widget<engine::TextField>("TXT_NICKNAME").text(), nick);
}

TEST_F(Settings, DeletingTheOnlyProfileLeavesTheDefaultOne) {
    open();
    ASSERT_TRUE(rig.type("TXT_NICKNAME", "Sam"));
    ASSERT_TRUE(rig.dragTo("btnAge", 50));
    // Taken before the deletion, as current() names another profile afterwards. The edits above
    // make the old profile differ from the defaults, so leftovers would show.
    const std::int64_t old = current().id;
    addHistoryFor(old);
    // The delete, add and select icons are tapped as nodes at their visible point, while buttons
    // such as btnLogin are pressed through the widget by name.
    rig.tap("userDelete");
    ASSERT_EQ(rig.windowTitle("DEL_ALERT"), "Are you sure to delete?");
    EXPECT_EQ(rig.widget<engine::Window>("DEL_ALERT").text(),
              "Are you sure to delete this account and your workout history in this app?");
    ASSERT_TRUE(pressWindow("DEL_ALERT", 1));
    // The success alert is a second step: the profile is gone by now, but touch stays held until
    // this alert is closed too.
    EXPECT_EQ(rig.windowTitle("DEL_SUCCESS_ALERT"), "Success");
    EXPECT_FALSE(rig.app.state.canTouch);
    ASSERT_TRUE(pressWindow("DEL_SUCCESS_ALERT", 1));
    EXPECT_TRUE(rig.app.state.canTouch);

    const auto users = rig.app.db.users();
    ASSERT_EQ(users.size(), 1u);
    const User u = users.front();
    // A new row replaces the deleted one; the old id is not reused with reset values, so history
    // stored under it cannot attach to the new profile.
    EXPECT_NE(u.id, old);
    EXPECT_EQ(current().id, u.id);
    EXPECT_EQ(std::tie(u.nickname, u.age, u.sex, u.mhigh, u.mweight, u.imhigh, u.imweight),
              std::make_tuple(std::string("User"), 35, 1, 170, 70, 67, 154));
    // The two dates span every possible day, which makes this a search for all of the old
    // profile's workouts.
    EXPECT_TRUE(rig.app.db.searchHistory(old, "0000-01-01", "9999-12-31").empty());
    EXPECT_EQ(rig.widget<engine::TextField>("TXT_NICKNAME").text(), "User");
    EXPECT_EQ(rig.text("ageValue"), "35");
}

TEST_F(Settings, AnsweringNoKeepsTheProfile) {
    open();
    rig.tap("userDelete");
    ASSERT_TRUE(pressWindow("DEL_ALERT", 2));
    EXPECT_EQ(rig.app.db.users().size(), 1u);
    EXPECT_TRUE(rig.app.state.canTouch);
    EXPECT_FALSE(rig.exists("DEL_SUCCESS_ALERT"));
}

TEST_F(Settings, AddAndChooseProfiles) {
    open();
    ASSERT_TRUE(rig.type("TXT_NICKNAME", "First"));
    rig.tap("userAdd");
    ASSERT_EQ(rig.windowTitle("ADD_ALERT"), "Success");
    EXPECT_EQ(rig.widget<engine::Window>("ADD_ALERT").text(), "Create new User successfully.");
    ASSERT_TRUE(pressWindow("ADD_ALERT", 1));
    EXPECT_EQ(rig.widget<engine::TextField>("TXT_NICKNAME").text(), "User");
    // Adding makes the new profile current, so a nickname still being edited has to be saved first
    // or it would be lost. The older profile is last because the newest comes first.
    EXPECT_EQ(rig.app.db.users().back().nickname, "First") << "the edit was kept before adding";

    rig.tap("userSelect");
    auto& list = rig.widget<engine::List>("LIST_USER");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.row(1).desc.text, "User") << "newest first";
    EXPECT_EQ(list.row(2).desc.text, "First");
    EXPECT_FALSE(rig.app.state.canTouch);
    ASSERT_TRUE(rig.widgets().chooseRow("LIST_USER", 2));
    // Choosing a row does not have to close the list within the same call; the loop gets 10 ms to
    // do it.
    rig.advance(10);
    EXPECT_FALSE(rig.exists("LIST_USER"));
    EXPECT_TRUE(rig.app.state.canTouch);
    EXPECT_EQ(rig.widget<engine::TextField>("TXT_NICKNAME").text(), "First");
    EXPECT_EQ(current().nickname, "First");
}

TEST_F(Settings, LoginOutcomes) {
    struct Case {
        const char* what;
        // Handed out in order, one per request. A good login uses two, the answer to the name and
        // password and then the profile; a refusal or a dead service ends after the first.
        std::vector<engine::HttpReply> replies;
        // The three failures differ in what the user sees: a refusal raises an alert, an
        // unreachable service writes a message in the form, and an empty profile does neither. In
        // all three the form stays open.
        bool loggedIn, failAlert, formOpen;
        const char* message = "";  // under the form's buttons
    };
    const Case cases[] = {
        {"success",
         {FakeHttp::reply("OKAYOKAY10001"), FakeHttp::reply("1,Demo Runner,3,36,5,male,7,176,9,71")},
         true,
         false,
         false},
        {"rejected", {FakeHttp::reply("fail")}, false, true, true},
        {"no service",
         {FakeHttp::failure()},
         false,
         false,
         true,
         "The service cannot be reached. Check the network and try again."},
        {"empty profile", {FakeHttp::reply("OKAYOKAY10001"), FakeHttp::reply("")}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenRig r;
        r.open("scene.setting");
        EXPECT_FALSE(r.shown("loginForm"));
        ASSERT_TRUE(r.click("btnShowLoginForm"));
        EXPECT_TRUE(r.shown("loginForm"));
        // The nickname field is hidden while the form is up, and a successful login brings it
        // back.
        EXPECT_FALSE(r.widget<engine::TextField>("TXT_NICKNAME").visible());
        EXPECT_FALSE(r.app.state.canTouch);
        for (const auto& reply : c.replies) r.http.script(reply);
        ASSERT_TRUE(r.type("TXT_LOGIN_NAME", "demo"));
        ASSERT_TRUE(r.type("TXT_LOGIN_PASSWORD", "s3cret pw"));
        ASSERT_TRUE(r.click("btnLogin"));
        r.advance(100);

        EXPECT_EQ(r.app.state.islogined, c.loggedIn);
        EXPECT_EQ(r.exists("LOGIN_FAIL_ALERT"), c.failAlert);
        EXPECT_EQ(r.shown("loginForm"), c.formOpen);
        EXPECT_EQ(r.text("loginMessage"), c.message) << "what the form says after the try";
        // The password must not reach the log in any outcome, the failures included. Searching for
        // its first part also catches a copy cut at the space.
        for (const auto& line : r.log.lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        if (c.loggedIn) {
            EXPECT_EQ(r.widget<engine::Button>("btnShowLoginForm").label(), "Logout");
            EXPECT_EQ(r.widget<engine::TextField>("TXT_NICKNAME").text(), "Demo Runner");
            EXPECT_TRUE(r.widget<engine::TextField>("TXT_NICKNAME").visible());
            EXPECT_EQ(r.text("ageValue"), "36");
            // The service sends pounds and inches: 176 / 2.20462262 = 79.83 gives 80 kg, and 71 in
            // is 180.34 cm, giving 180.
            EXPECT_EQ(r.text("mweightValue"), "80");
            EXPECT_EQ(r.text("mhighValue"), "180");
            EXPECT_EQ(r.app.db.getCurrentUser()->ovyUserId, "10001");
            EXPECT_TRUE(r.app.state.canTouch);
        }
        if (c.failAlert) {
            EXPECT_EQ(r.windowTitle("LOGIN_FAIL_ALERT"), "Sorry");
            // The alert hides the form's text fields although the form's group still counts as
            // shown; closing it must bring them back for another try.
            EXPECT_FALSE(r.widget<engine::TextField>("TXT_LOGIN_NAME").visible());
            ASSERT_TRUE(r.widgets().pressButton("LOGIN_FAIL_ALERT", 1));
            EXPECT_TRUE(r.widget<engine::TextField>("TXT_LOGIN_PASSWORD").visible());
            EXPECT_TRUE(r.shown("loginForm"));
        }
        if (c.formOpen) {
            // No failed try may leave a linked profile behind, not even the one where the login
            // was accepted and only the profile came back empty.
            EXPECT_EQ(r.app.db.users().size(), 1u);
            ASSERT_TRUE(r.click("btnLoginCancel"));
            EXPECT_FALSE(r.shown("loginForm"));
            EXPECT_TRUE(r.app.state.canTouch);
            ASSERT_TRUE(r.click("btnShowLoginForm"));
            EXPECT_EQ(r.widget<engine::TextField>("TXT_LOGIN_PASSWORD").text(), "")
                << "every press empties the password field";
        }
    }
}

TEST_F(Settings, LogoutRemovesTheLinkedProfileAndItsHistory) {
    // Read before the linked profile is added, because adding it makes that one current.
    const std::int64_t local = current().id;
    rig.app.db.addNewUserFromOVY("Linked", 30, 2, 160, 55, 63, 121, "10001");
    const std::int64_t linked = current().id;
    // One workout for each profile: the linked one's must go with it, and this one proves that the
    // removal stops at the owner.
    const std::int64_t mine = addHistoryFor(local);
    addHistoryFor(linked);
    open();
    // No login was made in this run. The linked current profile alone is enough for the screen to
    // offer a logout.
    EXPECT_EQ(rig.widget<engine::Button>("btnShowLoginForm").label(), "Logout");
    // Counted before the first press, so that a request sent by the question or by either answer
    // would show up at the end.
    const std::size_t requests = rig.http.requests.size();
    // It asks first, in the delete question's words, and says what goes; "No" keeps everything.
    ASSERT_TRUE(rig.click("btnShowLoginForm"));
    ASSERT_EQ(rig.windowTitle("LOGOUT_ALERT"), "Are you sure to delete?");
    const std::string said = rig.widgets().get<engine::Window>("LOGOUT_ALERT")->text();
    // The count covers the linked profile only: two workouts are stored in all, and the text says
    // 1.
    EXPECT_EQ(said,
              "Are you sure to delete this account and your workout history in this app?\n"
              "The profile Linked and its 1 stored workouts will be removed from this app.");
    ASSERT_TRUE(pressWindow("LOGOUT_ALERT", 2));
    EXPECT_TRUE(rig.app.db.getUser(linked)) << "a tap on No removed the profile";
    EXPECT_EQ(rig.app.db.searchHistory(linked, "0000-01-01", "9999-12-31").size(), 1u);
    EXPECT_TRUE(rig.app.state.islogined);
    ASSERT_TRUE(rig.click("btnShowLoginForm"));
    ASSERT_TRUE(pressWindow("LOGOUT_ALERT", 1));
    EXPECT_EQ(rig.windowTitle("DEL_SUCCESS_ALERT"), "Success");
    EXPECT_FALSE(rig.app.db.getUser(linked));
    EXPECT_TRUE(rig.app.db.searchHistory(linked, "0000-01-01", "9999-12-31").empty());
    EXPECT_EQ(rig.app.db.searchHistory(local, "0000-01-01", "9999-12-31").size(), 1u);
    EXPECT_EQ(rig.app.db.getHistory(mine)->currentUserId, std::to_string(local));
    EXPECT_EQ(current().id, local) << "the newest remaining profile";
    EXPECT_FALSE(rig.app.state.islogined);
    EXPECT_EQ(rig.widget<engine::Button>("btnShowLoginForm").label(), "Login");
    EXPECT_EQ(rig.http.requests.size(), requests) << "nothing is sent to the service";
}

// A question still open when the screen goes (the hardware back key) goes with it, and touch comes
// back: the logout question stayed over the menu, holding touch until it was answered.
TEST_F(Settings, AQuestionOpenWhenTheScreenGoesGoesWithIt) {
    // With a linked profile current, the login button asks about logging out, so both questions
    // can be opened from the same screen.
    rig.app.db.addNewUserFromOVY("Linked", 30, 2, 160, 55, 63, 121, "10001");
    const struct {
        const char* question;
        const char* opener;
    } cases[] = {{"DEL_ALERT", "userDelete"}, {"LOGOUT_ALERT", "btnShowLoginForm"}};
    // Both passes share one rig on purpose: the second one also shows that the screen opens and
    // takes touch again after the first question was dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        open();
        if (std::string(c.opener) == "btnShowLoginForm")
            ASSERT_TRUE(rig.click(c.opener));
        else
            rig.tap(c.opener);
        ASSERT_TRUE(rig.exists(c.question));
        rig.back();
        EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
        EXPECT_FALSE(rig.exists(c.question));
        EXPECT_TRUE(rig.app.state.canTouch);
    }
    // Going back must not count as a yes: both the local and the linked profile are still there.
    EXPECT_EQ(rig.app.db.users().size(), 2u) << "leaving answers nothing";
}

TEST_F(Settings, ConsoleButtonDisconnectsOrOpensThePicker) {
    rig.connect();
    open();
    // Lets the exchange on entering finish, so that the disconnect is the only frame after the
    // mark.
    rig.advance(5000);
    ASSERT_EQ(rig.widget<engine::Button>("btnConnect").label(), "Treadmill");
    const auto mark = rig.mark();
    ASSERT_TRUE(rig.click("btnConnect"));
    EXPECT_TRUE(rig.app.state.isConnected) << "it asks first";
    ASSERT_TRUE(pressWindow("DISCONNECT_ALERT", 1));
    rig.advance(100);
    // Compared as a whole list: exactly one frame goes out, and nothing follows it once the link
    // is closed.
    EXPECT_EQ(rig.framesFrom(mark), Frames{"0500000000"});
    EXPECT_FALSE(rig.app.state.isConnected);
    EXPECT_EQ(rig.widget<engine::Button>("btnConnect").label(), "connect to device");
}

// The box exists on iOS only, and the second rig, with default platform details, is the control
// for that.
TEST(SettingsOnIos, BleBoxIsStoredAndHandedToThePicker) {
    engine::PlatformInfo ios;
    ios.model = "iPhone";
    ScreenRig rig(sim::ConsoleConfig::treadmill(), ios);
    rig.open("scene.setting");
    ASSERT_TRUE(rig.exists("BLE_CHK"));
    EXPECT_FALSE(rig.widget<engine::Checkbox>("BLE_CHK").checked());
    ASSERT_TRUE(rig.widgets().toggle("BLE_CHK"));
    // Stored by the toggle itself; the screen has not been left yet.
    EXPECT_EQ(rig.app.db.getSetting()->isBLE, 1);
    rig.back();
    EXPECT_FALSE(rig.exists("BLE_CHK")) << "removed with the screen";
    ScreenRig desktop;
    desktop.open("scene.setting");
    EXPECT_FALSE(desktop.exists("BLE_CHK"));
}

}  // namespace
