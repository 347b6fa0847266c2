/*
 * Drives the cloud client against a fake HTTP service on virtual time, and checks the requests it
 * sends, the outcomes it reports and what it leaves in the database. Login and upload each take
 * two requests, the second sent only once the first has a good answer. Tests either script replies
 * beforehand, used up in order, or leave requests open and complete them by index; callbacks are
 * looked at after the loop has run until idle. Recorded requests and stored rows pile up within a
 * test, so loops over cases clear the requests and compare with counts taken before.
 */
#include "plugins/cloud.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "engine/Clock.h"
#include "engine/Loop.h"
#include "plugins/database.h"
#include "plugins/i18n.h"
#include "plugins/tools.h"
#include "state.h"
#include "support/FakeHttp.h"

namespace {

using engine::HttpReply;

// Ends in a slash because page names are put straight after it.
const std::string kSite = "https://cloud.test/";
// Written out here rather than taken from the client, so that a change there shows up as a
// failure. In the body each delimiter has two more dashes in front of this text.
const std::string kBoundary = "---------------------------14737809831466499882746641449";

// What a form-decoding server makes of an encoded value.
std::string formDecode(std::string_view s) {
    std::string out;
    // A percent sign counts as an escape only with two hex digits after it; otherwise it is kept
    // as it stands. The casts are needed because isxdigit is undefined for a negative char, which
    // bytes above 0x7F can be.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            // Both digits were checked, so stoi cannot throw: "%26" gives 38, an ampersand. The
            // index then skips the digits, and the loop's own step passes the percent sign.
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// "a=1&b=2" into its decoded pairs.
std::map<std::string, std::string> formFields(std::string_view query) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    // The last pair has no ampersand after it, so its end is clipped to the query's size and the
    // next start lies one past that, which ends the loop. An empty query makes one pass and adds
    // nothing.
    while (start <= query.size()) {
        const std::size_t amp = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, amp - start);
        const std::size_t eq = pair.find('=');
        // Pairs are split before decoding, or an encoded & or = inside a value would be taken for
        // a separator. A name given twice keeps its last value.
        if (eq != std::string_view::npos)
            out[formDecode(pair.substr(0, eq))] = formDecode(pair.substr(eq + 1));
        start = amp + 1;
    }
    return out;
}

// The result can go straight into formFields: the temporary string lives until that call is done,
// and the map holds strings of its own.
std::string queryOf(const std::string& url) {
    const auto q = url.find('?');
    return q == std::string::npos ? "" : url.substr(q + 1);
}

// One client with all it works on. Members are built in declaration order, so the client comes
// after the HTTP fake, log, database and state it is given and is destroyed before them.
class CloudTest : public ::testing::Test {
  protected:
    CloudTest() {
        state.site = kSite;
        db.open("", clock);
        // English is loaded because the alert tests compare whole sentences. The log is cleared
        // afterwards so that lines written during setup cannot count as a test's own errors.
        strings.load("en_US", log);
        log.clear();
    }

    Cloud::Lookup lookup() {
        return [this](std::string_view key) { return strings.str(key); };
    }
    Cloud::Alert recordAlerts() {
        return [this](const std::string& title, const std::string& text) { alerts.push_back({title, text}); };
    }

    // Runs a login against the scripted replies; the outcome, or absent when no callback came.
    std::optional<LoginOutcome> login(const std::string& name, const std::string& password) {
        // The callback refers to these two locals, so the login has to be over when this returns:
        // script the replies for both steps before calling.
        std::optional<LoginOutcome> outcome;
        int calls = 0;
        cloud.login(name, password, [&](const LoginOutcome& o) {
            outcome = o;
            ++calls;
        });
        loop.runUntilIdle();
        EXPECT_LE(calls, 1) << "login reported more than once";
        return outcome;
    }

    // Gives the current profile an account id, without which no workout is uploaded, and returns
    // the profile's row id for storeWorkout.
    std::int64_t linkCurrentUser(const std::string& accountId) {
        User u = *db.getCurrentUser();
        u.ovyUserId = accountId;
        db.saveUser(u);
        return u.id;
    }

    // Stores a workout and returns its row id. The user id is kept as text in a history row, hence
    // the conversion.
    std::int64_t storeWorkout(std::int64_t userId, const std::string& detail) {
        History h;
        h.programeName = "quick";
        h.time = "60";
        h.detail = detail;
        h.currentUserId = std::to_string(userId);
        return *db.insertHistory(h);
    }

    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    AppState state;
    Database db{log};
    i18n::Strings strings;
    FakeHttp http{loop};
    Cloud cloud{http, log, db, state};
    std::vector<std::pair<std::string, std::string>> alerts;
};

