// The cloud client against the local stand-in service over real HTTP on 127.0.0.1.

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cloud/CloudServer.h"
#include "cloud/PasswordHash.h"
#include "engine/Clock.h"
#include "engine/Loop.h"
#include "plugins/cloud.h"
#include "plugins/database.h"
#include "plugins/i18n.h"
#include "state.h"
#include "support/HttplibHttp.h"
#include "support/IgnoreSigpipe.h"

namespace fs = std::filesystem;

namespace {

// Time stands still and the offset is the same for every instant, so the service's dates can't
// shift during a test, however long the real HTTP traffic takes.
class FixedClock final : public engine::Clock {
  public:
    FixedClock(std::int64_t epoch, std::int32_t offset) : epoch_(epoch), offset_(offset) {}
    std::int64_t epochSeconds() const override { return epoch_; }
    std::int32_t utcOffsetSeconds(std::int64_t) const override { return offset_; }

  private:
    std::int64_t epoch_;
    std::int32_t offset_;
};

// Binary mode keeps CR LF as it is, which the upload comparisons depend on. A file that can't be
// opened reads as an empty string, so callers expecting an empty file must check that it exists.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// 10 March 2026, 12:00 local time, one hour east of UTC.
const std::int64_t kNow = engine::epochFromCivil({2026, 3, 10, 11, 0, 0});

// Joins a client on a virtual loop to a server on a real socket. The server isn't started by the
// constructor, so a test can first prepare accounts or check how a broken file loads.
class CloudScenario : public ::testing::Test {
  protected:
    CloudScenario() {
        db.open("", appClock);
        strings.load("en_US", log);
    }
    // The server stops before its directory is removed, so it can't be writing there during the
    // removal. This also runs for tests that never started the server or stopped it themselves.
    ~CloudScenario() override {
        server.stop();
        fs::remove_all(dir);
    }

    // Port 0 lets the system choose a free port, and the number returned goes into the site
    // address that the client uses. The assertions leave only this helper, so a test carries on
    // after a failure here.
    void startService() {
        ASSERT_EQ(server.load(), std::nullopt);
        const auto port = server.start(0);
        ASSERT_TRUE(port);
        state.site = "http://127.0.0.1:" + std::to_string(*port) + "/";
    }

    // Drains the loop before returning, because the callback writes to a local variable by
    // reference. If the callback never ran, the expectation records it and a default outcome is
    // returned.
    LoginOutcome login(const std::string& name, const std::string& password) {
        std::optional<LoginOutcome> outcome;
        cloud.login(name, password, [&](const LoginOutcome& o) { outcome = o; });
        loop.runUntilIdle();
        EXPECT_TRUE(outcome) << "the login never ended";
        return outcome.value_or(LoginOutcome{});
    }

    // False stands for a failed upload as well as one that never ended; only the second adds a
    // test failure here.
    bool upload(const std::string& account, const std::string& detail) {
        std::optional<bool> result;
        cloud.uploadDetailLog(account, detail, [&](bool ok) { result = ok; });
        loop.runUntilIdle();
        EXPECT_TRUE(result) << "the upload never ended";
        return result.value_or(false);
    }

