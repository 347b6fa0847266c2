// Uploads of a stored workout to both training platforms, against their stand-ins in process: set-up
// missing, a wrong key, a refused workout, tokens expired and refreshed, an upload still processing
// and then ready, and nothing sent twice.

#include <gtest/gtest.h>

#include "engine/Loop.h"
#include "engine/SecretStore.h"
#include "platforms/KeyPlatformServer.h"
#include "platforms/OAuthPlatformServer.h"
#include "platforms/StandInBrowser.h"
#include "plugins/database.h"
#include "standin/InProcessHttp.h"
#include "upload/AppLinkBrowser.h"
#include "upload/Uploads.h"

namespace {

using upload::Platform;
using upload::Result;

constexpr const char* kKeyBase = "http://127.0.0.1/stand-in/key/";
constexpr const char* kOAuthBase = "http://127.0.0.1/stand-in/oauth/";

// The stand-ins behind it, except that the reply to the next request whose URL holds a given part
// is lost on its way back: the platform has what was sent, the app never hears of it.
class LosingHttp final : public engine::Http {
  public:
    // Keeps a reference, so the wrapped Http must outlive this object; the fixture declares http
    // before lossy for that reason.
    explicit LosingHttp(engine::Http& inner) : inner_(inner) {}
    // Arms one loss. A second call before a match replaces the first part, and an empty part
    // disarms it.
    void loseNext(std::string part) { part_ = std::move(part); }

    engine::HttpId get(const std::string& url, const engine::Headers& headers, engine::HttpDone done,
                       engine::Redirects redirects) override {
        return inner_.get(url, headers, lose(url, std::move(done)), redirects);
    }
    engine::HttpId post(const std::string& url, const engine::Headers& headers, const std::string& body,
                        engine::HttpDone done, engine::Redirects redirects) override {
        return inner_.post(url, headers, body, lose(url, std::move(done)), redirects);
    }
    engine::HttpId download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                            engine::HttpDone done) override {
        // Downloads pass straight through: an armed loss neither hits them nor is used up by them.
        return inner_.download(url, path, timeoutMs, std::move(done));
    }
    void cancel(engine::HttpId id) override { inner_.cancel(id); }

  private:
    // Decides when the request is made, not when its reply arrives, so the order of sending picks
    // the victim if several requests are under way.
    engine::HttpDone lose(const std::string& url, engine::HttpDone done) {
        // The empty check is needed because find("") matches at position 0, which would lose the
        // reply to every request.
        if (part_.empty() || url.find(part_) == std::string::npos) return done;
        // Cleared before the reply is due, so a retry to the same URL gets its answer.
        part_.clear();
        // The real reply is dropped unread. The caller still hears back at the moment it would
        // have come, but with a failure of status 0 and no body, so it can't tell whether the
        // platform took the request.
        return [done = std::move(done)](const engine::HttpReply&) {
            done({false, 0, {}, "connection reset"});
        };
    }
    engine::Http& inner_;
    std::string part_;
};

class UploadScenario : public ::testing::Test {
  protected:
    // The body runs after all members are built, uploads included, so the tests depend on the
    // bases being read from config when an upload or sign-in starts and not at construction.
    UploadScenario() {
        config.keyPlatformBase = kKeyBase;
        config.oauthPlatformBase = kOAuthBase;
        // The handlers capture this and look up the server member on each request, so a test can
        // change a server's behaviour at any point after the set-up.
        http.add(kKeyBase, [this](const sim::StandInRequest& r) { return keyServer.handle(r); });
        http.add(kOAuthBase, [this](const sim::StandInRequest& r) { return oauthServer.handle(r); });
        db.open("", clock);
        History h;
        h.programeName = "quick";
        h.distance = "1.234";
        h.time = "600";
        h.calories = "35";
        h.speed = "7.4";
        h.detail =
            "12/23/2026,04:53:20,T,72,1,20,07.4,00.0,000,,M\r\n"
            "12/23/2026,05:03:20,T,75,35,1200,07.4,01.2,000,S,M\r\n";
        h.currentUserId = "1";
        // A failed insert leaves row at 0, and uploads in the tests would then be asked for a row
        // that was never stored.
        row = db.insertHistory(h).value_or(0);
    }