TEST_F(CloudTest, LoginSendsBothStepsWithEncodedCredentials) {
    const std::string name = "jo smith";
    // Sent raw, each special character here would change the form: & and = split fields, + reads
    // as a space and % starts an escape.
    const std::string password = "p&ss=w+rd x%";
    http.script(FakeHttp::reply("success:4711"));
    // After the id and the nickname, the profile reply alternates labels and values.
    http.script(FakeHttp::reply("4711,Jo,age,40,sex,male,weight,180,height,70"));
    ASSERT_TRUE(login(name, password));
    ASSERT_EQ(http.requests.size(), 2u);

    const auto& step1 = http.requests[0];
    EXPECT_EQ(step1.method, "GET");
    EXPECT_EQ(step1.url, kSite + "login.asp?lname=jo+smith&password=p%26ss%3Dw%2Brd+x%25");
    EXPECT_TRUE(step1.headers.empty());
    // Decoding the query as a server would shows that the credentials survive the trip, beyond
    // matching the literal URL above. The name is sent as lname in the first step and as username
    // in the second.
    const auto q = formFields(queryOf(step1.url));
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.at("lname"), name);
    EXPECT_EQ(q.at("password"), password);

    const auto& step2 = http.requests[1];
    EXPECT_EQ(step2.method, "POST");
    EXPECT_EQ(step2.url, kSite + "ovyuser.asp?id=4711");
    const engine::Headers formHeaders = {{"Content-Type", "application/x-www-form-urlencoded"},
                                         {"Accept-Language", "utf-8"}};
    EXPECT_EQ(step2.headers, formHeaders);
    EXPECT_EQ(step2.body, "username=jo+smith&password=p%26ss%3Dw%2Brd+x%25");
    const auto f = formFields(step2.body);
    EXPECT_EQ(f.at("username"), name);
    EXPECT_EQ(f.at("password"), password);
    // Both carry the password: no redirect may take them to another host.
    EXPECT_EQ(step1.redirects, engine::Redirects::SameOrigin);
    EXPECT_EQ(step2.redirects, engine::Redirects::SameOrigin);
}

TEST_F(CloudTest, UploadAndCalendarRequests) {
    const std::string detail = "12/20/2014,17:39:05,T,72,35,1200,05.5,01.2,000,,M\r\n";
    bool uploaded = false;
    std::optional<std::string> calendar;
    http.script(FakeHttp::reply("ok"));
    http.script(FakeHttp::reply("ok"));
    http.script(FakeHttp::reply("3/10/2026,Walk,30\r\n"));
    cloud.uploadDetailLog("4711", detail, [&](bool ok) { uploaded = ok; });
    // Letting the upload finish first fixes the order of the requests: its two steps are 0 and 1,
    // the calendar is 2.
    loop.runUntilIdle();
    cloud.fetchWorkoutCalendar("4711", [&](const std::optional<std::string>& r) { calendar = r; });
    loop.runUntilIdle();

    ASSERT_EQ(http.requests.size(), 3u);
    const auto& step1 = http.requests[0];
    EXPECT_EQ(step1.method, "POST");
    EXPECT_EQ(step1.url, kSite + "server_upload.php?dest=4711");
    const engine::Headers multipart = {{"Content-Type", "multipart/form-data; boundary=" + kBoundary},
                                       {"Accept-Language", "utf-8"}};
    EXPECT_EQ(step1.headers, multipart);
    // The line break before the closing delimiter belongs to the delimiter, so the detail's own
    // CRLF stays part of the file and a second one follows it.
    EXPECT_EQ(step1.body, "\r\n--" + kBoundary +
                              "\r\n"
                              "Content-Disposition: form-data; name=\"AIRfile\"; filename=\"USER.TXT\"\r\n"
                              "Content-Type: text/plain\r\n\r\n" +
                              detail + "\r\n--" + kBoundary + "--\r\n");
    EXPECT_EQ(step1.redirects, engine::Redirects::SameOrigin)
        << "the workout may follow a redirect elsewhere";
    // These two requests carry the account id but neither password nor workout.
    EXPECT_EQ(http.requests[1].redirects, engine::Redirects::AnyWebHost);
    EXPECT_EQ(http.requests[2].redirects, engine::Redirects::AnyWebHost);

    EXPECT_EQ(http.requests[1].method, "GET");
    EXPECT_EQ(http.requests[1].url, kSite + "process.asp?id=4711");
    EXPECT_TRUE(http.requests[1].headers.empty());
    EXPECT_TRUE(uploaded);

    EXPECT_EQ(http.requests[2].method, "GET");
    EXPECT_EQ(http.requests[2].url, kSite + "workout.asp?id=4711");
    EXPECT_TRUE(http.requests[2].headers.empty());
    EXPECT_EQ(calendar, "3/10/2026,Walk,30\r\n");
}

