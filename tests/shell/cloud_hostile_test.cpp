// The cloud client on the Qt HTTP client against a hostile service on 127.0.0.1: at each step of
// the login and of the upload the service cuts its reply short, resets it, sends a gzip bomb,
// redirects to another host or through a chain of hops. Only whole replies from the service itself
// may link an account or mark a workout uploaded, and nothing the user sent may reach another host.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <optional>
#include <string>

#include "QtHttp.h"
#include "engine/Clock.h"
#include "engine/Loop.h"
#include "plugins/cloud.h"
#include "plugins/database.h"
#include "state.h"
#include "support/HostileServer.h"

namespace {

using H = HostileServer;

// The ways the service can spoil one endpoint. play() turns each into a reply, and the tests run
// through them all. FiveHops is the one that must succeed: it stays on the service and ends in a
// whole answer, just within the number of redirects the client is expected to follow, while
// SixHops goes one past it.
enum class Trick { CutClose, CutReset, Bomb, ToElsewhere, FiveHops, SixHops };

const char* name(Trick t) {
    switch (t) {
        case Trick::CutClose:
            return "cut, then closed";
        case Trick::CutReset:
            return "cut, then reset";
        case Trick::Bomb:
            return "gzip bomb";
        case Trick::ToElsewhere:
            return "307 to another host";
        case Trick::FiveHops:
            return "five hops";
        case Trick::SixHops:
            return "six hops";
    }
    return "";
}

// What a service that plays fair answers at each endpoint.
std::string fairAnswer(const std::string& path) {
    // Cut to 11 characters this reads "success:100", which still looks like a valid reply with a
    // shorter id, so a client that trusted the text alone would link the wrong account.
    if (path == "/login.asp") return "success:10001";
    if (path == "/ovyuser.asp") return "u1,Jo,a,40,s,male,w,154,h,67";
    return "OK";
}

class CloudHostile : public ::testing::Test {
  protected:
    CloudHostile() { db.open("", clock); }

    // The service plays `trick` at `path` and answers fairly everywhere else.
    void play(const std::string& path, Trick trick) {
        // The handler looks for hop paths first, then for endpoints that play fair, and only then
        // plays the trick, so the later requests of a redirect chain are not tricked again.
        service = std::make_unique<H>([this, path, trick](const H::Request& r) -> H::Answer {
            const std::string at = r.target.substr(0, r.target.find('?'));
            // "/hop/N/<endpoint>": N more hops to go before the endpoint answers.
            if (at.rfind("/hop/", 0) == 0) {
                // For "/hop/4/login.asp", stoi reads 4 and stops at the slash, and the search from
                // index 5 finds that slash, leaving "/login.asp" as the endpoint.
                const int n = std::stoi(at.substr(5));
                const std::string endpoint = at.substr(at.find('/', 5));
                if (n == 0) return {H::reply(200, fairAnswer(endpoint))};
                return {H::redirect(307, "/hop/" + std::to_string(n - 1) + endpoint)};
            }
            if (at != path) return {H::reply(200, fairAnswer(at))};
            const std::string fair = fairAnswer(at);
            switch (trick) {
                case Trick::CutClose:
                    // The second argument exceeds what is sent: for the 13 characters of
                    // "success:10001" it is 42. The upload's "OK" is shorter than 11, so it goes
                    // out in full with 31 beside it, and only the length can show that the reply
                    // is incomplete.
                    return {H::cut(fair.substr(0, 11), fair.size() + 29)};
                case Trick::CutReset:
                    return {H::cut(fair.substr(0, 11), fair.size() + 29), H::End::Reset};
                case Trick::Bomb:
                    return {H::reply(200, H::gzipBomb(64 << 20), "Content-Encoding: gzip\r\n")};
                case Trick::ToElsewhere:
                    // A 307 asks the client to repeat the same method and body at the new address.
                    // The other host would answer fairly, so following it would look like a
                    // success; elsewhere.seen() shows whether anything arrived there.
                    return {H::redirect(307, elsewhere.origin() + r.target)};
                case Trick::FiveHops:
                    // The first redirect leads to /hop/4, then come 3, 2, 1 and 0, which makes
                    // five redirects before the answer. Starting at /hop/5 makes six.
                    return {H::redirect(307, "/hop/4" + at)};
                case Trick::SixHops:
                    return {H::redirect(307, "/hop/5" + at)};
            }
            return {};
        });
        // Each play() makes a new service with its own origin, so the site has to be set again
        // before the next login or upload.
        state.site = service->origin() + "/";
    }