    // Runs one upload to its outcome. An id of 0 stands for the fixture's row, and ms is virtual
    // time, so a long wait costs nothing. It must cover the whole upload, because the callback
    // writes into a local of this call.
    upload::Outcome run(Platform platform, std::int64_t id = 0, std::int64_t ms = 5000) {
        std::optional<upload::Outcome> got;
        uploads.upload(id ? id : row, platform, [&got](upload::Outcome o) { got = std::move(o); });
        loop.advance(ms);
        EXPECT_TRUE(got) << "no outcome";
        return got.value_or(upload::Outcome{Result::Failed, {}, "<none>"});
    }

    upload::OAuthPlatform::SignIn signIn() {
        std::optional<upload::OAuthPlatform::SignIn> got;
        uploads.oauth().signIn(browser, [&got](upload::OAuthPlatform::SignIn s) { got = s; });
        loop.advance(1000);
        EXPECT_TRUE(got);
        return got.value_or(upload::OAuthPlatform::SignIn::Failed);
    }

    // The order of these members matters: later ones take references to earlier ones, and
    // destruction runs in reverse, so uploads goes before the loop, the stores and the http it
    // uses.
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798001000, 3600};
    engine::Log log;
    engine::MemorySecretStore secrets;
    AppConfig config;
    Database db{log};
    sim::InProcessHttp http{loop};
    // Only uploads goes through lossy. The browser talks to http directly, so a loss armed by a
    // test can't fall on a page the browser opens.
    LosingHttp lossy{http};
    sim::KeyPlatformServer keyServer;
    // Shares the app's clock, so advancing the loop ages the tokens equally for the platform and
    // for the app.
    sim::OAuthPlatformServer oauthServer{clock};
    sim::StandInBrowser browser{http};
    upload::Uploads uploads{{lossy, loop, clock, log, secrets, db, config, {}}};
    std::int64_t row = 0;
};

// --- the key platform ---------------------------------------------------------------------------

TEST_F(UploadScenario, KeyMissingSendsNothing) {
    // The row exists and could be sent, so NotSetUp comes from the missing key alone.
    EXPECT_EQ(run(Platform::Key).result, Result::NotSetUp);
    EXPECT_TRUE(keyServer.activities().empty());
    EXPECT_FALSE(uploads.setKey("i42", "")) << "an empty key is no key";
    EXPECT_FALSE(uploads.setKey("i 42", "k")) << "a blank is pasted by mistake";
    // Neither rejected key was kept: a refused setKey leaves the platform as it was.
    EXPECT_FALSE(uploads.isSetUp(Platform::Key));
}

TEST_F(UploadScenario, WrongKeyOrAthleteIsUnauthorisedAndTheRowStaysToUpload) {
    // Each pair has one half right, so the key and the athlete are both shown to be checked: the
    // right athlete with a wrong key, then an unknown athlete with the right key.
    const std::pair<const char*, const char*> wrong[] = {
        {sim::KeyPlatformServer::kDemoAthlete, "not-the-key"}, {"i999", sim::KeyPlatformServer::kDemoKey}};
    for (const auto& [athlete, key] : wrong) {
        SCOPED_TRACE(athlete);
        ASSERT_TRUE(uploads.setKey(athlete, key));
        EXPECT_EQ(run(Platform::Key).result, Result::Unauthorised);
        // No activity id may stay on the row after a refusal, or the good key below would meet
        // AlreadyUploaded instead of sending.
        EXPECT_FALSE(uploads.activityId(row, Platform::Key));
    }
    ASSERT_TRUE(uploads.setKey(sim::KeyPlatformServer::kDemoAthlete, sim::KeyPlatformServer::kDemoKey));
    const auto ok = run(Platform::Key);
    EXPECT_EQ(ok.result, Result::Uploaded);
    // An assertion and not an expectation, because the next lines index the first activity.
    ASSERT_EQ(keyServer.activities().size(), 1u);
    EXPECT_EQ(ok.activityId, keyServer.activities()[0].id);
    EXPECT_EQ(uploads.activityId(row, Platform::Key), ok.activityId) << "kept on the row";
    EXPECT_EQ(keyServer.activities()[0].records, 2u) << "the row's FIT file, from its detail log";
}

