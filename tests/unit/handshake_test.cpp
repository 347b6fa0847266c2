/*
 * Plays the console's side of the exchange that follows a connection and checks what the app asks,
 * what it learns and when it is done. Each accepted answer makes the app send its next frame, and
 * the device type in the identity answer decides which limits are asked for. The tests bring the
 * link up, let a second pass on the rig's loop and feed answers one by one in the order of the
 * questions. After the last answer isEndDeviceStatusQuery turns true, and frames go to the workout
 * branch until the link drops.
 */
#include <gtest/gtest.h>

#include "support/AppRig.h"

namespace {

using Frames = std::vector<std::string>;

class Handshake : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A new app for each case of a table.
    void fresh() {
        // Replacing the rig drops the app, its state and its log, so the cases of a table do not
        // affect each other. refreshes belongs to the fixture and is not reset.
        rig = std::make_unique<AppRig>();
        rig->app.start();
        rig->loop.advance(1000);  // the menu is in place
        rig->app.hooks.refreshBtnConnect = [this] { ++refreshes; };
    }
    // The app waits a second after the link is up before it sends 04; without the advance there
    // would be no question to answer.
    void connect() {
        rig->bridge.linkUp();
        rig->loop.advance(1000);
    }
    // Answers each frame the app sends with the next answer, collecting what it sends.
    Frames play(const Frames& answers) {
        // Takes what was sent before the first answer too, so the list includes the question which
        // that answer belongs to.
        Frames sent = rig->takeSpoken();
        for (const auto& a : answers) {
            rig->answer(a);
            for (auto& f : rig->takeSpoken()) sent.push_back(f);
        }
        return sent;
    }
    std::unique_ptr<AppRig> rig;
    int refreshes = 0;
};

const Frames kCommon = {"04AA000000", "C2AA000000"};

