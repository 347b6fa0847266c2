// The training platforms as a user meets them: set up and signed in to from the settings' panel,
// and the ticked history rows uploaded from the history screen, against both stand-ins.

#include <gtest/gtest.h>

#include "App.h"
#include "console/DemoBridge.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "engine/Windows.h"
#include "platforms/KeyPlatformServer.h"
#include "platforms/OAuthPlatformServer.h"
#include "platforms/StandInBrowser.h"
#include "standin/InProcessHttp.h"

namespace {

constexpr const char* kKeyBase = "http://127.0.0.1/stand-in/key-platform/";
constexpr const char* kOAuthBase = "http://127.0.0.1/stand-in/oauth-platform/";

class PlatformScreens : public ::testing::Test {
  protected:
    // The servers are registered before the app starts, so that no request can go out before there
    // is something to answer it.
    PlatformScreens() {
        http.add(kKeyBase, [this](const sim::StandInRequest& r) { return keyServer.handle(r); });
        http.add(kOAuthBase, [this](const sim::StandInRequest& r) { return oauthServer.handle(r); });
        app.start();
        loop.advance(1000);
        app.hooks.refreshBtnConnect = [] {};
    }
    // Runs while app is being initialised, so it may use only members declared above app. It
    // passes on the addresses of http and browser, which therefore have to outlive the app.
    AppEnv env() {
        AppEnv e{loop, clock, log, platform, bridge, "", {}, &http};
        e.config.keyPlatformBase = kKeyBase;
        e.config.oauthPlatformBase = kOAuthBase;
        e.signInBrowser = &browser;
        return e;
    }
    // Rows of different heart rates: their files differ, as two workouts' do.
    std::int64_t store(int heart = 72) {
        History h;
        h.programeName = "quick";
        h.distance = "1.234";
        h.time = "600";
        h.calories = "35";
        // The heart rate goes into the first line only. The lines run from 11:50 to 12:00, which
        // agrees with the 600 seconds above, and end at kNow.
        h.detail = "03/10/2026,11:50:00,T," + engine::intText(heart) +
                   ",1,20,07.4,00.0,000,,M\r\n"
                   "03/10/2026,12:00:00,T,75,35,1200,07.4,01.2,000,S,M\r\n";
        // The row is stored under the current user's id.
        h.currentUserId = engine::intText(app.db.getCurrentUser().value_or(User{}).id);
        return app.db.insertHistory(h).value_or(0);
    }
    void open(const char* scene) {
        app.ui.gotoScene(scene);
        loop.advance(1500);
    }
    engine::Widgets& widgets() { return app.stage.widgets(); }
    // False if either half fails, so ASSERT_TRUE(click(...)) also catches a button that is not
    // there.
    bool click(const std::string& name) { return widgets().press(name) && widgets().release(name); }
    // A missing node gives a readable placeholder, so the comparison fails with the name in its
    // message instead of crashing.
    std::string text(const std::string& name) {
        const engine::Node* n = app.stage.find(name);
        return n ? n->state().text : "<no " + name + ">";
    }
    std::string alertText() {
        const auto name = widgets().shownAlert();
        return name ? widgets().get<engine::Alert>(*name)->message() : "<no alert>";
    }
    // Presses button 1, which suits notices. On the platform choice button 1 is the key platform,
    // so calling this there would start an upload.
    void closeAlert() {
        if (const auto name = widgets().shownAlert()) widgets().pressButton(*name, 1);
        loop.advance(100);
    }
    // Ticks the rows and uploads them to platform button (1 key, 2 OAuth) of the choice.
    void uploadTicked(const std::vector<std::int64_t>& ids, int choice) {
        // Toggling flips the tick: a row that is already ticked must not be passed again, or it
        // would be unticked.
        for (const auto id : ids) ASSERT_TRUE(widgets().toggle("DEL_CHK_" + engine::intText(id)));
        ASSERT_TRUE(click("BTN_UPLOAD_PLATFORM"));
        loop.advance(100);
        const auto alert = widgets().shownAlert();
        ASSERT_TRUE(alert);
        // The order of the captions is what gives the choice numbers their meaning.
        EXPECT_EQ(widgets().get<engine::Alert>(*alert)->buttons(),
                  (std::vector<std::string>{"Key platform", "OAuth platform", "Cancel"}));
        widgets().pressButton(*alert, choice);
        // Virtual time, generous enough for the whole upload to finish and its result alert to
        // appear.
        loop.advance(20000);
    }
    // Has to run after the history screen opens and before rows are ticked, as the tests do.
    void search() {
        const engine::Node* n = app.stage.find("searchImage");
        ASSERT_NE(n, nullptr);
        const auto p = engine::visiblePoint(app.stage.root(), *n).value_or(engine::toContent(*n));
        app.stage.fingerTap(p.x, p.y);
        loop.advance(300);
    }