TEST_F(UploadScenario, KeyPlatformNeverGetsARowTwice) {
    ASSERT_TRUE(uploads.setKey(sim::KeyPlatformServer::kDemoAthlete, sim::KeyPlatformServer::kDemoKey));
    // Twice at once: the second finds the first on its way.
    std::vector<Result> results;
    // Both calls are made before the loop moves, so the first upload can't have finished when the
    // second starts.
    for (int i = 0; i < 2; ++i)
        uploads.upload(row, Platform::Key, [&](upload::Outcome o) { results.push_back(o.result); });
    loop.advance(1000);
    // The order counts as well: the second call gets its Busy while the first is still waiting for
    // the platform's reply.
    EXPECT_EQ(results, (std::vector<Result>{Result::Busy, Result::Uploaded}));
    const auto again = run(Platform::Key);
    EXPECT_EQ(again.result, Result::AlreadyUploaded);
    // The id comes from the mark on the row, and the unchanged count below shows that the platform
    // received nothing new.
    EXPECT_EQ(again.activityId, keyServer.activities().at(0).id);
    EXPECT_EQ(keyServer.activities().size(), 1u);

    // A row the platform has although the app never heard back (the reply was lost): it names the
    // activity it has, and the row is marked without a second one.
    db.deleteUpload(row, "key");
    // The result is Uploaded and not AlreadyUploaded because the mark on the row is gone: the app
    // sends again and learns the existing id from the platform's answer.
    const auto lost = run(Platform::Key);
    EXPECT_EQ(lost.result, Result::Uploaded);
    EXPECT_EQ(lost.activityId, keyServer.activities().at(0).id);
    EXPECT_EQ(keyServer.activities().size(), 1u);
}

TEST_F(UploadScenario, KeyPlatformRefusalIsShownAndTheRowCanGoAgain) {
    ASSERT_TRUE(uploads.setKey(sim::KeyPlatformServer::kDemoAthlete, sim::KeyPlatformServer::kDemoKey));
    // Holds for one request only, which is why the second run below succeeds with nothing reset in
    // between.
    keyServer.refuseNext("too short");
    EXPECT_EQ(run(Platform::Key).result, Result::Refused);
    EXPECT_TRUE(keyServer.activities().empty());
    EXPECT_EQ(run(Platform::Key).result, Result::Uploaded);
}

TEST_F(UploadScenario, NoPlatformNoRow) {
    ASSERT_TRUE(uploads.setKey(sim::KeyPlatformServer::kDemoAthlete, sim::KeyPlatformServer::kDemoKey));
    // The key is set first, so that the missing row decides the result and not a missing set-up.
    EXPECT_EQ(run(Platform::Key, row + 100).result, Result::NoWorkout);
    http.add(kKeyBase, [](const sim::StandInRequest&) {
        return sim::StandInReply{502, "<html>gateway</html>"};
    });
    EXPECT_EQ(run(Platform::Key).result, Result::Failed);
    http.add(kKeyBase, [](const sim::StandInRequest&) { return sim::StandInReply{201, "<html>ok</html>"}; });
    EXPECT_EQ(run(Platform::Key).result, Result::Failed) << "a 2xx reply without an id is no upload";
    // Checked after both bad replies, so neither the 502 nor the 201 without an id left a mark.
    EXPECT_FALSE(uploads.activityId(row, Platform::Key));
}

TEST_F(UploadScenario, KeyIsNeverSentInTheClearElsewhere) {
    ASSERT_TRUE(uploads.setKey(sim::KeyPlatformServer::kDemoAthlete, sim::KeyPlatformServer::kDemoKey));
    config.keyPlatformBase = "http://platform.example/";
    EXPECT_EQ(run(Platform::Key).result, Result::Failed);
    EXPECT_TRUE(keyServer.activities().empty());
}

// --- the OAuth platform -------------------------------------------------------------------------

TEST_F(UploadScenario, NotSignedInSendsNothing) {
    EXPECT_EQ(run(Platform::OAuth).result, Result::NotSetUp);
    EXPECT_TRUE(oauthServer.uploads().empty());
}