TEST_F(CloudTest, AccountIdsKeepTheirUnreservedCharactersInEveryUrl) {
    struct Case {
        const char* id;
        const char* inUrl;
    };
    // Ids are percent-encoded, so a space becomes %20 here, not the + used for the credentials.
    // Letters, digits and - . _ ~ stay as they are, and a two-byte letter gives two escapes.
    const Case cases[] = {{"A-1.b_c~d", "A-1.b_c~d"}, {"a b&c=d+e", "a%20b%26c%3Dd%2Be"}, {"x/y?z%", "x%2Fy%3Fz%25"},
                          {"\xC3\xA9", "%C3%A9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        http.requests.clear();
        for (int i = 0; i < 3; ++i) http.script(FakeHttp::reply("ok"));
        http.script(FakeHttp::reply("success:" + std::string(c.id)));
        // An empty profile ends the login without storing a user, which is enough here: the URL of
        // the second step is all that is checked.
        http.script(FakeHttp::reply(""));
        cloud.uploadDetailLog(c.id, "x\r\n", [](bool) {});
        cloud.fetchWorkoutCalendar(c.id, [](const std::optional<std::string>&) {});
        // The upload and the calendar are both started before the loop runs, so the calendar
        // request is number 1 and the upload's second step number 2. The login adds 3 and 4.
        loop.runUntilIdle();
        ASSERT_TRUE(login("jo", "pw"));
        ASSERT_EQ(http.requests.size(), 5u);
        const std::string id = c.inUrl;
        EXPECT_EQ(http.requests[0].url, kSite + "server_upload.php?dest=" + id);
        EXPECT_EQ(http.requests[2].url, kSite + "process.asp?id=" + id);
        EXPECT_EQ(http.requests[1].url, kSite + "workout.asp?id=" + id);
        EXPECT_EQ(http.requests[4].url, kSite + "ovyuser.asp?id=" + id);
        EXPECT_EQ(formFields(queryOf(http.requests[2].url)).at("id"), c.id) << "the service decodes the id";
    }
}

// With no detail, three line breaks stand in a row: the end of the last header, the blank line
// that closes the headers, and the one belonging to the closing delimiter.
TEST(CloudUploadBody, EmptyDetailIsStillWellFormed) {
    EXPECT_EQ(kBoundary.size(), 56u);
    EXPECT_EQ(cloud::kBoundary, kBoundary);
    EXPECT_EQ(cloud::uploadBody(""),
              "\r\n--" + kBoundary +
                  "\r\nContent-Disposition: form-data; name=\"AIRfile\"; filename=\"USER.TXT\"\r\n"
                  "Content-Type: text/plain\r\n\r\n\r\n--" +
                  kBoundary + "--\r\n");
}

TEST_F(CloudTest, LoginOutcomes) {
    struct Case {
        const char* name;
        std::optional<std::string> step1;  // absent: transport failure
        std::optional<std::string> step2;  // absent: transport failure; unused when step 1 ends it
        LoginResult result;
        std::size_t requests;
        bool logsError;
    };
    const std::string profile = "1,Jo,a,30,s,male,w,160,h,70";
    // The id is whatever follows the first eight characters, whatever those are: "failure:77" logs
    // in as 77, while "ok:1" is too short to hold one. The reply with a NUL gives its length of 11
    // because a plain literal would end at the NUL, and it is written in two pieces because \07
    // would be read as a single character.
    const Case cases[] = {
        {"step 1 unreachable", std::nullopt, profile, LoginResult::TransportFailure, 1, true},
        {"rejected", "fail", profile, LoginResult::Rejected, 1, false},
        {"only exact fail rejects", "failure:77", profile, LoginResult::Success, 2, false},
        {"reply too short for an id", "ok:1", profile, LoginResult::Rejected, 1, false},
        {"eight characters, empty id", "success:", profile, LoginResult::Rejected, 1, false},
        {"an id of 3 MB", "success:" + std::string(3 << 20, '7'), profile, LoginResult::Rejected, 1, false},
        {"an id with a NUL",
         std::string("success:7\0"
                     "7",
                     11),
         profile, LoginResult::Rejected, 1, false},
        {"the reply's line end is no part of the id", "success:77\r\n", profile, LoginResult::Success, 2,
         false},
        {"step 2 unreachable", "success:77", std::nullopt, LoginResult::TransportFailure, 2, true},
        {"empty profile", "success:77", "", LoginResult::EmptyProfile, 2, false},
        {"profile too short", "success:77", "1,Jo,a,30", LoginResult::Rejected, 2, false},
        {"age not a number", "success:77", "1,Jo,a,old,s,male,w,160,h,70", LoginResult::Rejected, 2, false},
        {"height not a number", "success:77", "1,Jo,a,30,s,male,w,160,h,tall", LoginResult::Rejected, 2,
         false},
        {"success", "success:77", profile, LoginResult::Success, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.requests.clear();
        log.clear();
        // Every successful case adds a profile to the shared database, so each case is measured
        // against the state just before it.
        const std::size_t usersBefore = db.users().size();
        const std::int64_t currentBefore = db.getSetting()->currentUserId;
        http.script(c.step1 ? FakeHttp::reply(*c.step1) : FakeHttp::failure());
        http.script(c.step2 ? FakeHttp::reply(*c.step2) : FakeHttp::failure());

        const auto outcome = login("jo", "secret");
        // Both steps are scripted even where the first ends the login. A reply left over would
        // otherwise answer the first step of the next case.
        http.clearScript();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->result, c.result);
        EXPECT_EQ(http.requests.size(), c.requests);
        // Only an unreachable service is logged as an error; a refusal or an unusable profile is
        // an ordinary outcome.
        EXPECT_EQ(log.contains("error"), c.logsError);
        if (c.result == LoginResult::Success) {
            ASSERT_TRUE(outcome->profile);
            EXPECT_EQ(outcome->accountId, "77");
            // A good login adds exactly one profile and makes it the current one; in the other
            // outcomes both the list and the current user stay as they were.
            EXPECT_EQ(db.users().size(), usersBefore + 1);
            EXPECT_EQ(db.getCurrentUser()->ovyUserId, "77");
        } else {
            EXPECT_FALSE(outcome->profile);
            EXPECT_EQ(db.users().size(), usersBefore);
            EXPECT_EQ(db.getSetting()->currentUserId, currentBefore);
        }
    }
}

TEST_F(CloudTest, StepTwoIsOnlySentAfterStepOneAnswers) {
    std::optional<LoginOutcome> outcome;
    cloud.login("jo", "pw", [&](const LoginOutcome& o) { outcome = o; });
    // Nothing is scripted, so the request stays open and the loop goes idle with the login half
    // done.
    loop.runUntilIdle();
    ASSERT_EQ(http.requests.size(), 1u);
    http.complete(0, FakeHttp::reply("success:5"));
    loop.runUntilIdle();
    ASSERT_EQ(http.requests.size(), 2u);
    EXPECT_FALSE(outcome);
    http.complete(1, FakeHttp::reply("5,Mo,a,50,s,female,w,,h,62"));
    loop.runUntilIdle();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, LoginResult::Success);
}

