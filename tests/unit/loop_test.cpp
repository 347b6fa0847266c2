/*
 * Exercises the engine's timing and byte-stream basics: a loop whose virtual time moves on
 * request, a clock derived from it, a log of bounded length, and a splitter that cuts a byte
 * stream into five-byte frames. The loop is the common base: the clock adds its time to a start
 * epoch, and the splitter uses it to measure silence. As nothing waits for real time, results can
 * be checked at exact milliseconds. Frames are written as ten hex digits and turned into bytes
 * before they are fed.
 */
#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/FrameSplitter.h"
#include "engine/Log.h"
#include "engine/Loop.h"

namespace {

TEST(VirtualLoop, RunsByDueTimeThenSchedulingOrder) {
    engine::VirtualLoop loop;
    std::string order;
    loop.after(20, [&] { order += 'c'; });
    loop.after(10, [&] { order += 'a'; });
    loop.after(10, [&] { order += 'b'; });
    // Scheduled last but due first. The timer it adds from inside still runs within the same
    // advance, after a and b, because equal due times go by order of scheduling.
    loop.after(0, [&] {
        order += '0';
        loop.after(10, [&] { order += 'x'; });  // due at 10, scheduled after a and b
    });
    loop.advance(15);
    EXPECT_EQ(order, "0abx");
    EXPECT_EQ(loop.nowMs(), 15);
    // This ends exactly at 20, the due time of c: a timer due at the end of an advance still runs.
    loop.advance(5);
    EXPECT_EQ(order, "0abxc");
}

TEST(VirtualLoop, TimersSeeTheirOwnDueTime) {
    engine::VirtualLoop loop;
    std::int64_t seen = -1;
    // While the callback runs the time is 250, not the 1000 the advance ends at, so a timer set
    // from inside a callback counts from the moment it was due.
    loop.after(250, [&] { seen = loop.nowMs(); });
    loop.advance(1000);
    EXPECT_EQ(seen, 250);
    EXPECT_EQ(loop.nowMs(), 1000);
}

TEST(VirtualLoop, CancelAndRunUntilIdle) {
    engine::VirtualLoop loop;
    int runs = 0;
    const auto id = loop.after(5, [&] { ++runs; });
    loop.after(7, [&] { ++runs; });
    loop.cancel(id);
    loop.cancel(id);  // twice is harmless
    // With the first timer cancelled only the one at 7 is left, and time jumps to it and stops
    // there.
    EXPECT_TRUE(loop.runUntilIdle());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(loop.nowMs(), 7);

    // The function refers to itself by reference and schedules its next run each time, so the loop
    // never becomes idle. The limit makes runUntilIdle give up and return false instead of running
    // on forever.
    std::function<void()> forever = [&] { loop.after(1, forever); };
    forever();
    EXPECT_FALSE(loop.runUntilIdle(100));
}

TEST(Clock, CivilConversions) {
    struct Case {
        std::int64_t epoch;
        std::int32_t offset;
        const char* text;
        int weekday;
    };
    // Weekdays count from Sunday as 0, so Thursday, 1970-01-01, is 4. Offsets of -4 and -5 hours
    // put the same instant on either side of midnight, which changes both date and weekday. The
    // last case is a leap day in a century year.
    const Case cases[] = {{0, 0, "1970-01-01 00:00:00", 4},
                          {1798000000, 0, "2026-12-23 04:26:40", 3},
                          {1798000000, -4 * 3600, "2026-12-23 00:26:40", 3},
                          {1798000000, -5 * 3600, "2026-12-22 23:26:40", 2},
                          {951782400, 0, "2000-02-29 00:00:00", 2}};
    for (const auto& c : cases) {
        const auto t = engine::civilFromEpoch(c.epoch, c.offset);
        EXPECT_EQ(engine::formatDateTime(t), c.text);
        EXPECT_EQ(t.weekday, c.weekday) << c.text;
        // A civil time does not carry its offset, so the way back gives local seconds: at -4
        // hours, 1797985600 instead of 1798000000.
        EXPECT_EQ(engine::epochFromCivil(t), c.epoch + c.offset);
    }
}

TEST(Clock, LoopClockFollowsVirtualTime) {
    engine::VirtualLoop loop;
    engine::LoopClock clock(loop, 1798000000, 3600);
    loop.advance(61'500);
    // The half second is dropped: 61,500 ms count as 61 s. The local time adds the offset of one
    // hour, so 04:26:40 becomes 05:27:41.
    EXPECT_EQ(clock.epochSeconds(), 1798000061);
    EXPECT_EQ(engine::formatDateTime(clock.localNow()), "2026-12-23 05:27:41");
}

TEST(Log, KeepsRecentLinesAndForwards) {
    engine::Log log(3);
    std::vector<std::string> forwarded;
    log.setSink([&](std::string_view l) { forwarded.emplace_back(l); });
    for (const char* l : {"a", "b", "c", "d"}) log.write(l);
    EXPECT_EQ(std::vector<std::string>(log.lines().begin(), log.lines().end()),
              (std::vector<std::string>{"b", "c", "d"}));
    // takeNew returns what was written since the last call and is still held. The "a" was pushed
    // out by the fourth line and is missing here, though the sink received it.
    EXPECT_EQ(log.takeNew(), (std::vector<std::string>{"b", "c", "d"}));
    log.write("e");
    EXPECT_EQ(log.takeNew(), (std::vector<std::string>{"e"}));
    EXPECT_EQ(forwarded.size(), 5u);
    EXPECT_TRUE(log.contains("e"));

    engine::Log sinkOnly(0);  // the app's log when no script reads it back
    sinkOnly.setSink([&](std::string_view l) { forwarded.emplace_back(l); });
    sinkOnly.write("f");
    EXPECT_EQ(forwarded.back(), "f");
    EXPECT_TRUE(sinkOnly.lines().empty());
    EXPECT_TRUE(sinkOnly.takeNew().empty());
}

TEST(FrameSplitter, CutsStreamIntoFramesAndDropsStalePartials) {
    engine::VirtualLoop loop;
    std::vector<std::string> got;
    engine::FrameSplitter splitter(loop, [&](const std::string& f) { got.push_back(f); });
    const std::string a = engine::frameToBytes("04AA000000"), b = engine::frameToBytes("A1AA050A00");

    splitter.feed(a.substr(0, 2));
    loop.advance(50);
    // The 50 ms pause is shorter than the silence limit, so the first two bytes are kept. These
    // three complete the frame, and the sixth byte stays buffered as the start of the next.
    splitter.feed(a.substr(2) + b.substr(0, 1));
    EXPECT_EQ(got, (std::vector<std::string>{"04AA000000"}));
    // A lost byte: the partial frame is dropped after silence instead of shifting the next frame.
    loop.advance(engine::FrameSplitter::kSilenceMs);
    EXPECT_EQ(splitter.buffered(), 0u);
    // Had the old byte stayed, both frames would come out shifted by one.
    splitter.feed(b + a);
    EXPECT_EQ(got, (std::vector<std::string>{"04AA000000", "A1AA050A00", "04AA000000"}));
}

// A console that never falls silent: the splitter must find its place again from what it reads.
TEST(FrameSplitter, FindsTheFrameAgainByContent) {
    const auto raw = [](std::initializer_list<const char*> frames) {
        std::string out;
        for (const char* f : frames) out += engine::frameToBytes(f);
        return out;
    };
    // Built by count, because a "\0" literal converted to a string would end at once and be empty.
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::vector<std::string> reads;  // what each read of the link gives
        std::vector<std::string> frames;
        std::size_t skipped;
    };
    // skipped counts bytes, not frames. In the fragment case the buffered A1AA05 joins the next
    // read as A1AA05E1AA, which must not pass for an answer; in the last case A1AA02E1FF, just as
    // ambiguous, is a real one. The fourth stray byte is an A1 too, but no AA follows it. The
    // unknown code B7 costs its whole frame of five.
    const Case cases[] = {
        {"one stray byte in the same read", {nul + raw({"A1AA055000"})}, {"A1AA055000"}, 1},
        {"four stray bytes in the same read", {"\xAA\xFF\x12\xA1" + raw({"A1AA055000", "A1AA030000"})},
         {"A1AA055000", "A1AA030000"}, 4},
        {"a stray byte read alone", {nul, raw({"A1AA055000"}), raw({"A1AA030000"})}, {"A1AA055000", "A1AA030000"}, 1},
        {"a fragment before the start's answer", {raw({"A1AA055000"}).substr(0, 3), raw({"E1AA000000"}), raw({"A1AA030000"})},
         {"E1AA000000", "A1AA030000"}, 3},
        {"a refusal is a frame", {raw({"E1FF000000", "A1FF000000"})}, {"E1FF000000", "A1FF000000"}, 0},
        {"noise between answers", {raw({"A1AA010000"}), "\x31\x32", raw({"E2AA000000"})},
         {"A1AA010000", "E2AA000000"}, 2},
        {"an answer of no code the app sends", {raw({"B7AA000000"}), raw({"A1AA020000"})}, {"A1AA020000"}, 5},
        {"an answer whose value bytes look like a start", {raw({"A1AAE1AA00", "A1AA02E1FF"})},
         {"A1AAE1AA00", "A1AA02E1FF"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::VirtualLoop loop;
        std::vector<std::string> got;
        // The third argument judges frames by content; without it, as in the test before, any five
        // bytes make a frame.
        engine::FrameSplitter splitter(loop, [&](const std::string& f) { got.push_back(f); }, engine::looksLikeAnswer);
        // No pause between reads: silence never comes to help.
        for (const auto& r : c.reads) splitter.feed(r);
        EXPECT_EQ(got, c.frames);
        EXPECT_EQ(splitter.skipped(), c.skipped);
        EXPECT_EQ(splitter.buffered(), 0u);
    }
}

TEST(FrameSplitter, AnAnswerInTwoPiecesOnABusyMachineIsKept) {
    engine::VirtualLoop loop;
    std::vector<std::string> got;
    engine::FrameSplitter splitter(loop, [&](const std::string& f) { got.push_back(f); }, engine::looksLikeAnswer);
    const std::string a = engine::frameToBytes("A1AA055000");
    splitter.feed(a.substr(0, 3));
    // The silence limit must stay above this gap. Otherwise the three bytes would be dropped and
    // the last two would never make a frame.
    loop.advance(150);
    splitter.feed(a.substr(3));
    EXPECT_EQ(got, std::vector<std::string>{"A1AA055000"});
}

TEST(FrameSplitter, HexConversions) {
    EXPECT_EQ(engine::bytesToFrame(engine::frameToBytes("a1aa050a00")), "A1AA050A00");
    // Nine digits, and then a digit that is not hex: either way the result is empty, never the
    // bytes converted so far.
    EXPECT_EQ(engine::frameToBytes("A1AA050A0"), "");
    EXPECT_EQ(engine::frameToBytes("A1AA05ZZ00"), "");
}

}  // namespace