TEST_F(UploadScenario, SignInWithPkceKeepsTokensInTheStoreOnly) {
    EXPECT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    EXPECT_TRUE(uploads.isSetUp(Platform::OAuth));
    // With PKCE the address opened in the browser carries only the S256 hash of a secret. The
    // secret itself, the verifier, goes out later with the code exchange, so a captured address is
    // not enough to redeem the code.
    EXPECT_NE(browser.lastUrl.find("code_challenge_method=S256"), std::string::npos);
    EXPECT_EQ(browser.lastUrl.find("code_verifier"), std::string::npos) << "the verifier stays in the app";
    EXPECT_FALSE(browser.listening()) << "the way back is used once";
    const auto kept = secrets.get(upload::OAuthPlatform::kTokensSecret);
    ASSERT_TRUE(kept);
    // Parsed so that the log can be searched for the two real token values and not for the stored
    // text as a whole.
    const auto tokens = upload::tokensFromText(*kept);
    ASSERT_TRUE(tokens);
    // An empty token would also fail here, since find("") returns 0 and not npos; the loop
    // therefore can't pass on tokens that came out blank.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(tokens->access), std::string::npos) << line;
        EXPECT_EQ(line.find(tokens->refresh), std::string::npos) << line;
    }
    uploads.oauth().signOut();
    EXPECT_FALSE(uploads.isSetUp(Platform::OAuth));
    // Signing out has to delete the stored secret as well as the state in memory, or the next
    // start of the app would be signed in again.
    EXPECT_FALSE(secrets.get(upload::OAuthPlatform::kTokensSecret));
}

TEST_F(UploadScenario, SignInRefusedOrForgedIsNoSignIn) {
    // The user says no at the platform. That ends as Denied, which the app keeps apart from
    // Failed, the outcome of the forged redirect below.
    oauthServer.denyNextSignIn();
    EXPECT_EQ(signIn(), upload::OAuthPlatform::SignIn::Denied);
    EXPECT_FALSE(uploads.isSetUp(Platform::OAuth));

    // A redirect whose state is not the one sent (someone else's request) is never exchanged.
    struct Forger final : engine::SignInBrowser {
        // Keeps the callback for open() to use, so signIn has to call listen before open; calling
        // the empty function would throw.
        std::optional<std::string> listen(std::function<void(std::string)> a) override {
            arrived = std::move(a);
            return std::string("http://127.0.0.1/stand-in/signed-in");
        }
        // Answers from inside open(), before signIn has returned, so this also covers a redirect
        // that comes back at once.
        void open(const std::string&) override { arrived("code=stolen&state=not-yours"); }
        void stop() override {}
        std::function<void(std::string)> arrived;
    } forger;
    std::optional<upload::OAuthPlatform::SignIn> got;
    uploads.oauth().signIn(forger, [&got](upload::OAuthPlatform::SignIn s) { got = s; });
    loop.advance(1000);
    // On the listener a foreign state ends the sign-in as Failed. The app-link test below differs:
    // there a foreign link is refused and the sign-in goes on waiting.
    EXPECT_EQ(got, upload::OAuthPlatform::SignIn::Failed);
    EXPECT_FALSE(uploads.isSetUp(Platform::OAuth));
}

// On a phone the platform sends the browser to the app's link, which the system hands the app: the
// link is taken only for the sign-in waiting for it, with its state.
TEST_F(UploadScenario, APhoneSignsInThroughItsAppLinkAndNothingElseIsTaken) {
    using Link = upload::OAuthPlatform::Link;
    auto& oauth = uploads.oauth();
    EXPECT_EQ(oauth.appLink("trelvo://oauth/callback?code=early&state=s"), Link::Refused) << "no sign-in";
    // Another path of the app's own scheme is NotOurs and not Refused, so a caller can tell a link
    // meant for something else from a sign-in link that was turned down.
    EXPECT_EQ(oauth.appLink("trelvo://settings?code=x&state=s"), Link::NotOurs);

    std::string opened;
    // Only records the address it is asked to open; the test then plays the user by fetching that
    // address itself.
    upload::AppLinkBrowser phone(config.oauthAppLink, [&opened](const std::string& url) { opened = url; });
    std::optional<upload::OAuthPlatform::SignIn> got;
    oauth.signIn(phone, [&got](upload::OAuthPlatform::SignIn s) { got = s; });
    // The app link must go out percent-encoded as the redirect address, because that is where the
    // platform sends the browser afterwards.
    EXPECT_NE(opened.find("redirect_uri=trelvo%3A%2F%2Foauth%2Fcallback"), std::string::npos) << opened;
    // The user at the platform's page: it answers with the app's link.
    std::string link;
    http.get(opened, {}, [&link](const engine::HttpReply& r) { link = r.body; });
    loop.advance(100);
    // rfind with position 0 is a prefix test: the platform has to answer with exactly the
    // configured link followed by the code. It is asserted because the code is cut out of this
    // link further down.
    ASSERT_EQ(link.rfind(config.oauthAppLink + "?code=", 0), 0u) << link;

    for (const char* other : {"trelvo://oauth/callback?code=stolen&state=not-yours",
                              "trelvo://oauth/callback?code=stolen&state=not-yours-either",
                              "trelvo://oauth/callback?code=stolen"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(oauth.appLink(other), Link::Refused);
        // Time passes after each foreign link, so a sign-in that ended late because of one would
        // show up in the check below.
        loop.advance(1000);
        EXPECT_FALSE(got) << "the sign-in goes on waiting for its own link";
    }
    EXPECT_EQ(oauth.appLink(link), Link::Taken);
    loop.advance(1000);
    EXPECT_EQ(got, upload::OAuthPlatform::SignIn::SignedIn);
    EXPECT_EQ(oauth.appLink(link), Link::Refused) << "a link is good once";
    // A real upload shows that the tokens obtained through the link work, beyond the sign-in
    // merely reporting success.
    EXPECT_EQ(run(Platform::OAuth).result, Result::Uploaded);

    // One line a kind of refusal (none, another state, malformed; none again after the sign-in
    // began), and never the code.
    const std::string code = link.substr(link.find("code=") + 5, link.find('&') - link.find("code=") - 5);
    int refusals = 0;
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(code), std::string::npos) << line;
        EXPECT_EQ(line.find("stolen"), std::string::npos) << line;
        EXPECT_EQ(line.find("early"), std::string::npos) << line;
        if (line.find("app link was refused") != std::string::npos) ++refusals;
    }
    // Five links were refused but four lines are due: the early one, "not-yours", the one without
    // a state, and the used link at the end. "not-yours-either" repeats a kind already logged, and
    // the settings link was NotOurs and never counted.
    EXPECT_EQ(refusals, 4);
}