    static constexpr std::int64_t kNow = 1773144000;  // 10 March 2026, 12:00 UTC
    // Members are constructed in this order and destroyed in reverse. The clock, bridge and http
    // need the loop, the OAuth server needs the clock and the browser needs http. The app comes
    // last because it uses nearly all of them, and so it also goes first.
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, kNow, 0};
    engine::Log log;
    engine::RecordingPlatform platform;
    sim::DemoBridge bridge{loop, sim::ConsoleConfig::treadmill()};
    sim::InProcessHttp http{loop};
    sim::KeyPlatformServer keyServer;
    sim::OAuthPlatformServer oauthServer{clock};
    sim::StandInBrowser browser{http};
    App app{env()};
};

TEST_F(PlatformScreens, SettingsSetUpTheKeyAndSignInAndOut) {
    open("scene.setting");
    ASSERT_TRUE(click("btnPlatforms"));
    EXPECT_FALSE(widgets().find("TXT_NICKNAME")->visible()) << "the screen's widgets make way for the panel";
    EXPECT_EQ(text("keyPlatformStatus"), "Not set up");
    EXPECT_EQ(text("oauthPlatformStatus"), "Not signed in");

    // Saving with both fields empty stores nothing and asks for the missing values.
    ASSERT_TRUE(click("btnPlatformSave"));
    EXPECT_EQ(text("keyPlatformStatus"), "Enter the athlete ID and the API key");
    ASSERT_TRUE(widgets().type("TXT_PLATFORM_ATHLETE", sim::KeyPlatformServer::kDemoAthlete));
    ASSERT_TRUE(widgets().type("TXT_PLATFORM_KEY", sim::KeyPlatformServer::kDemoKey));
    ASSERT_TRUE(click("btnPlatformSave"));
    EXPECT_EQ(text("keyPlatformStatus"), "Set up");
    EXPECT_EQ(widgets().get<engine::TextField>("TXT_PLATFORM_KEY")->text(), "") << "a kept key is not shown";
    EXPECT_TRUE(app.uploads().isSetUp(upload::Platform::Key));

    ASSERT_TRUE(click("btnPlatformSignIn"));
    loop.advance(500);
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(text("oauthPlatformStatus"), "Signed in");
    EXPECT_EQ(widgets().get<engine::Button>("btnPlatformSignIn")->label(), "Sign out");
    // The same button signs out once signed in, and this takes effect without the loop running.
    ASSERT_TRUE(click("btnPlatformSignIn"));
    EXPECT_EQ(text("oauthPlatformStatus"), "Not signed in");
    EXPECT_FALSE(app.uploads().isSetUp(upload::Platform::OAuth));

    // Set before the click, because it applies to the sign-in that follows.
    oauthServer.denyNextSignIn();
    ASSERT_TRUE(click("btnPlatformSignIn"));
    loop.advance(500);
    EXPECT_EQ(text("oauthPlatformStatus"), "Signing in did not work");

    ASSERT_TRUE(click("btnPlatformForget"));
    EXPECT_EQ(text("keyPlatformStatus"), "Not set up");
    ASSERT_TRUE(click("btnPlatformsClose"));
    EXPECT_EQ(app.stage.find("platformsPanel"), nullptr);
    EXPECT_TRUE(widgets().find("TXT_NICKNAME")->visible());
    EXPECT_TRUE(app.state.canTouch);
}