TEST_F(CloudTest, SuccessfulLoginStoresANewCurrentProfileEveryTime) {
    const std::string reply = "9,Ann O'Neil,a,28,s,female,w,132,h,65";
    // The same account logs in twice and gets a second row: an earlier profile with that id is not
    // reused.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        http.script(FakeHttp::reply("success:9"));
        http.script(FakeHttp::reply(reply));
        const auto outcome = login("ann", "pw");
        ASSERT_TRUE(outcome);
        ASSERT_EQ(outcome->result, LoginResult::Success);
        const User u = *db.getCurrentUser();
        EXPECT_EQ(u.id, *db.newestUserId());
        // The apostrophe would end a quoted SQL string, so this also checks that the name is
        // stored as data.
        EXPECT_EQ(u.nickname, "Ann O'Neil");
        EXPECT_EQ(u.age, 28);
        EXPECT_EQ(u.sex, 2);
        EXPECT_EQ(u.imweight, 132);
        EXPECT_EQ(u.mweight, 60);  // 59.87
        EXPECT_EQ(u.imhigh, 65);
        EXPECT_EQ(u.mhigh, 165);  // 165.1
        EXPECT_EQ(u.ovyUserId, "9");
        EXPECT_EQ(u.ovyPassword, "");
    }
    EXPECT_EQ(db.users().size(), 3u);  // the default profile and one per login
}