TEST_F(UploadScenario, SignInNobodyFinishesTimesOut) {
    // A browser whose user never comes back: it offers an address to return to, drops the callback
    // and counts how often it is stopped.
    struct Silent final : engine::SignInBrowser {
        std::optional<std::string> listen(std::function<void(std::string)>) override {
            return "http://127.0.0.1:1/";
        }
        void open(const std::string&) override {}
        void stop() override { ++stopped; }
        int stopped = 0;
    } silent;
    std::optional<upload::OAuthPlatform::SignIn> got;
    uploads.oauth().signIn(silent, [&got](upload::OAuthPlatform::SignIn s) { got = s; });
    EXPECT_EQ(uploads.oauth().appLink("trelvo://oauth/callback?code=c&state=s"),
              upload::OAuthPlatform::Link::Refused)
        << "this sign-in waits on 127.0.0.1";
    // One millisecond short of the limit and then the last one, which pins the timeout to exactly
    // kSignInWaitMs after signIn. The loop must not be advanced between signIn and this line.
    loop.advance(upload::OAuthPlatform::kSignInWaitMs - 1);
    EXPECT_FALSE(got);
    loop.advance(1);
    EXPECT_EQ(got, upload::OAuthPlatform::SignIn::TimedOut);
    // At least once, so an extra stop() during clean-up is allowed.
    EXPECT_GE(silent.stopped, 1) << "the listener is closed";
}

TEST_F(UploadScenario, UploadPendingThenReady) {
    ASSERT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    // The platform answers the first three polls with "still processing". The run gets 20 seconds
    // of virtual time so that the polling can finish inside it.
    oauthServer.setProcessingPolls(3);
    const auto o = run(Platform::OAuth, 0, 20000);
    EXPECT_EQ(o.result, Result::Uploaded);
    const auto sent = oauthServer.uploads();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(o.activityId, sent[0].activityId);
    EXPECT_EQ(sent[0].trainer, "1");
    EXPECT_EQ(sent[0].sportType, "Run");
    // Built from the row's program name, "quick", set in the fixture.
    EXPECT_EQ(sent[0].name, "Trelvo quick");
    EXPECT_EQ(sent[0].records, 2u);
    EXPECT_EQ(uploads.activityId(row, Platform::OAuth), o.activityId);
    // The id found by polling was written to the row, so this run ends without another request to
    // upload, as the count below confirms.
    EXPECT_EQ(run(Platform::OAuth).result, Result::AlreadyUploaded);
    EXPECT_EQ(oauthServer.uploads().size(), 1u);
}

