// The heart-rate strap's packets and the hold over a drop-out; each profile's strap in data.db, and
// the schema step that adds its table to a file made before it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/Loop.h"
#include "plugins/database.h"
#include "plugins/heartSource.h"
#include "scene/hrcProgram.h"
#include "support/SqlScalar.h"
#include "support/TempDir.h"

namespace {

using strap::Reject;

// Each row is a raw packet: a flags byte, the rate, then whatever the flags announce. Bit 0x01
// makes the rate two bytes, low byte first, so 0x2C 0x01 is 0x012C = 300 and out of range. 0x08
// adds two bytes of energy, 0x10 two-byte intervals. 0x04 without 0x02 means the strap feels no
// skin, so its rate is refused.
TEST(StrapPackets, ReadsRatesAndRefusesWhatIsNoRate) {
    struct Case {
        const char* name;
        ftms::Bytes value;
        std::optional<int> bpm;
        // Compared only when bpm is empty; rows that carry a rate leave it at its default.
        Reject why;
    };
    const Case cases[] = {
        {"one-byte rate", {0x00, 72}, 72, {}},
        {"two-byte rate, little-endian", {0x01, 0x48, 0x00}, 72, {}},
        {"contact detected, one interval", {0x16, 80, 0x00, 0x03}, 80, {}},
        {"energy expended", {0x08, 90, 0x10, 0x00}, 90, {}},
        {"highest", {0x00, 250}, 250, {}},
        {"lowest", {0x00, 25}, 25, {}},
        {"empty", {}, {}, Reject::Short},
        {"flags alone", {0x00}, {}, Reject::Short},
        {"two-byte rate announced, one given", {0x01, 0x50}, {}, Reject::Short},
        {"energy announced, half given", {0x08, 0x50, 0x01}, {}, Reject::Short},
        {"a reserved flag bit", {0x80, 0x50}, {}, Reject::Flags},
        {"an interval cut in half", {0x10, 80, 0x00}, {}, Reject::Flags},
        {"a byte no flag announces", {0x00, 80, 0x00}, {}, Reject::Flags},
        {"contact not detected", {0x04, 80}, {}, Reject::NoContact},
        {"a rate of zero", {0x00, 0}, {}, Reject::NoContact},
        {"too slow", {0x00, 24}, {}, Reject::Range},
        {"too fast", {0x01, 0x2C, 0x01}, {}, Reject::Range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = strap::readMeasurement(c.value);
        EXPECT_EQ(r.bpm, c.bpm);
        if (!c.bpm) {
            EXPECT_EQ(r.why, c.why) << strap::rejectText(r.why);
        }
    }
}

// Plays the port itself by passing this to the source, so a test can see which straps were asked
// for as well as the rates shown and the number of change calls.
struct SourceRig : strap::Port {
    void useStrap(const std::optional<StrapChoice>& s) override { asked.push_back(s); }

    engine::VirtualLoop loop;
    engine::Log log;
    std::vector<int> shown;
    int changes = 0;
    std::vector<std::optional<StrapChoice>> asked;
    // Declared last on purpose: the loop, the log and the members its callbacks write to are built
    // before it and destroyed after it.
    HeartSource source{{loop, log, [this](int bpm) { shown.push_back(bpm); }, [this] { ++changes; }, this}};

    void choose() { source.choose(StrapChoice{"AA:BB:CC:DD:EE:FF", "Chest strap"}); }
    int loggedIgnored() const {
        int n = 0;
        // rfind with position 0 can match only at the start of the line, and the resulting bool
        // adds 0 or 1.
        for (const auto& l : log.lines()) n += l.rfind("strap: packets ignored", 0) == 0;
        return n;
    }
};

// Choosing none has to reach the port too, as an empty entry, so that it can let go of the strap
// it had.
TEST(HeartSource, TheChoiceGoesToThePortAndNoneReadsNothing) {
    SourceRig rig;
    rig.source.packet({0x00, 80});
    EXPECT_TRUE(rig.shown.empty()) << "no strap chosen";
    rig.choose();
    rig.source.choose(std::nullopt);
    ASSERT_EQ(rig.asked.size(), 2u);
    EXPECT_EQ(rig.asked[0], (StrapChoice{"AA:BB:CC:DD:EE:FF", "Chest strap"}));
    EXPECT_FALSE(rig.asked[1]);
}

// The clock is virtual, so the edge is tested to the millisecond. The packet with 82 comes one
// millisecond before the first hold would end, and the rate then lasts another kHoldMs - 1. The
// last millisecond ends it. The change count goes from 2 to 3 for that fall-back alone; the second
// rate adds none.
TEST(HeartSource, HoldsTheLastRateOverSilenceThenFallsBack) {
    SourceRig rig;
    rig.choose();
    rig.source.packet({0x00, 80});
    EXPECT_TRUE(rig.source.fromStrap());
    EXPECT_EQ(rig.changes, 2) << "chosen, then in";
    rig.loop.advance(HeartSource::kHoldMs - 1);
    EXPECT_EQ(rig.source.strapBpm(), 80);
    rig.source.packet({0x00, 82});  // a packet restarts the hold
    rig.loop.advance(HeartSource::kHoldMs - 1);
    EXPECT_TRUE(rig.source.fromStrap());
    rig.source.linkLost();
    rig.loop.advance(1);
    EXPECT_FALSE(rig.source.fromStrap());
    EXPECT_EQ(rig.changes, 3);
    EXPECT_EQ(rig.shown, (std::vector<int>{80, 82}));
    rig.source.packet({0x00, 90});
    EXPECT_TRUE(rig.source.fromStrap()) << "back as soon as it delivers";
}

TEST(HeartSource, BadPacketsKeepNothingAliveAndAreLoggedOncePerKind) {
    SourceRig rig;
    rig.choose();
    rig.source.packet({0x00, 80});
    // One packet for each kind of refusal, in the order Short, Flags, NoContact, Range. They
    // arrive once a second for six seconds, which must outlast the hold begun by the good packet
    // with 80.
    const ftms::Bytes bad[] = {{0x01, 0x50}, {0x80, 0x50}, {0x04, 80}, {0x00, 10}};
    for (int second = 0; second < 6; ++second) {
        for (const auto& b : bad) rig.source.packet(b);
        rig.loop.advance(1000);
    }
    EXPECT_FALSE(rig.source.fromStrap());
    EXPECT_EQ(rig.shown, (std::vector<int>{80}));
    EXPECT_EQ(rig.loggedIgnored(), 4);
    for (Reject r : {Reject::Short, Reject::Flags, Reject::NoContact, Reject::Range})
        EXPECT_EQ(rig.source.ignored(r), 6) << strap::rejectText(r);
    // No second holds more than five packets, the good one and four bad ones, so none may be
    // counted as flood.
    EXPECT_EQ(rig.source.ignored(Reject::Flood), 0);
    rig.choose();  // a new choice starts its log afresh
    rig.source.packet({0x01, 0x50});
    EXPECT_EQ(rig.loggedIgnored(), 5);
}

// The loop does not advance during the burst, so all 10,000 packets fall in the same second. Those
// beyond kMaxPerSecond are counted as flood but leave a single log line.
TEST(HeartSource, AFloodIsCutToAStrapsPace) {
    SourceRig rig;
    rig.choose();
    for (int i = 0; i < 10'000; ++i) rig.source.packet({0x00, 100});
    EXPECT_EQ(rig.shown.size(), std::size_t(HeartSource::kMaxPerSecond));
    EXPECT_EQ(rig.source.ignored(Reject::Flood), 10'000 - HeartSource::kMaxPerSecond);
    EXPECT_EQ(rig.loggedIgnored(), 1);
    rig.loop.advance(1000);
    rig.source.packet({0x00, 101});
    EXPECT_EQ(rig.shown.back(), 101) << "the next second reads again";
}

// The app's steering of a heart-rate program the strap leads: band 111-131, speed in 0.1 and 0.5 steps.
TEST(HrcSteer, StepsByHowFarThePulseIsFromTheBand) {
    struct Case {
        const char* name;
        hrc::Band band;
        double before, pulse;  // before < 0: the first step
        double value, next;
    };
    // The band is written top first. A coarse step that would pass the limit stops at it: 19.8 +
    // 0.5 gives 20, and 0.7 - 0.5 gives 0.5. With both ends at 111 the band is widened, so 115
    // still counts as inside while 117 is above.
    const Case cases[] = {
        {"far below: coarse up", {131, 111}, -1, 90, 5, 5.5},
        {"just below: fine up", {131, 111}, -1, 105, 5, 5.1},
        {"inside: held", {131, 111}, -1, 120, 5, 5},
        {"just above: fine down", {131, 111}, -1, 135, 5, 4.9},
        {"far above: coarse down", {131, 111}, -1, 160, 5, 4.5},
        {"below but climbing by itself: held", {131, 111}, 95, 100, 5, 5},
        {"above but falling by itself: held", {131, 111}, 150, 145, 5, 5},
        {"below and falling: up", {131, 111}, 100, 98, 5, 5.5},
        {"at the top of the range", {131, 111}, -1, 90, 19.8, 20},
        {"at the bottom of the range", {131, 111}, -1, 170, 0.7, 0.5},
        {"constant program, widened: inside", {111, 111}, -1, 115, 5, 5},
        {"constant program, widened: above", {111, 111}, -1, 117, 5, 4.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hrc::Steer steer(c.band);
        // Steering looks at the trend, so this first call only gives it an earlier pulse and its
        // result is dropped. From 95 to 100 the pulse climbs by itself and 5 is held; from 100 to
        // 98 it falls and the speed goes up to 5.5.
        if (c.before >= 0) steer.next(c.before, c.value, 0.5, 20, 0.1, 0.5);
        EXPECT_NEAR(steer.next(c.pulse, c.value, 0.5, 20, 0.1, 0.5), c.next, 1e-9);
    }
}

// A file as the versions before the straps left it: every row is kept and the straps' table added;
// a later version's number is left alone.
TEST(StrapStorage, SchemaStepKeepsEveryRow) {
    struct Case {
        int versionBefore, versionAfter;
    };
    // Files numbered 1 and 2 are raised to 3, while 7 keeps its number. The table is dropped in
    // all three, and a strap must still be saved and read back in each.
    for (const Case c : {Case{1, 3}, Case{2, 3}, Case{7, 7}}) {
        SCOPED_TRACE(c.versionBefore);
        TempDir dir;
        const std::string path = (dir.path / "data.db").string();
        engine::Log log;
        engine::VirtualLoop loop;
        engine::LoopClock clock{loop, 1798000000, 0};
        {
            Database db(log);  // a first start makes the tables
            db.open(dir.str(), clock);
            History row;
            row.programeName = "quick", row.distance = "1.2", row.time = "600", row.heart = "72";
            row.currentUserId = "1";
            ASSERT_TRUE(db.insertHistory(row));
            // Closed before the raw connection below changes the same file behind the class's
            // back.
            db.close();
        }
        sqlite3* raw = nullptr;
        sqlite3_open(path.c_str(), &raw);
        const std::string before =
            "DROP TABLE heartStrap; PRAGMA user_version = " + std::to_string(c.versionBefore);
        ASSERT_EQ(sqlite3_exec(raw, before.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        // Joins the rows into one string to compare before and after. In SQL a null part makes the
        // whole piece null and group_concat skips it, so the row above sets both its name and its
        // heart rate.
        const std::string rows =
            sqlScalar(path, "SELECT group_concat(id || programeName || heart) FROM history");

        Database db(log);
        db.open(dir.str(), clock);
        // Bringing an older file up to date must not be reported to the user as a storage problem.
        EXPECT_FALSE(db.takeStorageProblem());
        db.saveStrap(1, StrapChoice{"demo", "Demo strap"});
        EXPECT_EQ(db.getStrap(1), (StrapChoice{"demo", "Demo strap"}));
        db.close();
        EXPECT_EQ(sqlScalar(path, "PRAGMA user_version"), std::to_string(c.versionAfter));
        EXPECT_EQ(sqlScalar(path, "SELECT group_concat(id || programeName || heart) FROM history"), rows);
    }
}

// A second save for profile 1 replaces its strap and leaves profile 2 alone. Saving none for
// profile 2 makes it read back like profile 3, which never had one.
TEST(StrapStorage, OneStrapAProfileForgottenWithNone) {
    engine::Log log;
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    Database db(log);
    db.open("", clock);
    db.saveStrap(1, StrapChoice{"demo", "Demo strap"});
    db.saveStrap(2, StrapChoice{"AA:BB", "Chest"});
    db.saveStrap(1, StrapChoice{"CC:DD", "Other"});
    EXPECT_EQ(db.getStrap(1), (StrapChoice{"CC:DD", "Other"}));
    EXPECT_EQ(db.getStrap(2), (StrapChoice{"AA:BB", "Chest"}));
    db.saveStrap(2, std::nullopt);
    EXPECT_FALSE(db.getStrap(2));
    EXPECT_FALSE(db.getStrap(3));
}

}  // namespace