TEST_F(Handshake, WholeExchangePerDeviceType) {
    struct Case {
        const char* type;
        const char* device;
        Frames answers;  // after the identity answer
        Frames frames;   // everything the app sends
        bool identified;
    };
    // After 81, the unit system, the type sets the questions. A treadmill is asked 72 and 71,
    // lowest and highest speed, then 75 and 76, highest and lowest incline; a bike only 75 and 76;
    // an elliptical 74, its resistance, before those two. The answer to E6 ends the exchange and
    // brings no further frame.
    const Case cases[] = {
        {"11", "DEV_Treadmill",
         {"E2AA000000", "E9AA000000", "A1AAAA0000", "A1AA005000", "A1AA140000", "A1AA0F0000", "A1AA000000",
          "E4AA000000", "E6AA000000"},
         {"0400000000", "C200000000", "0200000000", "E200000000", "E9AA000000", "A181000000", "A172000000",
          "A171000000", "A175000000", "A176000000", "E400460001", "E623000001"},
         true},
        {"22", "DEV_Bike",
         {"E2AA000000", "E9AA000000", "A1AAAA0000", "A1AA100000", "A1AA000000", "E4AA000000", "E6AA000000"},
         {"0400000000", "C200000000", "0200000000", "E200000000", "E9AA000000", "A181000000", "A175000000",
          "A176000000", "E400460001", "E623000001"},
         true},
        {"44", "DEV_Elliptical",
         {"E2AA000000", "E9AA000000", "A1AAAA0000", "A1AA180000", "A1AA100000", "A1AA000000", "E4AA000000",
          "E6AA000000"},
         {"0400000000", "C200000000", "0200000000", "E200000000", "E9AA000000", "A181000000", "A174000000",
          "A175000000", "A176000000", "E400460001", "E623000001"},
         true},
        // A console of unknown type reads its limits as an elliptical does, and is then ready for a
        // workout.
        {"33", "DEV_Unknow",
         {"E2AA000000", "E9AA000000", "A1AAAA0000", "A1AA100000", "A1AA100000", "A1AA010000", "E4AA000000",
          "E6AA000000"},
         {"0400000000", "C200000000", "0200000000", "E200000000", "E9AA000000", "A181000000", "A174000000",
          "A175000000", "A176000000", "E400460001", "E623000001"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        fresh();
        connect();
        Frames answers = kCommon;
        answers.push_back(std::string("02AA") + c.type + "2D00");
        answers.insert(answers.end(), c.answers.begin(), c.answers.end());
        EXPECT_EQ(play(answers), c.frames);
        EXPECT_EQ(rig->app.state.device, c.device);
        EXPECT_EQ(rig->app.state.modelId, "2D");
        EXPECT_EQ(rig->app.state.isEndDeviceStatusQuery, c.identified);
        EXPECT_EQ(rig->app.state.canTouch, c.identified);
        if (c.identified) {
            EXPECT_EQ(rig->app.state.queryCmd, "91");
        }
    }
}

TEST_F(Handshake, ConnectingLocksTouchAndWaitsASecond) {
    // linkUp is called directly, since connect() would let the second pass that is measured here:
    // 999 ms bring nothing, one more brings 04.
    rig->bridge.linkUp();
    EXPECT_TRUE(rig->app.state.isConnected);
    EXPECT_FALSE(rig->app.state.canTouch);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(rig->app.state.queryCmd, "04");
    rig->loop.advance(999);
    EXPECT_TRUE(rig->bridge.spoken.empty());
    rig->loop.advance(1);
    EXPECT_EQ(rig->takeSpoken(), Frames{"0400000000"});
    EXPECT_TRUE(rig->log.contains("speak:0400000000"));
}

struct LimitCase {
    const char* model;
    const char* unitAnswer;  // answer to 81
    const char* minAnswer;   // answer to 72
    double minSpeed;
    bool fallbackLogged;
};

TEST_F(Handshake, MinimumSpeedAndItsFallbacks) {
    // AA in the unit answer is metric, FF imperial. When 72 is refused with A1FF, model and unit
    // choose the value: 2D gets 1 or 0.6, 1A gets 0.8 or 0.5. The last two rows do answer 72, so
    // the value is read and no fallback is logged.
    const LimitCase cases[] = {
        {"2D", "A1AAFF0000", "A1FF000000", 0.6, true}, {"2D", "A1AAAA0000", "A1FF000000", 1, true},
        {"2C", "A1AAAA0000", "A1FF000000", 1, true},   {"1A", "A1AAAA0000", "A1FF000000", 0.8, true},
        {"1A", "A1AAFF0000", "A1FF000000", 0.5, true}, {"1A", "A1AAAA0000", "A1AA005000", 0.8, false},
        {"1A", "A1AAAA0000", "A1AA000500", 0.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.unitAnswer + " " + c.minAnswer);
        fresh();
        rig->log.clear();
        connect();
        play({"04AA000000", "C2AA000000", std::string("02AA11") + c.model + "00", "E2AA000000", "E9AA000000",
              c.unitAnswer, c.minAnswer});
        EXPECT_DOUBLE_EQ(rig->app.state.minSpeed, c.minSpeed);
        EXPECT_EQ(rig->app.state.queryCmd, "71");
        bool logged = false;
        for (const auto& l : rig->log.lines()) logged |= l.rfind("now min speed is ", 0) == 0;
        EXPECT_EQ(logged, c.fallbackLogged);
    }
}

TEST_F(Handshake, LimitsFromAnswers) {
    connect();
    play({"04AA000000", "C2AA000000", "02AA441A00", "E2AA000000", "E9AA000000", "A1AAAA0000", "A1FF000000",
          "A1AA0F0000", "A1AA030100"});
    EXPECT_EQ(rig->app.state.maxResistance, 16);  // refused 74
    EXPECT_EQ(rig->app.state.maxIncline, 15);
    // In A1AA030100 the byte after the 3 is a sign: 01 makes it -3, while the 00 in the
    // treadmill's last answer below leaves 3.
    EXPECT_EQ(rig->app.state.minIncline, -3);
    EXPECT_EQ(rig->app.state.queryCmd, "76");

    fresh();
    connect();
    play({"04AA000000", "C2AA000000", "02AA112D00", "E2AA000000", "E9AA000000", "A1AAAA0000", "A1AA010500",
          "A1AA120A00", "A1AA0C0000", "A1AA030000"});
    // The second byte's decimal digits go behind the point: 01 05 is 1.5, and 12 0A, which is 18
    // and 10, is 18.10. Dividing that byte by a fixed 10 or 100 would get one of the two wrong.
    EXPECT_DOUBLE_EQ(rig->app.state.minSpeed, 1.5);
    EXPECT_DOUBLE_EQ(rig->app.state.maxSpeed, 18.1);
    EXPECT_EQ(rig->app.state.maxIncline, 12);
    EXPECT_EQ(rig->app.state.minIncline, 3);
}

TEST_F(Handshake, WeightFollowsStoredUnitSystem) {
    // The console answers imperial, but the stored setting decides what is sent.
    connect();
    const Frames sent = play({"04AA000000", "C2AA000000", "02AA222D00", "E2AA000000", "E9AA000000",
                              "A1AAFF0000", "A1AA100000", "A1AA000000"});
    // The last answer was the one to 76, so the last frame is E4 with the weight, 0x0046 = 70.
    EXPECT_EQ(sent.back(), "E400460001");
    EXPECT_EQ(rig->app.state.setting.isMetric, 1);

    fresh();
    // An imperial user, as the settings screen leaves it: stored and in the App state.
    rig->app.db.saveSetting(1, 2, 0);
    rig->app.state.setting.isMetric = 2;
    connect();
    const Frames imperial = play({"04AA000000", "C2AA000000", "02AA222D00", "E2AA000000", "E9FF000000",
                                  "A1AAAA0000", "A1AA100000", "A1AA000000"});
    // The fifth frame tells the console the stored unit system: E9FF for imperial, where a metric
    // user sends E9AA.
    EXPECT_EQ(imperial[4], "E9FF000000");
    // 0x009A is 154, the 70 of the metric case in pounds, although the console answered metric
    // this time.
    EXPECT_EQ(imperial.back(), "E4009A0001");
}

TEST_F(Handshake, RefusalsAndStrayFramesAreIgnored) {
    connect();
    // Only the answer to 04 counts. C2FF refuses the open question; the others are not hex, cut
    // short, empty or belong to other questions.
    play({"04AA000000", "C2FF000000", "0G00000000", "A1AA", "A1", "", "E2FF000000"});
    // Nothing moved the exchange on from C2, and no garbage identified the link.
    EXPECT_EQ(rig->app.state.queryCmd, "C2");
    EXPECT_FALSE(rig->app.state.isEndDeviceStatusQuery);
    EXPECT_TRUE(rig->log.contains("C2:RRRRRR:A1AA"));
    EXPECT_TRUE(rig->log.contains("C2:RRRRRR:C2FF000000"));
}

TEST_F(Handshake, AnswersAreMatchedByPrefixAndReadOnlyWhenLongEnough) {
    connect();
    ASSERT_EQ(rig->takeSpoken(), Frames{"0400000000"});
    // "04AA" and "C2AA" carry all the exchange reads from them; an identity without its model byte
    // and limits without their value bytes are ignored like any unexpected answer.
    EXPECT_EQ(play({"04AA"}), Frames{"C200000000"});
    EXPECT_EQ(play({"c2aa00"}), Frames{"0200000000"});
    EXPECT_TRUE(play({"02AA11", "02AA"}).empty());
    EXPECT_EQ(rig->app.state.modelId, "");
    EXPECT_EQ(play({"02AA112D"}), Frames{"E200000000"});
    EXPECT_EQ(rig->app.state.modelId, "2D");
    EXPECT_EQ(play({"E2AA", "E9"}), (Frames{"E9AA000000", "A181000000"}));
    EXPECT_TRUE(play({"A1AA"}).empty()) << "the unit system is byte 3";
    EXPECT_EQ(play({"A1AAAA"}), Frames{"A172000000"});
    EXPECT_TRUE(play({"A1AA00"}).empty()) << "the lowest speed is bytes 3 and 4";
    EXPECT_EQ(play({"A1FF"}), Frames{"A171000000"}) << "a refusal needs no value bytes";
    EXPECT_DOUBLE_EQ(rig->app.state.minSpeed, 1);
    // Two value bytes do for the highest speed and the lowest incline, one for the highest
    // incline, and E4 and E6 pass on their first byte alone. Five answers give four frames, as the
    // last one ends the exchange.
    EXPECT_EQ(play({"A1AA1400", "A1AA0F", "A1AA0000", "E4", "E6"}), (Frames{"A175000000", "A176000000",
                                                                          "E400460001", "E623000001"}));
    EXPECT_TRUE(rig->app.state.isEndDeviceStatusQuery);
}

TEST_F(Handshake, SecondConnectingRestartsFromTheTop) {
    connect();
    play({"04AA000000", "C2AA000000", "02AA112D00", "E2AA000000", "E9AA000000", "A1AAAA0000", "A1AA005000",
          "A1AA140000", "A1AA0F0000", "A1AA000000", "E4AA000000", "E6AA000000"});
    ASSERT_TRUE(rig->app.state.isEndDeviceStatusQuery);
    // No linkDown comes before: a second link-up alone clears the finished state and starts again
    // at 04.
    connect();
    EXPECT_FALSE(rig->app.state.isEndDeviceStatusQuery);
    EXPECT_EQ(rig->takeSpoken(), Frames{"0400000000"});
}

TEST_F(Handshake, FramesAfterDisconnectingAreReadByTheHandshakeBranch) {
    connect();
    play({"04AA000000", "C2AA000000", "02AA112D00", "E2AA000000", "E9AA000000", "A1AAAA0000", "A1AA005000",
          "A1AA140000", "A1AA0F0000", "A1AA000000", "E4AA000000", "E6AA000000"});
    std::vector<std::string> branch;
    // Gets the frames once the exchange is finished, so the size of branch tells which side read a
    // frame.
    rig->app.hooks.workoutBranch = [&](const std::string& f, const ByteList&) { branch.push_back(f); };
    rig->answer("A1AA050000");
    EXPECT_EQ(branch.size(), 1u);
    rig->bridge.linkDown();
    EXPECT_FALSE(rig->app.state.isConnected);
    EXPECT_FALSE(rig->app.state.isEndDeviceStatusQuery);
    EXPECT_TRUE(rig->log.contains("disconnecting"));
    rig->answer("A1AA050000");
    EXPECT_EQ(branch.size(), 1u);
    EXPECT_TRUE(rig->takeSpoken().empty());
}

TEST_F(Handshake, ResendReadsLimitsAgainWithoutIdentity) {
    rig->app.bluetooth.resendUserAndSettingToDevice();  // not connected: nothing
    rig->loop.advance(0);
    EXPECT_TRUE(rig->takeSpoken().empty());
    connect();
    play({"04AA000000", "C2AA000000", "02AA112D00", "E2AA000000", "E9AA000000", "A1AAAA0000", "A1AA005000",
          "A1AA140000", "A1AA0F0000", "A1AA000000", "E4AA000000", "E6AA000000"});
    rig->app.bluetooth.resendUserAndSettingToDevice();
    rig->loop.advance(0);
    EXPECT_FALSE(rig->app.state.isEndDeviceStatusQuery);
    // Starts at E2, with no 04, C2 or 02 and no wait of a second; the type learned earlier still
    // leads to the treadmill's questions 72 and 71.
    const Frames sent = play({"E2AA000000", "E9AA000000", "A1AAAA0000", "A1AA003C00", "A1AA100000",
                              "A1AA0A0000", "A1AA020100", "E4AA000000", "E6AA000000"});
    EXPECT_EQ(sent, (Frames{"E200000000", "E9AA000000", "A181000000", "A172000000", "A171000000",
                            "A175000000", "A176000000", "E400460001", "E623000001"}));
    EXPECT_DOUBLE_EQ(rig->app.state.minSpeed, 0.6);
    EXPECT_EQ(rig->app.state.minIncline, -2);
    EXPECT_TRUE(rig->app.state.isEndDeviceStatusQuery);
}

}  // namespace