TEST_F(UploadScenario, StillProcessingIsAskedAfterLaterNeverSentAgain) {
    ASSERT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    // Five polls more than the app makes in one try: the first run has to give up, and the few
    // that remain fit well within the second.
    oauthServer.setProcessingPolls(upload::OAuthPlatform::kPolls + 5);
    // Two poll intervals beyond the app's limit, so the run ends because the app stopped asking
    // and not because the virtual time ran out.
    const std::int64_t enough = (upload::OAuthPlatform::kPolls + 2) * upload::OAuthPlatform::kPollMs;
    EXPECT_EQ(run(Platform::OAuth, 0, enough).result, Result::Processing);
    // An upload still processing has no activity yet, so activityId stays empty although the app
    // remembers which upload to ask after.
    EXPECT_FALSE(uploads.activityId(row, Platform::OAuth));
    const auto second = run(Platform::OAuth, 0, enough);
    EXPECT_EQ(second.result, Result::Uploaded);
    EXPECT_EQ(oauthServer.uploads().size(), 1u) << "the second try only asked after the first upload";
}

TEST_F(UploadScenario, UploadRefusedIsShownWithTheWordsAndCanGoAgain) {
    ASSERT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    oauthServer.refuseNextUpload("the activity is too short");
    const auto o = run(Platform::OAuth);
    EXPECT_EQ(o.result, Result::Refused);
    // The platform's words reach the caller unchanged, for the user to read.
    EXPECT_EQ(o.reason, "the activity is too short");
    EXPECT_FALSE(uploads.activityId(row, Platform::OAuth));
    EXPECT_EQ(run(Platform::OAuth).result, Result::Uploaded);
}

TEST_F(UploadScenario, ExpiredTokenIsRefreshedBeforeTheUpload) {
    // Must come before the sign-in, since the lifetime is given to the tokens as they are issued.
    oauthServer.setTokenLifetime(600);
    ASSERT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    const std::string before = *secrets.get(upload::OAuthPlatform::kTokensSecret);
    // One second past the 600-second lifetime. App and platform share the clock, so the app can
    // see the expiry itself and refresh before sending.
    loop.advance(601 * 1000);
    EXPECT_EQ(run(Platform::OAuth).result, Result::Uploaded);
    EXPECT_EQ(oauthServer.refreshes(), 1);
    EXPECT_NE(*secrets.get(upload::OAuthPlatform::kTokensSecret), before) << "the new tokens are kept";
}

TEST_F(UploadScenario, TokenRefusedBeforeItsTimeIsRefreshedOnceAndSentAgain) {
    ASSERT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    // By the app's clock the token is still good, so the app learns otherwise only from the
    // platform's refusal. It then has to refresh and repeat the upload within the same run.
    oauthServer.revokeAccessTokens();
    EXPECT_EQ(run(Platform::OAuth).result, Result::Uploaded);
    EXPECT_EQ(oauthServer.refreshes(), 1);
    // The attempt with the revoked token was turned away before it counted as an upload, so the
    // repeat is the only one.
    EXPECT_EQ(oauthServer.uploads().size(), 1u);
}

TEST_F(UploadScenario, RefreshRefusedSignsOutAndSendsNothing) {
    ASSERT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    // Unlike revokeAccessTokens, this also ends the refresh token, so the app has no way back
    // without the user.
    oauthServer.revokeAll();
    EXPECT_EQ(run(Platform::OAuth).result, Result::Unauthorised);
    EXPECT_FALSE(uploads.isSetUp(Platform::OAuth)) << "the user signs in again";
    EXPECT_TRUE(oauthServer.uploads().empty());
}

TEST_F(UploadScenario, ALostReplyIsNeverUploadedTwiceAndTheRowEndsWithTheActivity) {
    ASSERT_TRUE(uploads.setKey(sim::KeyPlatformServer::kDemoAthlete, sim::KeyPlatformServer::kDemoKey));
    ASSERT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    // The OAuth upload needs one poll before it is ready, so the retry has to go through asking
    // and not just read an id from the first reply.
    oauthServer.setProcessingPolls(1);
    // Each part is chosen to match the URL of the upload request itself, so the loss hits the
    // reply to the sending and not a sign-in or token request.
    const std::pair<Platform, const char*> cases[] = {{Platform::Key, "/activities"},
                                                      {Platform::OAuth, "api/uploads"}};
    for (const auto& [platform, sentTo] : cases) {
        SCOPED_TRACE(upload::platformName(platform));
        lossy.loseNext(sentTo);
        EXPECT_EQ(run(platform).result, Result::Failed) << "the app never heard back";
        // The platform has the workout by now but the app can't know it, so the row must stay
        // unmarked and free to be tried again.
        EXPECT_FALSE(uploads.activityId(row, platform));
        const auto again = run(platform, 0, 20000);
        EXPECT_EQ(again.result, Result::Uploaded) << again.reason;
        const std::string first = platform == Platform::Key ? keyServer.activities().at(0).id
                                                            : oauthServer.uploads().at(0).activityId;
        // Checked first, because the comparisons below would also hold if both ids were empty.
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(again.activityId, first);
        EXPECT_EQ(uploads.activityId(row, platform), first) << "the row is marked done";
        EXPECT_EQ(run(platform).result, Result::AlreadyUploaded);
    }
    EXPECT_EQ(keyServer.activities().size(), 1u);
    // The second copy reached the OAuth platform and was refused there as a duplicate: one activity.
    const auto sent = oauthServer.uploads();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].error, "duplicate of upload " + sent[0].id);
    EXPECT_TRUE(sent[1].activityId.empty());
}

