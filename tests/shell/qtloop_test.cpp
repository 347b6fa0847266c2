// The real-time loop: one-shots in due order, ties in the order they were asked for, cancelling
// from anywhere, including from a running one-shot.

#include "QtLoop.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>

namespace {

TEST(QtLoop, OneShotsRunInDueOrderAndTiesInTheOrderAsked) {
    QtLoop loop;
    std::string ran;
    loop.after(30, [&] { ran += 'c'; });
    for (char c : std::string("xyz")) loop.after(0, [&ran, c] { ran += c; });
    loop.after(10, [&] { ran += 'b'; });
    EXPECT_EQ(loop.pending(), 5u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 5; }, 2000));
    EXPECT_EQ(ran, "xyzbc");
    EXPECT_EQ(loop.pending(), 0u);
    QTest::qWait(50);
    EXPECT_EQ(ran, "xyzbc") << "each runs once";
}

TEST(QtLoop, CancelledOneShotsNeverRun) {
    QtLoop loop;
    std::string ran;
    const auto late = loop.after(20, [&] { ran += 'L'; });
    const auto soon = loop.after(5, [&] { ran += 'S'; });
    loop.after(0, [&] {
        ran += '0';
        loop.cancel(late);  // from inside a running one-shot
    });
    loop.cancel(soon);
    loop.cancel(soon);  // twice is harmless
    EXPECT_EQ(loop.pending(), 2u);
    loop.after(40, [&] { ran += 'E'; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.find('E') != std::string::npos; }, 2000));
    EXPECT_EQ(ran, "0E");
    EXPECT_EQ(loop.pending(), 0u);
}

TEST(QtLoop, AOneShotMayAskForTheNext) {
    QtLoop loop;
    int n = 0;
    std::function<void()> step = [&] {
        if (++n < 5) loop.after(1, step);
    };
    loop.after(1, step);
    EXPECT_TRUE(QTest::qWaitFor([&] { return n == 5; }, 2000));
    EXPECT_EQ(loop.pending(), 0u);
}

}  // namespace