TEST_F(PlatformScreens, HistoryUploadsTheTickedRowsOnceAndSaysHowEachWent) {
    // Heart rates 72 and 90 make the two files differ, so the second is not taken for a copy of
    // the first.
    const std::int64_t first = store(), second = store(90);
    ASSERT_TRUE(app.uploads().setKey(sim::KeyPlatformServer::kDemoAthlete, sim::KeyPlatformServer::kDemoKey));
    open("scene.history");
    search();

    // With nothing ticked the button gives a notice instead of the platform choice.
    ASSERT_TRUE(click("BTN_UPLOAD_PLATFORM"));
    loop.advance(100);
    EXPECT_EQ(alertText(), "Tick the workouts to upload first.");
    closeAlert();

    uploadTicked({first}, 1);
    EXPECT_EQ(alertText(), "Uploaded: 1");
    closeAlert();
    EXPECT_EQ(keyServer.activities().size(), 1u);

    uploadTicked({second}, 1);  // the first stays ticked
    // Both rows are ticked by now: the second is new, and the first is recognised as uploaded and
    // only counted.
    EXPECT_EQ(alertText(), "Uploaded: 1\nAlready there: 1");
    closeAlert();
    EXPECT_EQ(keyServer.activities().size(), 2u) << "each row once";

    // Clears both ticks, since uploadTicked will flip the first one on again.
    widgets().toggle("DEL_CHK_" + engine::intText(first));
    widgets().toggle("DEL_CHK_" + engine::intText(second));
    // Only the key was set up in this test, so the OAuth choice ends in a notice and its server
    // receives nothing.
    uploadTicked({first}, 2);
    EXPECT_EQ(alertText(), "Set up this platform in the settings first");
    closeAlert();
    EXPECT_TRUE(oauthServer.uploads().empty());
}

TEST_F(PlatformScreens, OAuthRefusalIsShownWithThePlatformsWords) {
    const std::int64_t id = store();
    // Stays empty until the callback runs, so a sign-in that never finishes fails the check below
    // too.
    std::optional<upload::OAuthPlatform::SignIn> signedIn;
    app.uploads().oauth().signIn(browser, [&](upload::OAuthPlatform::SignIn s) { signedIn = s; });
    loop.advance(500);
    ASSERT_EQ(signedIn, upload::OAuthPlatform::SignIn::SignedIn);
    // Applies to one upload, which lets the second attempt succeed.
    oauthServer.refuseNextUpload("the activity is too short");
    open("scene.history");
    search();
    uploadTicked({id}, 2);
    EXPECT_EQ(alertText(), "Refused by the platform: 1\nthe activity is too short");
    closeAlert();
    // Unticks the row so that the helper's toggle ticks it again; without this the retry would
    // find nothing ticked.
    widgets().toggle("DEL_CHK_" + engine::intText(id));
    uploadTicked({id}, 2);
    EXPECT_EQ(alertText(), "Uploaded: 1") << "a refused row can go again";
}

// A workout's page uploads that workout alone, ticked in history or not, through the same entry point.
TEST_F(PlatformScreens, AWorkoutsPageUploadsThatWorkout) {
    const std::int64_t shown = store(), other = store(90);
    ASSERT_TRUE(app.uploads().setKey(sim::KeyPlatformServer::kDemoAthlete, sim::KeyPlatformServer::kDemoKey));
    open("scene.history");
    search();
    // A tick on the other row that the page must ignore.
    ASSERT_TRUE(widgets().toggle("DEL_CHK_" + engine::intText(other)));
    // Set before the scene opens, since it tells the page which workout to show.
    app.state.workoutPageId = shown;
    open("scene.workoutPage");
    // Two rounds on the same page: the first uploads the workout, the second finds it already
    // there.
    for (const char* expected : {"Uploaded: 1", "Already there: 1"}) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(click("PAGE_UPLOAD_PLATFORM"));
        loop.advance(100);
        EXPECT_EQ(alertText(), "Upload this workout to which platform?");
        const auto alert = widgets().shownAlert();
        ASSERT_TRUE(alert);
        widgets().pressButton(*alert, 1);
        loop.advance(20000);
        EXPECT_EQ(alertText(), expected);
        closeAlert();
    }
    EXPECT_EQ(keyServer.activities().size(), 1u) << "the page's workout, once";
    EXPECT_TRUE(app.uploads().activityId(shown, upload::Platform::Key));
    EXPECT_FALSE(app.uploads().activityId(other, upload::Platform::Key)) << "history's ticks are not the page's";
}

}  // namespace