TEST(CloudProfile, Parse) {
    struct Case {
        std::string reply;
        std::optional<CloudProfile> expected;
    };
    // Empty fields vanish in the split, so a missing weight moves the height from tenth place to
    // ninth. Only the exact word "male" gives sex 1; the rest give 2. Imperial values are rounded
    // first and the metric ones made from the result: 66.5 inches becomes 67, then 67 x 2.54 =
    // 170.18 gives 170, where 66.5 itself would give 169. Accepted are ages 1 to 120, weights 1 to
    // 1000, heights 1 to 120 and nicknames up to 256 bytes.
    const Case cases[] = {
        // Weight left out: height from field 9, default weight for the sex.
        {"u1,Jo,a,40,s,male,w,,h,67", CloudProfile{"Jo", 40, 1, 170, 70, 67, 154}},
        {"u1,Jo,a,40,s,female,w,,h,67", CloudProfile{"Jo", 40, 2, 170, 50, 67, 110}},
        {"u1,Jo,a,40,s,Male,w,,h,67", CloudProfile{"Jo", 40, 2, 170, 50, 67, 110}},
        // Weight given: height from field 10; halves round upward.
        {"u1,Jo,a,40,s,male,w,154,h,67", CloudProfile{"Jo", 40, 1, 170, 70, 67, 154}},
        {"u1,Jo,a,40.5,s,male,w,154.5,h,66.5", CloudProfile{"Jo", 41, 1, 170, 70, 67, 155}},
        {"u1,Jo,a,35,s,male,w,400,h,71", CloudProfile{"Jo", 35, 1, 180, 181, 71, 400}},
        // Runs of commas and leading or trailing commas add no fields; later fields are ignored.
        {",,u1,,Jo,a,,30,s,male,w,200,h,70,,,extra,more,", CloudProfile{"Jo", 30, 1, 178, 91, 70, 200}},
        // A reply line that ends with a line break.
        {"u1,Jo,a,30,s,male,w,200,h,71\r\n", CloudProfile{"Jo", 30, 1, 180, 91, 71, 200}},
        // The nickname stands as it is.
        {"u1, Jo B ,a,30,s,male,w,200,h,71", CloudProfile{" Jo B ", 30, 1, 180, 91, 71, 200}},
        // Too few fields for the parse.
        {"u1,Jo,a,30,s,male,w,150,h", std::nullopt},
        {"u1,Jo,a,30,s,male,w,h", std::nullopt},
        {"u1,Jo,a,30", std::nullopt},
        {",,,", std::nullopt},
        // Numbers the profile cannot hold.
        {"u1,Jo,a,1e3,s,male,w,150,h,70", std::nullopt},
        {"u1,Jo,a,30,s,male,w,150,h,99999999999999999999", std::nullopt},
        {"u1,Jo,a,30,s,male,w,150,h,nan", std::nullopt},
        // Values no real person's profile holds: refused, never clamped.
        {"u1,Jo,a,-35,s,male,w,154,h,67", std::nullopt},
        {"u1,Jo,a,35,s,male,w,-154,h,67", std::nullopt},
        {"u1,Jo,a,35,s,male,w,154,h,-67", std::nullopt},
        {"u1,Jo,a,35,s,male,w,,h,-67", std::nullopt},
        {"u1,Jo,a,0,s,male,w,154,h,67", std::nullopt},
        {"u1,Jo,a,121,s,male,w,154,h,67", std::nullopt},
        {"u1,Jo,a,35,s,male,w,1001,h,67", std::nullopt},
        {"u1,Jo,a,35,s,male,w,154,h,121", std::nullopt},
        {"u1,Jo\tB,a,35,s,male,w,154,h,67", std::nullopt},
        {"u1," + std::string(257, 'J') + ",a,35,s,male,w,154,h,67", std::nullopt},
        // The edges of those ranges are kept exactly.
        {"u1,Jo,a,1,s,male,w,1,h,1", CloudProfile{"Jo", 1, 1, 3, 0, 1, 1}},
        {"u1," + std::string(256, 'J') + ",a,120,s,male,w,1000,h,120",
         CloudProfile{std::string(256, 'J'), 120, 1, 305, 454, 120, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto p = cloud::parseProfile(c.reply);
        // Stops before anything is read from an absent value: past this check, a parsed profile
        // means an expected one exists too.
        ASSERT_EQ(p.has_value(), c.expected.has_value());
        if (!p) continue;
        EXPECT_EQ(p->nickname, c.expected->nickname);
        EXPECT_EQ(p->age, c.expected->age);
        EXPECT_EQ(p->sex, c.expected->sex);
        EXPECT_EQ(p->mhigh, c.expected->mhigh);
        EXPECT_EQ(p->mweight, c.expected->mweight);
        EXPECT_EQ(p->imhigh, c.expected->imhigh);
        EXPECT_EQ(p->imweight, c.expected->imweight);
    }
}

TEST(CloudReplyText, FieldsAndLines) {
    using V = std::vector<std::string>;
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(cloud::fields(",a,,b,c,"), (V{"a", "b", "c"}));
    EXPECT_EQ(cloud::fields(""), V{});
    // Either character ends a line and empty lines are dropped, so CRLF, a lone CR, a lone LF and
    // runs of them all separate the same way.
    EXPECT_EQ(cloud::lines("a\r\n\r\nb\rc\n\n\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(cloud::lines("\r\n"), V{});
}

TEST_F(CloudTest, UploadOutcomes) {
    struct Case {
        const char* name;
        std::optional<HttpReply> step1, step2;  // absent: no reply scripted for that step
        bool success;
        std::size_t requests;
    };
    // Only a 2xx status on both steps counts as done. A redirect that reaches the client as a
    // reply was not followed, so it fails like an error status.
    const Case cases[] = {
        {"both answered", FakeHttp::reply("ok"), FakeHttp::reply("done"), true, 2},
        {"error status on step 1 stops it", FakeHttp::reply("Internal error", 500), std::nullopt, false, 1},
        {"error status on step 2 fails it", FakeHttp::reply("ok"), FakeHttp::reply("", 404), false, 2},
        {"a redirect left unfollowed on step 1", FakeHttp::reply("", 302), std::nullopt, false, 1},
        {"a redirect left unfollowed on step 2", FakeHttp::reply("ok"), FakeHttp::reply("", 301), false, 2},
        {"any 2xx is done", FakeHttp::reply("", 201), FakeHttp::reply("", 204), true, 2},
        {"step 1 unreachable", FakeHttp::failure(), std::nullopt, false, 1},
        {"step 2 unreachable", FakeHttp::reply("ok"), FakeHttp::failure(), false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.requests.clear();
        if (c.step1) http.script(*c.step1);
        if (c.step2) http.script(*c.step2);
        std::vector<bool> results;
        cloud.uploadDetailLog("12", "line\r\n", [&](bool ok) { results.push_back(ok); });
        loop.runUntilIdle();
        // Comparing the whole list checks the number of calls as well: the callback has to come
        // exactly once, on failure too.
        EXPECT_EQ(results, std::vector<bool>{c.success});
        EXPECT_EQ(http.requests.size(), c.requests);
        // Nothing left over means that each scripted reply was asked for.
        EXPECT_EQ(http.scriptLeft(), 0u);
    }
}

// An error page is no answer: read as a login reply its ninth character on would be an account id.
TEST_F(CloudTest, ErrorStatusIsNoAnswer) {
    const HttpReply page = FakeHttp::reply("<html><body>500 Internal Server Error</body></html>", 500);
    struct Case {
        const char* name;
        HttpReply step1, step2;
        std::size_t requests;
    };
    // Apart from their status these replies would do: the 503 carries a complete profile, and
    // "Moved to elsewhere" is long enough to yield an id. The status has to be judged before the
    // text.
    const Case cases[] = {
        {"login step 1", page, FakeHttp::reply("1,Jo,a,30,s,male,w,160,h,70"), 1},
        {"login step 2", FakeHttp::reply("success:77"), FakeHttp::reply("1,Jo,a,30,s,male,w,160,h,70", 503), 2},
        {"login moved", FakeHttp::reply("Moved to elsewhere", 302), FakeHttp::reply(""), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.requests.clear();
        const std::size_t usersBefore = db.users().size();
        http.script(c.step1);
        http.script(c.step2);
        const auto outcome = login("jo", "secret");
        http.clearScript();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->result, LoginResult::TransportFailure);
        EXPECT_EQ(http.requests.size(), c.requests);
        EXPECT_EQ(db.users().size(), usersBefore);
    }

    http.script(FakeHttp::reply("12/24/2026,Quick Start,30", 404));
    // Starts with a text so that an absent value afterwards proves the callback ran and set it.
    std::optional<std::string> calendar = "untouched";
    cloud.fetchWorkoutCalendar("12", [&](const std::optional<std::string>& r) { calendar = r; });
    loop.runUntilIdle();
    EXPECT_EQ(calendar, std::nullopt);
}

TEST_F(CloudTest, CalendarTransportFailureGivesNoText) {
    http.script(FakeHttp::failure());
    int calls = 0;
    std::optional<std::string> reply = "untouched";
    cloud.fetchWorkoutCalendar("12", [&](const std::optional<std::string>& r) {
        reply = r;
        ++calls;
    });
    loop.runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(reply);
}

TEST_F(CloudTest, AlertsAfterAWorkout) {
    struct Case {
        const char* name;
        HttpReply step1, step2;
        bool uploaded;
        const char* text;
    };
    const Case cases[] = {
        {"success", FakeHttp::reply("ok"), FakeHttp::reply("ok"), true, "History upload successfully!"},
        {"step 1 unreachable", FakeHttp::failure(), FakeHttp::reply("unused"), false,
         "History upload failed!"},
        {"step 2 unreachable", FakeHttp::reply("ok"), FakeHttp::failure(), false, "History upload failed!"},
    };
    const std::int64_t userId = linkCurrentUser("31");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.requests.clear();
        alerts.clear();
        // A different text for each case shows which row was sent. Rows from failed cases stay
        // unsent in the database, yet the request must carry the workout just stored.
        const std::string detail = std::string("line of ") + c.name + "\r\n";
        const std::int64_t row = storeWorkout(userId, detail);
        http.script(c.step1);
        http.script(c.step2);
        cloud.uploadAfterWorkout(recordAlerts(), lookup());
        loop.runUntilIdle();
        http.clearScript();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, "oVY");
        EXPECT_EQ(alerts[0].second, c.text);
        // The row is marked only after both steps succeed, so a workout whose second step failed
        // still counts as not uploaded.
        EXPECT_EQ(db.getHistory(row)->isUploaded, c.uploaded ? 1 : 0);
        ASSERT_FALSE(http.requests.empty());
        EXPECT_EQ(http.requests[0].url, kSite + "server_upload.php?dest=31");
        EXPECT_EQ(http.requests[0].body, cloud::uploadBody(detail));
    }
}

// The current profile has no account id here, and the upload then ends silently: a user without an
// account is not told of a failure.
TEST_F(CloudTest, NoAccountMeansNoRequestAndNoAlert) {
    const std::int64_t userId = db.getCurrentUser()->id;
    const std::int64_t row = storeWorkout(userId, "x\r\n");
    cloud.uploadAfterWorkout(recordAlerts(), lookup());
    loop.runUntilIdle();
    EXPECT_TRUE(http.requests.empty());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(db.getHistory(row)->isUploaded, 0);
}

TEST_F(CloudTest, OnlyTheRowThatWasUploadedIsMarked) {
    const std::int64_t userId = linkCurrentUser("31");
    const std::int64_t first = storeWorkout(userId, "first\r\n");
    cloud.uploadAfterWorkout(recordAlerts(), lookup());
    loop.runUntilIdle();
    ASSERT_EQ(http.requests.size(), 1u);
    // Another workout is stored while the first upload is still on its way.
    const std::int64_t second = storeWorkout(userId, "second\r\n");
    http.complete(0, FakeHttp::reply("ok"));
    loop.runUntilIdle();
    ASSERT_EQ(http.requests.size(), 2u);
    http.complete(1, FakeHttp::reply("ok"));
    loop.runUntilIdle();
    // The mark goes to the row whose detail was sent. Looking up the newest row once the replies
    // are in would mark the second workout, which never left the device.
    EXPECT_EQ(db.getHistory(first)->isUploaded, 1);
    EXPECT_EQ(db.getHistory(second)->isUploaded, 0);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(CloudTest, AnUploadedRowIsNotSentAgain) {
    const std::int64_t userId = linkCurrentUser("31");
    const std::int64_t row = storeWorkout(userId, "x\r\n");
    // Marking the newest row leaves nothing to send, and that too passes without an alert.
    db.markHistoryUploaded(row);
    cloud.uploadAfterWorkout(recordAlerts(), lookup());
    loop.runUntilIdle();
    EXPECT_TRUE(http.requests.empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(CloudTest, PasswordNeverReachesTheLog) {
    // "Hunter" reads the same raw and encoded, while the rest changes in encoding, so the searches
    // below find the password in either form.
    const std::string password = "Hunter 2&x=y+z";
    const std::string encodedPassword = *tools::urlEncode(password);
    std::vector<std::string> sunk;
    log.setSink([&](std::string_view line) { sunk.emplace_back(line); });
    struct Round {
        std::optional<std::string> step1, step2;
    };
    // One round for each way a login can go: unreachable, rejected, lost at the second step, empty
    // profile, unreadable profile and success.
    const Round rounds[] = {{std::nullopt, std::nullopt}, {"fail", std::nullopt},
                            {"success:3", std::nullopt},  {"success:3", ""},
                            {"success:3", "garbage"},     {"success:3", "3,Al,a,30,s,male,w,170,h,70"}};
    for (const auto& r : rounds) {
        http.script(r.step1 ? FakeHttp::reply(*r.step1) : FakeHttp::failure());
        http.script(r.step2 ? FakeHttp::reply(*r.step2) : FakeHttp::failure());
        ASSERT_TRUE(login("al", password));
        http.clearScript();
    }
    // Without this the loop below could pass simply because nothing had been logged.
    ASSERT_TRUE(log.contains("error"));  // the failures were logged, without the secret
    for (const auto& line : sunk) {
        EXPECT_EQ(line.find("Hunter"), std::string::npos) << line;
        EXPECT_EQ(line.find(encodedPassword), std::string::npos) << line;
        // The login URL has the password in its query, so not even the page's name may appear in a
        // line.
        EXPECT_EQ(line.find("login.asp"), std::string::npos) << line;
    }
    for (const User& u : db.users()) EXPECT_EQ(u.ovyPassword, "");
}

TEST_F(CloudTest, PasswordIsNotSentToAPlainHttpServiceElsewhere) {
    struct Case {
        const char* site;
        bool sent;
    };
    // Https may go to any host. Plain http is allowed only when the host is exactly this machine's
    // own name or loopback address, with or without a numeric port; upper and lower case make no
    // difference.
    const Case cases[] = {
        {"http://cloud.test/", false},    {"http://127.0.0.1.cloud.test/", false},
        {"ftp://cloud.test/", false},     {"https://cloud.test/", true},
        {"HTTPS://cloud.test/", true},    {"http://127.0.0.1:8080/", true},
        {"http://localhost:8080/", true}, {"http://[::1]/", true},
        {"HTTP://LOCALHOST/", true},      {"http://127.0.0.1", true},
        // What a prefix test let through: the host is the part after the user-info.
        {"http://127.0.0.1:1@cloud.test/", false},
        {"http://127.0.0.1@cloud.test/", false},
        {"http://localhost:80@cloud.test:80/", false},
        {"http://127.0.0.1\\@cloud.test/", false},
        {"http://127.0.0.1%40cloud.test/", false},
        {"http://127.0.0.1:80x/", false},
        {"http://localhost.cloud.test/", false},
        {"http://[::1].cloud.test/", false},
        {"http:/127.0.0.1/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        http.requests.clear();
        // The client is the same throughout, so it has to read the site afresh at each login.
        state.site = c.site;
        http.script(FakeHttp::reply("fail"));
        const auto outcome = login("al", "pw");
        http.clearScript();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(http.requests.empty(), !c.sent);
        // The scripted "fail" tells the two apart: a login that was sent is rejected, and one held
        // back reports a transport failure without any request. The callback comes either way.
        EXPECT_EQ(outcome->result, c.sent ? LoginResult::Rejected : LoginResult::TransportFailure);
    }
}

TEST_F(CloudTest, RepliesAfterTheClientIsGoneAreDropped) {
    int calls = 0;
    {
        // The client ends with this block while its three requests are still open, so the reply
        // handlers outlive it and must notice that it is gone.
        Cloud shortLived{http, log, db, state};
        shortLived.login("al", "pw", [&](const LoginOutcome&) { ++calls; });
        shortLived.uploadDetailLog("1", "x", [&](bool) { ++calls; });
        shortLived.fetchWorkoutCalendar("1", [&](const std::optional<std::string>&) { ++calls; });
    }
    ASSERT_EQ(http.requests.size(), 3u);
    // This reply is good enough to move both the login and the upload on to a second step, so a
    // handler still at work would show up as a fourth request.
    for (std::size_t i = 0; i < 3; ++i) http.complete(i, FakeHttp::reply("success:1"));
    loop.runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(http.requests.size(), 3u);  // no step 2 from a dead client
}

}  // namespace
