// The preset programs' tables and the profile lookup: bounds, the telling rows, shapes that match
// the programs' names, levels that only get harder, and what each device type and level type draws.

#include "plugins/profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using profiles::Profile;
using profiles::Row;

// One preset table and what is needed to walk it. The rows hold the levels of program 0, then
// those of program 1 and so on; allowed lists the values a row may contain. The span only refers
// to the rows, so copying a Table copies no profile.
struct Table {
    const char* name;
    std::span<const Row> rows;
    int levels;
    std::set<double> allowed;
};

// The order matters: TellingRowsAreExact picks a table by its index in this list, from 0 for speed
// to 3 for the elliptical incline. Speeds are in mph.
std::vector<Table> tables() {
    return {
        {"speedTable", profiles::speedTable(), 3,
         {1, 1.5, 2, 2.2, 2.5, 2.7, 3, 3.5, 3.7, 4, 4.5, 4.7, 5, 5.5, 6, 6.5, 7}},
        {"treadmillInclineTable", profiles::treadmillInclineTable(), 3, {1, 2, 3, 4, 5, 6, 7}},
        {"resistanceTable", profiles::resistanceTable(), 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"ellipticalInclineTable", profiles::ellipticalInclineTable(), 2, {2, 4, 6, 8, 10, 12, 14, 20}},
    };
}

// Programs count from 0 and levels from 1. With 3 levels, program 16 at level 3 is index 16 * 3 +
// 3 - 1 = 50. Both must be in range, as a span's index operator need not check.
const Row& row(const Table& t, int id, int level) {
    return t.rows[static_cast<std::size_t>(id * t.levels + level - 1)];
}

Profile filled(double v) {
    Profile p;
    p.fill(v);
    return p;
}

// Scales a copy, so the shared table row keeps its mph values.
Profile times(const Row& r, double f) {
    Profile p = r;
    for (double& v : p) v *= f;
    return p;
}

// The tolerance is needed because metric speeds are products: 3 * 1.6 in floating point is not
// exactly the literal 4.8.
void expectNear(const Profile& got, const Profile& want, const char* what) {
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " segment " << i + 1;
}

TEST(Profiles, EveryRowHasTwentyValuesFromItsTable) {
    for (const auto& t : tables()) {
        SCOPED_TRACE(t.name);
        // Checked first, because a missing row would shift all later programs under the index
        // formula in row().
        ASSERT_EQ(t.rows.size(), static_cast<std::size_t>(profiles::kPrograms * t.levels));
        // Membership is exact, with no tolerance, so a slip such as 2.25 in the speed table fails
        // here.
        for (std::size_t r = 0; r < t.rows.size(); ++r)
            for (double v : t.rows[r]) EXPECT_TRUE(t.allowed.count(v)) << "row " << r + 1 << " holds " << v;
    }
}