    // The process id and test name keep parallel runs apart. Leftovers are removed but the
    // directory isn't created, so a test that writes there before the server has run must create
    // it. Static, since it runs while the members are still being initialised.
    static fs::path freshDir() {
        const fs::path d =
            fs::temp_directory_path() / ("trelvo-cloud-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(d);
        return d;
    }

    // Members are built in this order and destroyed in reverse, so the order matters: dir comes
    // before server, loop before appClock and http, and http, log, db and state before the cloud
    // client that is given them.
    fs::path dir = freshDir();
    FixedClock serviceClock{kNow, 3600};
    engine::VirtualLoop loop;
    engine::LoopClock appClock{loop, kNow, 3600};
    engine::Log log;
    AppState state;
    Database db{log};
    i18n::Strings strings;
    HttplibHttp http{loop};
    Cloud cloud{http, log, db, state};
    sim::CloudServer server{dir.string(), serviceClock};
};

// The directory starts out empty, so the demo account must come from the service itself. Metric
// values follow from the imperial ones: 154 lb is 69.9 kg, stored as 70, and 67 in is 170.2 cm,
// stored as 170.
TEST_F(CloudScenario, DemoAccountLogsInUploadsAndTheFileArrivesUnchanged) {
    startService();
    ASSERT_TRUE(fs::exists(dir / "accounts.json"));
    EXPECT_NE(readFile(dir / "accounts.json").find("\"demo\""), std::string::npos);

    const LoginOutcome outcome = login("demo", "demo");
    ASSERT_EQ(outcome.result, LoginResult::Success);
    const User user = *db.getCurrentUser();
    EXPECT_EQ(user.ovyUserId, "10001");
    EXPECT_EQ(user.nickname, "Demo Runner");
    EXPECT_EQ(user.sex, 1);
    EXPECT_EQ(user.imweight, 154);
    EXPECT_EQ(user.mweight, 70);
    EXPECT_EQ(user.imhigh, 67);
    EXPECT_EQ(user.mhigh, 170);

    // CR LF line ends and an empty field show that the upload passes the text on byte for byte.
    const std::string detail =
        "03/10/2026,12:00:05,T,72,35,1200,05.5,01.2,000,,M\r\n"
        "03/10/2026,12:00:10,T,73,36,1210,05.5,01.2,000,S,M\r\n";
    ASSERT_TRUE(upload(user.ovyUserId, detail));
    // An empty log is still an upload and gets the next file number.
    ASSERT_TRUE(upload(user.ovyUserId, ""));
    const fs::path folder = server.uploadFolder("10001");
    EXPECT_EQ(readFile(fs::path(folder) / "USER-1.TXT"), detail);
    ASSERT_TRUE(fs::exists(fs::path(folder) / "USER-2.TXT"));
    EXPECT_EQ(readFile(fs::path(folder) / "USER-2.TXT"), "");
}

TEST_F(CloudScenario, LoginOutcomesAgainstTheService) {
    // The blank, ampersand, equals sign, plus and percent sign each mean something in a URL or
    // form, so this login works only if both ends agree on the escaping.
    sim::CloudAccount odd = sim::CloudAccount::withPassword("20002", "mo lee", "p&ss=w+rd x%");
    odd.sex = "female";
    odd.weightLb.reset();
    odd.heightIn = 62;
    odd.nickname = "Mo, the runner";
    ASSERT_EQ(server.load(), std::nullopt);
    // startService loads the accounts again, so the account put here has to outlast a second load
    // for the login below to succeed.
    ASSERT_EQ(server.putAccount(odd), std::nullopt);
    startService();

    struct Case {
        const char* name;
        const char* password;
        LoginResult result;
    };
    // The order counts: the checks after the loop read the user that the last, successful login
    // stored. The third password lacks just the final percent sign, so losing that character on
    // the way would show.
    const Case cases[] = {
        {"demo", "wrong", LoginResult::Rejected},
        {"nobody", "demo", LoginResult::Rejected},
        {"mo lee", "p&ss=w+rd x", LoginResult::Rejected},
        {"mo lee", "p&ss=w+rd x%", LoginResult::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.password);
        EXPECT_EQ(login(c.name, c.password).result, c.result);
    }
    // The service left the weight out: the client takes the default for a woman.
    const User user = *db.getCurrentUser();
    EXPECT_EQ(user.ovyUserId, "20002");
    // Commas separate the fields of the profile reply, so the one in the nickname arrives as a
    // blank, next to the blank already there.
    EXPECT_EQ(user.nickname, "Mo  the runner");
    EXPECT_EQ(user.sex, 2);
    EXPECT_EQ(user.imweight, 110);
    EXPECT_EQ(user.mweight, 50);
    EXPECT_EQ(user.imhigh, 62);
    EXPECT_EQ(user.mhigh, 157);

    // No password appears in what the service keeps.
    const std::string accounts = readFile(dir / "accounts.json");
    EXPECT_EQ(accounts.find("p&ss"), std::string::npos);
    EXPECT_EQ(accounts.find("\"password\""), std::string::npos);
}

// The login comes first because the row must carry the id of the current user, whose account
// receives the upload.
TEST_F(CloudScenario, UploadAfterAWorkoutMarksTheRowAndTellsTheUser) {
    startService();
    ASSERT_EQ(login("demo", "demo").result, LoginResult::Success);
    History row;
    row.programeName = "quick";
    row.time = "62";
    row.detail = "03/10/2026,12:00:05,T,72,35,1200,05.5,01.2,000,S,M\r\n";
    row.currentUserId = std::to_string(db.getCurrentUser()->id);
    const std::int64_t id = *db.insertHistory(row);

    std::vector<std::string> alerts;
    // The client gets its alert and its text lookup as callbacks, so the outcome can be checked
    // without a screen.
    cloud.uploadAfterWorkout(
        [&](const std::string& title, const std::string& text) { alerts.push_back(title + ": " + text); },
        [this](std::string_view key) { return strings.str(key); });
    loop.runUntilIdle();
    // Comparing the whole list also proves that there was exactly one alert.
    EXPECT_EQ(alerts, std::vector<std::string>{"oVY: History upload successfully!"});
    EXPECT_EQ(db.getHistory(id)->isUploaded, 1);
    EXPECT_EQ(readFile(fs::path(server.uploadFolder("10001")) / "USER-1.TXT"), row.detail);
}

TEST_F(CloudScenario, AnUploadTheServiceRefusesFailsAndStopsAfterStepOne) {
    startService();
    // Unknown account: step 1 gets an error status, which is no success.
    EXPECT_FALSE(upload("99999", "x\r\n"));
    // One request sent means that the file itself, which belongs to step 2, was not sent after the
    // refusal.
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_FALSE(fs::exists(server.uploadFolder("99999")));
}

TEST_F(CloudScenario, CalendarAroundToday) {
    startService();
    std::optional<std::string> reply;
    cloud.fetchWorkoutCalendar("10001", [&](const std::optional<std::string>& r) { reply = r; });
    loop.runUntilIdle();
    ASSERT_TRUE(reply);
    const std::vector<std::string> lines = cloud::lines(*reply);
    std::vector<std::string> window;
    bool unknownName = false;
    for (const std::string& line : lines) {
        const auto f = cloud::fields(line);
        ASSERT_GE(f.size(), 3u) << line;
        // The client hands over the reply unfiltered, names unknown to the app included; choosing
        // the rows is left to the calendar's own reader.
        if (f[1] == "Yoga Flow") unknownName = true;
        window.push_back(f[0] + " " + f[1]);
    }
    EXPECT_TRUE(unknownName);
    // Local dates without leading zeros, a walk today and one two days ago.
    EXPECT_NE(std::find(window.begin(), window.end(), "3/10/2026 Walk"), window.end());
    EXPECT_NE(std::find(window.begin(), window.end(), "3/8/2026 Walk"), window.end());
    EXPECT_NE(std::find(window.begin(), window.end(), "3/14/2026 Cardio Run"), window.end());
}

// Starting first gives the client an address that was valid, and stopping then leaves nothing
// listening there. The login must report this apart from a rejected password.
TEST_F(CloudScenario, ServiceGoneIsATransportFailure) {
    startService();
    server.stop();
    EXPECT_EQ(login("demo", "demo").result, LoginResult::TransportFailure);
    EXPECT_TRUE(log.contains("error"));
    EXPECT_FALSE(upload("10001", "x\r\n"));
}

// load returns a reason on failure and nullopt on success, so a true value here means refused. The
// first file isn't JSON; the second is, but its id contains path characters, and upload folders
// are found by account id.
TEST_F(CloudScenario, BrokenAccountsFileIsReportedNotServed) {
    fs::create_directories(dir);
    std::ofstream(dir / "accounts.json") << "{ not json";
    EXPECT_TRUE(server.load());
    std::ofstream(dir / "accounts.json", std::ios::trunc)
        << R"({"accounts":[{"id":"../x","username":"a",)"
           R"("passwordHash":"00","salt":"s","iterations":1}]})";
    EXPECT_TRUE(server.load());
}

TEST_F(CloudScenario, StandInRefusesAnAccountsFileItCannotUse) {
    const std::string good = R"("id": "7", "username": "al", "salt": "s", "passwordHash": "ab")";
    struct Case {
        const char* what;
        std::string account;  // the fields after the good ones
        const char* named;    // what the message names
    };
    // Each case breaks one field and expects the message to name it. 4000000000 would still fit in
    // an unsigned 32-bit integer, so refusing it takes a limit of its own and not just a type
    // check.
    const Case cases[] = {
        {"iterations below one", R"(, "iterations": -1)", "iterations"},
        {"iterations zero", R"(, "iterations": 0)", "iterations"},
        {"iterations beyond reason", R"(, "iterations": 4000000000)", "iterations"},
        {"iterations as text", R"(, "iterations": "4096")", "iterations"},
        {"age as text", R"(, "iterations": 10, "age": "forty")", "age"},
        {"username as a number", R"(, "iterations": 10, "username": 5)", "username"},
        {"height as a list", R"(, "iterations": 10, "heightIn": [1])", "heightIn"},
        {"weight negative", R"(, "iterations": 10, "weightLb": -3)", "weightLb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(dir);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // load reads it. Opening it truncates what the previous case wrote.
        std::ofstream(dir / "accounts.json") << "{\"accounts\": [{" << good << c.account << "}]}";
        const auto why = server.load();
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.named), std::string::npos) << *why;
    }
    // A weight of null is accepted, unlike a negative one: the field is optional, and this also
    // shows that the shared good fields are not what got the cases above refused.
    std::ofstream(dir / "accounts.json") << "{\"accounts\": [{" << good << R"(, "iterations": 10, "weightLb": null})" << "]}";
    EXPECT_EQ(server.load(), std::nullopt);
}

TEST_F(CloudScenario, StandInRefusesAnUploadBeyondItsLimit) {
    startService();
    // Writing to a connection the server has closed raises SIGPIPE, which by default ends the
    // process, so it is ignored while the oversized body is sent.
    const IgnoreSigpipe sigpipe;
    // The site ends in a slash, which is cut off because the httplib client takes scheme, host and
    // port without a path.
    httplib::Client client(state.site.substr(0, state.site.size() - 1));
    // The payload alone is one byte over the limit, and the multipart framing adds more.
    const std::string body = cloud::uploadBody(std::string(sim::CloudServer::kMaxBodyBytes + 1, 'x'));
    const auto res = client.Post("/server_upload.php?dest=10001", body,
                                 "multipart/form-data; boundary=" + std::string(cloud::kBoundary));
    // The stand-in may close the connection while the body is still being sent, before the client
    // reads the 413: under load the client then sees no reply at all. Either way nothing is kept.
    if (res) {
        EXPECT_EQ(res->status, 413);
    }
    // The folder may have been created before the refusal, so an empty one also counts as nothing
    // kept.
    EXPECT_FALSE(fs::exists(server.uploadFolder("10001")) && !fs::is_empty(server.uploadFolder("10001")));
}

TEST(CloudStandInPasswords, KnownDigests) {
    EXPECT_EQ(sim::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sim::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    struct Case {
        std::uint32_t iterations;
        const char* key;
    };
    // One iteration tests the first block alone, two the first chained step, and 4096 a long
    // chain, so a mistake in the count shows up at the small values too.
    const Case cases[] = {{1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
                          {2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
                          {4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iterations);
        EXPECT_EQ(sim::pbkdf2Sha256Hex("password", "salt", c.iterations), c.key);
    }
    const auto a = sim::CloudAccount::withPassword("1", "u", "secret");
    EXPECT_TRUE(a.checkPassword("secret"));
    EXPECT_FALSE(a.checkPassword("secreT"));
    // A 32-byte digest written as hex takes 64 characters.
    EXPECT_EQ(a.passwordHash.size(), 64u);
    // The same password gets a different salt for each account, so equal passwords don't lead to
    // equal stored hashes.
    EXPECT_NE(sim::CloudAccount::withPassword("2", "v", "secret").salt, a.salt);
}

}  // namespace
