// Answers that are shorter than five bytes, as a noisy link or a half-read buffer hands them over: the
// branch is still chosen by the answer's first digits, and a workout's polling never stalls on one.

#include <gtest/gtest.h>

#include "workout_rig.h"

namespace {

using Frames = std::vector<std::string>;

sim::ConsoleConfig silentOn(std::string code) {
    auto c = sim::ConsoleConfig::treadmill();
    c.ignore.insert(std::move(code));
    return c;
}

TEST(ShortAnswer, WorkoutChainMovesOnPastAnAnswerTooShortToRead) {
    struct Case {
        const char* pending;
        const char* answer;
        const char* next;
    };
    // The console stays silent on the pending query; the short answer arrives in its place.
    const Case cases[] = {{"85", "A1AA05", "A186000000"},
                          {"89", "A1AA", "A182000000"},
                          {"82", "A1aa0", "A183000000"},
                          {"86", "A1AAZZ0000", "A187000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        WorkoutRig rig(silentOn(c.pending));
        rig.openQuick();
        rig.startWorkout();
        rig.advance(3000);
        const std::string query = std::string("A1") + c.pending + "000000";
        ASSERT_EQ(rig.receivedFrom(0).back(), query) << "the chain waits for the unanswered query";
        const std::string distance = rig.text("distance");
        const auto mark = rig.mark();
        rig.app().hooks.readMessage(c.answer);
        // The query went out more than once: the answers to the other sends may still come.
        rig.advance(3000);
        const auto after = rig.receivedFrom(mark);
        ASSERT_FALSE(after.empty()) << "the workout stalled";
        EXPECT_EQ(after.front(), c.next);
        EXPECT_EQ(rig.text("distance"), distance) << "nothing was read from the short answer";
        EXPECT_TRUE(rig.sim.log.contains(std::string(c.pending) + ":RRRRRR:" + c.answer));
    }
}

TEST(ShortAnswer, HandshakeActsOnAnAnswerMatchedByItsPrefix) {
    SimRig rig(silentOn("04"));
    rig.start();
    rig.bridge.connect();
    rig.loop.advance(1500);
    ASSERT_EQ(rig.received(), Frames{"0400000000"});
    rig.app.hooks.readMessage("04AA");
    rig.loop.advance(2000);
    const auto& sent = rig.received();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1], "C200000000");
    EXPECT_TRUE(rig.app.state.isEndDeviceStatusQuery) << "the rest of the exchange ran on the console";
    EXPECT_EQ(rig.app.state.device, "DEV_Treadmill");
}

}  // namespace