TEST(Profiles, TellingRowsAreExact) {
    const auto all = tables();
    // The first three numbers are the table's index, the program and the level: {1, 0, 3} means
    // row 0 * 3 + 3 - 1 = 2 of treadmillInclineTable.
    struct Case {
        std::size_t table;
        int id, level;
        Row values;
    };
    const Case cases[] = {
        {1, 0, 1, {1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 1, 1}},
        {1, 0, 3, {1, 1, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 1, 1}},
        {0, 0, 2, {2, 2, 3, 3, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 3, 3, 2, 2}},
        {0, 0, 3, {3, 3, 3.5, 3.5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3.5, 3.5, 3, 3}},
        {2, 0, 2, {2, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 2, 2, 2}},
        {3, 0, 2, {2, 2, 6, 6, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 6, 6, 2, 2}},
        {0, 1, 1, {1, 1, 2, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 1, 1}},
        {2, 11, 1, {1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1, 8, 1, 2, 2, 1, 1}},
        {1, 16, 1, {1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 5, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(all[c.table].name) + " program " + std::to_string(c.id) + " level " +
                     std::to_string(c.level));
        EXPECT_EQ(row(all[c.table], c.id, c.level), c.values);
    }
}

TEST(Profiles, HigherLevelsAreNeverEasier) {
    for (const auto& t : tables()) {
        for (int id = 0; id < profiles::kPrograms; ++id) {
            for (int level = 2; level <= t.levels; ++level) {
                const Row& lower = row(t, id, level - 1);
                const Row& upper = row(t, id, level);
                for (std::size_t i = 0; i < lower.size(); ++i)
                    EXPECT_GE(upper[i], lower[i]) << t.name << " program " << id << " level " << level
                                                  << " segment " << i + 1;
                // With no segment lower, a difference means that at least one segment is strictly
                // harder, so a level cannot be a copy of the one below.
                EXPECT_NE(upper, lower) << t.name << " program " << id << " level " << level;
            }
        }
    }
}

// Shapes, read on the 16 segments between warm-up and cool-down.
std::vector<double> mainPart(const Row& r) {
    return {r.begin() + 2, r.end() - 2};
}

// Counts a flat top once, at its first value, because the left side must rise and the right side
// must only not rise: 1 3 3 1 gives 1. The first and last values have just one neighbour and are
// not counted.
int peaks(const std::vector<double>& v) {
    int n = 0;
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        if (v[i] > v[i - 1] && v[i] >= v[i + 1]) ++n;
    return n;
}

// Among equal maxima the first one wins, so for a plateau this is the index, from 0, where it
// begins.
std::size_t highest(const Row& r) {
    return static_cast<std::size_t>(std::max_element(r.begin(), r.end()) - r.begin());
}

// The + 1 includes the top itself in the range. Equal neighbours pass, so a climb may have flat
// steps.
bool risesTo(const Row& r, std::size_t to) {
    return std::is_sorted(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(to) + 1);
}

// Lengths of the runs at the main part's lowest value that lie between two efforts.
std::vector<int> rests(const Row& r) {
    const auto v = mainPart(r);
    const double low = *std::min_element(v.begin(), v.end());
    std::vector<int> out;
    int run = 0;
    bool afterEffort = false;
    for (double x : v) {
        if (x == low) {
            ++run;
        } else {
            // A run is stored only when the next effort ends it, so rests before the first effort
            // and after the last are left out. For 1 1 3 1 1 4 1 the result is one rest of length
            // 2.
            if (afterEffort && run > 0) out.push_back(run);
            afterEffort = true;
            run = 0;
        }
    }
    return out;
}

TEST(Profiles, ShapesFollowTheProgramNames) {
    for (const auto& t : tables()) {
        for (int level = 1; level <= t.levels; ++level) {
            SCOPED_TRACE(std::string(t.name) + " level " + std::to_string(level));
            for (int id : {2, 3, 11}) EXPECT_GE(peaks(mainPart(row(t, id, level))), 2) << "interval " << id;
            // Program 1 of the speed table at level 1 alternates 2 and 3 and has 7 peaks in its
            // main part.
            for (int id : {1, 15}) EXPECT_GE(peaks(mainPart(row(t, id, level))), 6) << "short interval " << id;
            for (int id : {7, 10, 16}) {
                const Row& r = row(t, id, level);
                // Index 11 is the twelfth of the 20 segments. Program 16 of the treadmill incline
                // at level 1 first reaches its 6 at index 14.
                EXPECT_GE(highest(r), 11u) << "climb " << id << " peaks late";
                EXPECT_TRUE(risesTo(r, highest(r))) << "climb " << id << " only rises to its top";
            }
            const Row& pyramid = row(t, 8, level);
            const std::size_t top = highest(pyramid);
            EXPECT_TRUE(top >= 6 && top <= 12) << "the pyramid's top is in the middle";
            EXPECT_TRUE(risesTo(pyramid, top));
            // Walks backwards from the last segment to the top: with the top at index 8 the range
            // holds segments 19 down to 8, which must not fall in that direction.
            EXPECT_TRUE(std::is_sorted(pyramid.rbegin(), pyramid.rend() - static_cast<std::ptrdiff_t>(top)))
                << "and it falls after it";
            // Both calls refer to the same stored row, so the two iterators belong together. The
            // set keeps distinct values, one per rung.
            std::set<double> rungs(row(t, 10, level).begin(), row(t, 10, level).end());
            EXPECT_GE(rungs.size(), 4u) << "the ladder has steps";
            for (int id : {4, 5}) {
                const auto r = rests(row(t, id, level));
                // Must stop the test when it fails, since front() and back() below need a
                // non-empty list.
                ASSERT_GE(r.size(), 2u) << "negative interval " << id;
                EXPECT_TRUE(std::is_sorted(r.rbegin(), r.rend()) && r.front() > r.back())
                    << "negative interval " << id << " shortens its rests";
            }
        }
    }
}

TEST(Profiles, LookupPerDeviceAndLevelType) {
    const Profile zeros{};
    const Profile marker = filled(-1);  // what a channel the device does not use keeps
    // Expected content of the three channels after lookup. An untouched channel still holds the
    // marker -1, which no table contains, while one that lookup cleared holds 0; the two outcomes
    // must stay distinct.
    struct Case {
        const char* name;
        profiles::LookupInput in;
        Profile speed, incline, resistance;
    };
    // These repeat the index formula with each table's own level count, 3 for the treadmill and 2
    // for the others, so they must change if a table gains a level.
    const auto tread = [](int id, int level) { return profiles::treadmillInclineTable()[id * 3 + level - 1]; };
    const auto res = [](int id, int level) { return profiles::resistanceTable()[id * 2 + level - 1]; };
    const auto ell = [](int id, int level) { return profiles::ellipticalInclineTable()[id * 2 + level - 1]; };
    // In the first case the row 2, 3, 4.5 becomes 3.2, 4.8, 7.2 through the factor 1.6. Level type
    // 1 selects speed on a treadmill and resistance on an elliptical; 2 selects incline on both.
    // The bike asked for level 3 gets level 2, index 16 * 2 + 2 - 1 = 33.
    const Case cases[] = {
        {"treadmill metric speed program",
         {.device = "DEV_Treadmill", .id = 0, .level = 2, .levelType = 1, .metric = true},
         {3.2, 3.2, 4.8, 4.8, 7.2, 7.2, 7.2, 7.2, 7.2, 7.2, 7.2, 7.2, 7.2, 7.2, 7.2, 7.2, 4.8, 4.8, 3.2, 3.2},
         zeros,
         marker},
        {"treadmill imperial keeps mph",
         {.device = "DEV_Treadmill", .id = 1, .level = 1, .levelType = 1, .metric = false},
         profiles::speedTable()[3],
         zeros,
         marker},
        {"treadmill incline program runs at the console's lowest speed",
         {.device = "DEV_Treadmill", .id = 9, .level = 3, .levelType = 2, .minSpeed = 0.5},
         filled(0.5),
         tread(9, 3),
         marker},
        {"last program, top level reads the last row",
         {.device = "DEV_Treadmill", .id = 16, .level = 3, .levelType = 2, .minSpeed = 0.8},
         filled(0.8),
         profiles::treadmillInclineTable().back(),
         marker},
        {"bike: levels on the incline channel",
         {.device = "DEV_Bike", .id = 11, .level = 1},
         marker,
         {1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1, 8, 1, 2, 2, 1, 1},
         marker},
        {"elliptical resistance program: the bike's rows",
         {.device = "DEV_Elliptical", .id = 11, .level = 1, .levelType = 1},
         marker,
         zeros,
         {1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1, 8, 1, 2, 2, 1, 1}},
        {"elliptical incline program",
         {.device = "DEV_Elliptical", .id = 16, .level = 2, .levelType = 2, .minResistance = 1},
         marker,
         profiles::ellipticalInclineTable().back(),
         filled(1)},
        {"elliptical incline program, level 1",
         {.device = "DEV_Elliptical", .id = 3, .level = 1, .levelType = 2, .minResistance = 2},
         marker,
         ell(3, 1),
         filled(2)},
        {"other device: level 1 whatever is asked",
         {.device = "DEV_Unknow", .id = 5, .level = 2, .levelType = 2},
         marker,
         marker,
         res(5, 1)},
        {"a level above the device's top is its top",
         {.device = "DEV_Bike", .id = 16, .level = 3},
         marker,
         profiles::resistanceTable().back(),
         marker},
        {"an unknown program changes nothing",
         {.device = "DEV_Treadmill", .id = 17, .level = 1},
         marker,
         marker,
         marker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        profiles::Profiles p{marker, marker, marker};
        // Fills p in place, so what it leaves alone is still visible as the marker.
        profiles::lookup(p, c.in);
        expectNear(p.speed, c.speed, "speed");
        expectNear(p.incline, c.incline, "incline");
        expectNear(p.resistance, c.resistance, "resistance");
    }
    // Metric is the mph row times 1.6 for every program and level.
    for (int id = 0; id < profiles::kPrograms; ++id) {
        profiles::Profiles p;
        profiles::lookup(p, {.device = "DEV_Treadmill", .id = id, .level = 3, .metric = true});
        expectNear(p.speed, times(profiles::speedTable()[id * 3 + 2], 1.6), "metric speed");
    }
}

// The result is in seconds. A calendar value of 0 counts as no entry and gives the program's
// default, 40 * 60 = 2400 for program 12. Without a known program there is no result, even if the
// calendar has 600.
TEST(Profiles, RunTimeIsTheCalendarsOrTheDefault) {
    struct Case {
        const char* name;
        std::optional<ProgramData> program;
        std::optional<int> calendar;
        std::optional<int> seconds;
    };
    const Case cases[] = {
        {"default of a 40-minute program", ProgramData{"trea_12", 12}, 0, 2400},
        {"no calendar entry", ProgramData{"pro_11", 11}, std::nullopt, 1200},
        {"the calendar's 25 minutes replace the default", ProgramData{"trea_12", 12}, 1500, 1500},
        {"program 16 has 30 minutes", ProgramData{"pro_16", 16}, 0, 1800},
        {"an id outside the catalogue", ProgramData{"trea_20", 20}, 0, std::nullopt},
        {"no program chosen", std::nullopt, 600, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profiles::loadProgramDatas(c.program, c.calendar), c.seconds);
    }
}

}  // namespace
