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
    loop.after(0, [&] {
        order += '0';
        loop.after(10, [&] { order += 'x'; });  // due at 10, scheduled after a and b
    });
    loop.advance(15);
    EXPECT_EQ(order, "0abx");
    EXPECT_EQ(loop.nowMs(), 15);
    loop.advance(5);
    EXPECT_EQ(order, "0abxc");
}

TEST(VirtualLoop, TimersSeeTheirOwnDueTime) {
    engine::VirtualLoop loop;
    std::int64_t seen = -1;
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
    EXPECT_TRUE(loop.runUntilIdle());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(loop.nowMs(), 7);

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
    const Case cases[] = {{0, 0, "1970-01-01 00:00:00", 4},
                          {1798000000, 0, "2026-12-23 04:26:40", 3},
                          {1798000000, -4 * 3600, "2026-12-23 00:26:40", 3},
                          {1798000000, -5 * 3600, "2026-12-22 23:26:40", 2},
                          {951782400, 0, "2000-02-29 00:00:00", 2}};
    for (const auto& c : cases) {
        const auto t = engine::civilFromEpoch(c.epoch, c.offset);
        EXPECT_EQ(engine::formatDateTime(t), c.text);
        EXPECT_EQ(t.weekday, c.weekday) << c.text;
        EXPECT_EQ(engine::epochFromCivil(t), c.epoch + c.offset);
    }
}

TEST(Clock, LoopClockFollowsVirtualTime) {
    engine::VirtualLoop loop;
    engine::LoopClock clock(loop, 1798000000, 3600);
    loop.advance(61'500);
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
    EXPECT_EQ(log.takeNew(), (std::vector<std::string>{"b", "c", "d"}));
    log.write("e");
    EXPECT_EQ(log.takeNew(), (std::vector<std::string>{"e"}));
    EXPECT_EQ(forwarded.size(), 5u);
    EXPECT_TRUE(log.contains("e"));
}

TEST(FrameSplitter, CutsStreamIntoFramesAndDropsStalePartials) {
    engine::VirtualLoop loop;
    std::vector<std::string> got;
    engine::FrameSplitter splitter(loop, [&](const std::string& f) { got.push_back(f); });
    const std::string a = engine::frameToBytes("04AA000000"), b = engine::frameToBytes("A1AA050A00");

    splitter.feed(a.substr(0, 2));
    loop.advance(50);
    splitter.feed(a.substr(2) + b.substr(0, 1));
    EXPECT_EQ(got, (std::vector<std::string>{"04AA000000"}));
    // A lost byte: the partial frame is dropped after silence instead of shifting the next frame.
    loop.advance(engine::FrameSplitter::kSilenceMs);
    EXPECT_EQ(splitter.buffered(), 0u);
    splitter.feed(b + a);
    EXPECT_EQ(got, (std::vector<std::string>{"04AA000000", "A1AA050A00", "04AA000000"}));
}

TEST(FrameSplitter, HexConversions) {
    EXPECT_EQ(engine::bytesToFrame(engine::frameToBytes("a1aa050a00")), "A1AA050A00");
    EXPECT_EQ(engine::frameToBytes("A1AA050A0"), "");
    EXPECT_EQ(engine::frameToBytes("A1AA05ZZ00"), "");
}

}  // namespace
