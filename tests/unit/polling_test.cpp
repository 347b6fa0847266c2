/*
 * Checks the chain of queries that runs during a workout, where each answer from the console
 * triggers the next frame. identify() sets up a connected console whose start frame is out,
 * start() accepts it and waits out the countdown, and run() then plays the console, answering
 * frame by frame and collecting what the chain sends. The tests cover the order of queries per
 * device, the pushes of changed set-points in between, which answers are read, and how the end, a
 * pause or a refusal stops the chain.
 */
#include "plugins/polling.h"

#include <gtest/gtest.h>

#include "support/AppRig.h"

namespace {

using Frames = std::vector<std::string>;

// An identified console with a started workout, every set-point synced.
class Polling : public ::testing::Test {
protected:
    void identify(const std::string& device) {
        rig = std::make_unique<AppRig>();
        // A bare "A1" counts as a query in run(), so its first answer is a plain one even if no
        // frame has been collected yet.
        lastSent = "A1";
        rig->app.start();
        rig->loop.advance(1000);
        auto& s = rig->app.state;
        s.isConnected = true;
        s.isEndDeviceStatusQuery = true;
        s.device = device;
        s.queryCmd = "E1";
        s.canReadDatas = true;
        // With all set-points synced no push gets into the rotation; tests that want pushes clear
        // the flags afterwards.
        s.isSyncedSpeed = s.isSyncedIncline = s.isSyncedResistance = true;
        // The start frame is out, as a program's start sequence leaves it.
        rig->app.bluetooth.sendCommand("E1");
        // Moves no time but lets the queued start frame go out, so it can be dropped here.
        rig->loop.advance(0);
        rig->takeSpoken();
    }
    void start() {
        rig->answer("E1AA000000", 4000);
        const Frames sent = rig->takeSpoken();
        if (!sent.empty()) lastSent = sent.back();
    }
    // Answers n frames as a console does: a query with the given answer (the status query with
    // "running" unless an answer is given), a command with its code and "AA"; returns what the chain
    // sent.
    Frames run(int n, const std::string& given = "") {
        // Frames already waiting are taken too and come first in the result, so n answers after a
        // countdown give n + 1 frames.
        Frames sent = rig->takeSpoken();
        for (int i = 0; i < n; ++i) {
            const std::string last = sent.empty() ? lastSent : sent.back();
            const std::string answer = !given.empty() ? given : last == "A191000000" ? "A1AA030000" : "A1AA000000";
            // A given A1 answer is used only for a query; a push still gets its own code, so
            // D0021E0000 is answered with D0AA000000. Given answers with another code, such as E2,
            // are sent whatever came last.
            rig->answer(last.rfind("A1", 0) == 0 || answer.rfind("A1", 0) != 0 ? answer : last.substr(0, 2) + "AA000000", 0);
            for (auto& f : rig->takeSpoken()) sent.push_back(f);
        }
        // Kept for the next call, which has to answer this frame if no newer one is waiting.
        if (!sent.empty()) lastSent = sent.back();
        return sent;
    }
    std::unique_ptr<AppRig> rig;
    std::string lastSent = "A1";
};

Frames queries(std::initializer_list<const char*> codes) {
    Frames out;
    for (const char* c : codes) out.push_back(std::string("A1") + c + "000000");
    return out;
}

TEST_F(Polling, RotationPerDeviceType) {
    struct Case {
        const char* device;
        Frames expected;
    };
    // The lists run on past the last query to show that each rotation starts again at 91.
    const Case cases[] = {
        {"DEV_Treadmill", queries({"91", "89", "82", "83", "85", "86", "87", "88", "91", "89"})},
        {"DEV_Bike", queries({"91", "89", "82", "83", "84", "85", "86", "87", "8A", "91", "89"})},
        {"DEV_Elliptical", queries({"91", "89", "82", "83", "84", "85", "86", "87", "88", "8A", "8C", "91"})},
        {"DEV_Unknow", queries({"91", "89", "82", "83", "84", "85", "86", "87", "8A", "91"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        identify(c.device);
        rig->answer("E1AA000000", 3999);
        EXPECT_TRUE(rig->takeSpoken().empty()) << "nothing is polled during the countdown";
        rig->loop.advance(1);
        EXPECT_TRUE(rig->log.contains("delayStart engage"));
        const auto sent = run(static_cast<int>(c.expected.size()) - 1);
        EXPECT_EQ(sent, c.expected);
    }
}

TEST_F(Polling, PushesGoFirstAndOnlyAfterAQuery) {
    identify("DEV_Treadmill");
    auto& s = rig->app.state;
    s.isSyncedSpeed = s.isSyncedIncline = false;
    // 2.3 goes out as 02 1E, a whole part and 30 hundredths, and -2 as 02 01, the size and a sign
    // byte. Each push is followed by 91, not by the query that was next.
    s.cmdSpeed = 2.3;
    s.cmdIncline = -2;
    rig->answer("E1AA000000", 4000);
    // The first frame after the countdown is a query; the pushes follow, each after a "91".
    EXPECT_EQ(run(5), (Frames{"A191000000", "D0021E0000", "A191000000", "D202010000", "A191000000",
                              "A189000000"}));
    EXPECT_TRUE(s.isSyncedSpeed && s.isSyncedIncline);
}

TEST_F(Polling, PushFramesPerDeviceType) {
    struct Case {
        const char* device;
        bool speed, incline, resistance;  // which set-points are unsynced
        Frames pushes;
    };
    // D2 carries the incline on a bike and an elliptical but the resistance on the unknown type.
    // The elliptical sends its resistance apart as D3, and before the incline.
    const Case cases[] = {
        {"DEV_Bike", false, true, false, {"D207000000"}},
        {"DEV_Unknow", false, false, true, {"D205000000"}},
        {"DEV_Elliptical", false, true, true, {"D305000000", "D203000000"}},
        {"DEV_Treadmill", false, false, true, {}},  // a treadmill has no resistance to push
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        identify(c.device);
        auto& s = rig->app.state;
        s.isSyncedSpeed = !c.speed;
        s.isSyncedIncline = !c.incline;
        s.isSyncedResistance = !c.resistance;
        s.cmdIncline = c.device == std::string("DEV_Bike") ? 7 : 3;
        s.cmdResistance = 5;
        // Six answers leave room for two pushes, each with a 91 after it, and for queries that
        // would show a third.
        rig->answer("E1AA000000", 4000);
        Frames pushes;
        for (const auto& f : run(6))
            if (f[0] == 'D') pushes.push_back(f);
        EXPECT_EQ(pushes, c.pushes);
    }
}

TEST_F(Polling, DispatchByPendingQueryAndReadGate) {
    identify("DEV_Treadmill");
    std::vector<std::string> reads;
    auto& h = rig->app.hooks;
    auto record = [&](const char* name) { return [&reads, name](const ByteList&) { reads.push_back(name); }; };
    h.readSpeed = record("speed");
    h.readIncline = record("incline");
    h.readTime = record("time");
    h.readDistance = record("distance");
    h.readStatus = record("status");
    start();
    // Closed after the start; with the gate shut, time, speed and incline are dropped, but status
    // and distance are still read.
    rig->app.state.canReadDatas = false;
    // 91 status, 89 time (gated), 82 speed (gated), 83 incline (gated), 85 distance
    run(5);
    EXPECT_EQ(reads, (std::vector<std::string>{"status", "distance"}));
    // A refused query is not applied, but the chain still moves on.
    reads.clear();
    rig->app.state.canReadDatas = true;
    const auto sent = run(2, "A1FF000000");
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Polling, AnswerWhilePendingIsAStartCodeReadsNothing) {
    identify("DEV_Treadmill");
    int reads = 0;
    rig->app.hooks.readSpeed = [&](const ByteList&) { ++reads; };
    rig->app.hooks.readStatus = [&](const ByteList&) { ++reads; };
    // Set by hand, because the start is never accepted here: the chain moves on to 91 although the
    // pending code is E1.
    rig->app.state.isStart = true;
    rig->app.state.isCanLoopAskBT = true;
    EXPECT_EQ(run(1), queries({"91"}));
    EXPECT_EQ(reads, 0);
}

TEST_F(Polling, EndSendsOneEndFrame) {
    identify("DEV_Treadmill");
    rig->app.hooks.readTime = [this](const ByteList&) { rig->app.state.isEnd = true; };
    start();
    run(1);  // 91 answered, 89 sent
    // The time handler ends the workout, and the end frame takes the place of the next query 100
    // ms after the answer.
    rig->answer("A1AA000100", 99);
    EXPECT_TRUE(rig->takeSpoken().empty());
    rig->loop.advance(1);
    EXPECT_EQ(rig->takeSpoken(), Frames{"E200000000"});
    // Further answers to the end frame bring neither a second one nor a new query.
    EXPECT_TRUE(run(3, "E2AA000000").empty());
}

TEST_F(Polling, PauseStopsTheChainAndAcceptedStartResumesIt) {
    identify("DEV_Treadmill");
    start();
    run(2);
    // As a pause from the app leaves it.
    rig->app.state.isPause = true;
    rig->app.state.isCanLoopAskBT = false;
    // Answers that still come in during the pause must not wake the chain.
    EXPECT_TRUE(run(2).empty());
    rig->app.bluetooth.sendCommand("E1");  // the resume
    rig->loop.advance(0);
    rig->takeSpoken();
    rig->answer("E1AA000000", 4000);
    EXPECT_FALSE(rig->app.state.isPause);
    EXPECT_EQ(rig->takeSpoken().size(), 1u);
}

TEST_F(Polling, RefusedStartLocksTouch) {
    identify("DEV_Treadmill");
    rig->app.state.canTouch = true;
    // Waits longer than the 4000 ms countdown, so a start that went ahead in spite of the refusal
    // would show up as a query.
    rig->answer("E1FF000000", 5000);
    EXPECT_FALSE(rig->app.state.canTouch);
    EXPECT_FALSE(rig->app.state.isStart);
    EXPECT_TRUE(rig->takeSpoken().empty());
}

TEST(PollingRotation, NextQuery) {
    // The leading :: is needed, since the fixture above has the same name. 88 is the last code of
    // a treadmill's rotation and leads back to 91, as does a code that is not in the rotation.
    EXPECT_EQ(::Polling::nextQuery("DEV_Treadmill", "88"), "91");
    EXPECT_EQ(::Polling::nextQuery("DEV_Treadmill", "91"), "89");
    EXPECT_EQ(::Polling::nextQuery("DEV_Treadmill", "84"), "91");  // a bike code on a treadmill
    EXPECT_EQ(::Polling::nextQuery("DEV_Bike", "D2"), "91");
    EXPECT_EQ(::Polling::nextQuery("DEV_Elliptical", "8A"), "8C");
}

}  // namespace