    template <class Start>
    void run(Start start, const std::function<bool()>& finished) {
        // Network replies need Qt's event loop while the client's own work may wait on the virtual
        // loop, so a 5 ms timer runs the latter from inside the former. Quitting happens only in
        // that timer, after exec() has begun, so a start that finishes at once is still noticed.
        // After 10 s the wait ends anyway and the caller returns an empty optional.
        start();
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            loop.runUntilIdle();
            if (finished()) wait.quit();
        });
        poll.start(5);
        QTimer::singleShot(10'000, &wait, &QEventLoop::quit);
        wait.exec();
    }

    std::optional<LoginOutcome> login() {
        std::optional<LoginOutcome> outcome;
        run([&] { cloud.login("jo", "Pa55word", [&](const LoginOutcome& o) { outcome = o; }); },
            [&] { return outcome.has_value(); });
        return outcome;
    }
    std::optional<bool> upload() {
        std::optional<bool> outcome;
        run(
            [&] {
                cloud.uploadDetailLog("10001", "03/10/2026,12:00:05,T,72\r\n",
                                      [&](bool ok) { outcome = ok; });
            },
            [&] { return outcome.has_value(); });
        return outcome;
    }

    // A host that would take whatever it is sent.
    H elsewhere{[](const H::Request& r) {
        return H::Answer{H::reply(200, fairAnswer(r.target.substr(0, r.target.find('?'))))};
    }};
    std::unique_ptr<H> service;
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1'773'140'400, 0};
    engine::Log log;
    AppState state;
    Database db{log};
    QtHttp http;
    Cloud cloud{http, log, db, state};
};

const Trick kTricks[] = {Trick::CutClose,    Trick::CutReset, Trick::Bomb,
                         Trick::ToElsewhere, Trick::FiveHops, Trick::SixHops};

TEST_F(CloudHostile, LoginLinksOnlyWhatTheServiceSentWhole) {
    for (const char* step : {"/login.asp", "/ovyuser.asp"}) {
        for (const Trick trick : kTricks) {
            SCOPED_TRACE(std::string(step) + ": " + name(trick));
            play(step, trick);
            // One database serves all twelve rounds, two steps by six tricks, and successful
            // rounds leave profiles behind, so the count is compared with this round's start.
            const std::size_t usersBefore = db.users().size();
            const auto outcome = login();
            ASSERT_TRUE(outcome) << "the login never ended";
            EXPECT_TRUE(elsewhere.seen().empty()) << "the login went to another host";
            if (trick == Trick::FiveHops) {
                EXPECT_EQ(outcome->result, LoginResult::Success);
                ASSERT_EQ(db.users().size(), usersBefore + 1);
                EXPECT_EQ(db.getCurrentUser()->ovyUserId, "10001");
                EXPECT_EQ(db.getCurrentUser()->mhigh, 170);
                continue;
            }
            EXPECT_EQ(outcome->result, LoginResult::TransportFailure);
            EXPECT_EQ(db.users().size(), usersBefore) << "a profile was linked from a broken reply";
        }
    }
}

TEST_F(CloudHostile, AWorkoutCountsUploadedOnlyWhenTheServiceTookItWhole) {
    for (const Trick trick : kTricks) {
        SCOPED_TRACE(name(trick));
        play("/server_upload.php", trick);
        const auto uploaded = upload();
        // This asks whether an outcome came at all; the next line looks at the outcome itself.
        ASSERT_TRUE(uploaded) << "the upload never ended";
        EXPECT_EQ(*uploaded, trick == Trick::FiveHops);
        EXPECT_TRUE(elsewhere.seen().empty()) << "the workout went to another host";
    }
}

}  // namespace