// What a duplicate refusal names decides the row: an activity is taken as it is, an upload is asked
// after once, and two uploads that name each other end refused instead of asking forever.
TEST_F(UploadScenario, ADuplicateRefusalIsFollowedOnce) {
    ASSERT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    // Builds an upload's JSON status. The id goes in as a bare number and the error is not
    // escaped, so the texts must hold no quotes: ("5", "duplicate of upload 4") gives
    // {"id":5,"error":"duplicate of upload 4","activity_id":null}.
    const auto status = [](const char* id, const char* error) {
        return sim::StandInReply{
            200, std::string("{\"id\":") + id + ",\"error\":\"" + error + "\",\"activity_id\":null}",
            "application/json"};
    };
    // One duplicate refusal: sent answers the upload itself and upload4 answers a question about
    // upload 4.
    struct Case {
        const char* name;
        sim::StandInReply sent, upload4;
        Result result;
        const char* activity;
    };
    // In the first case upload 4 gives a 404, so 77 can only come from the error text. In the
    // second, asking after 4 yields activity 94. In the third, 4 points back to 5, and the result
    // must stay Refused.
    const Case cases[] = {
        {"activity", status("5", "trelvo-1.fit duplicate of activity 77"), {404, ""}, Result::Uploaded, "77"},
        {"upload",
         status("5", "duplicate of upload 4"),
         {200, R"({"id":4,"error":null,"activity_id":94})", "application/json"},
         Result::Uploaded,
         "94"},
        {"each other", status("5", "duplicate of upload 4"), status("4", "duplicate of upload 5"),
         Result::Refused, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the mark left by the case before, which would otherwise end this one as
        // AlreadyUploaded without a request.
        db.deleteUpload(row, "oauth");
        http.add(kOAuthBase + std::string("api/"), [&c](const sim::StandInRequest& r) {
            return r.method == "POST"         ? c.sent
                   : r.path() == "/uploads/4" ? c.upload4
                                              : sim::StandInReply{404, ""};
        });
        const auto o = run(Platform::OAuth, 0, 20000);
        EXPECT_EQ(o.result, c.result) << o.reason;
        // A missing id reads as "", which is how the refused case states that nothing was kept on
        // the row.
        EXPECT_EQ(uploads.activityId(row, Platform::OAuth).value_or(""), c.activity);
    }
}

TEST_F(UploadScenario, MalformedRepliesAreFailuresNotUploads) {
    ASSERT_EQ(signIn(), upload::OAuthPlatform::SignIn::SignedIn);
    // Three ways to look like success: an activity_id that is an object, a 200 that isn't JSON,
    // and a well-formed body with an id under status 500. The last shows that the status is judged
    // before the body.
    const sim::StandInReply replies[] = {
        {200, "{\"id\": 1, \"status\": \"ready\", \"activity_id\": {}}", "application/json"},
        {200, "<html>maintenance</html>"},
        {500, "{\"id\": 1, \"activity_id\": 5}", "application/json"},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.body);
        http.add(kOAuthBase + std::string("api/"), [reply](const sim::StandInRequest&) { return reply; });
        // No mark is deleted between rounds, so a reply wrongly taken as an upload would also show
        // as AlreadyUploaded in the next one.
        EXPECT_EQ(run(Platform::OAuth).result, Result::Failed);
        EXPECT_FALSE(uploads.activityId(row, Platform::OAuth));
    }
}

}  // namespace
