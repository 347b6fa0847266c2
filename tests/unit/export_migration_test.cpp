// A data.db made before the per-second record: the schema steps add the samples and uploads tables,
// keep every row, and every row still exports, from its detail log.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "engine/Loop.h"
#include "export/Export.h"
#include "export/Samples.h"
#include "formats/FitReader.h"
#include "plugins/database.h"
#include "support/SqlScalar.h"
#include "support/TempDir.h"

namespace {

// The clock starts here, five seconds before the first workout's savetime. The exports of the old
// rows take their record times from the detail log, so those times don't depend on this value.
constexpr std::int64_t kStart = 1797999300;  // 2026-12-23 04:15:00 UTC

// The schema as files were made before the samples table, with two workouts stored by the app then:
// a metric treadmill run two hours east of UTC and an imperial bike ride, paused at its end.
const char* const kOldFile = R"(
CREATE TABLE user (id INTEGER PRIMARY KEY autoincrement, nickname, age, sex, mhigh, mweight, imhigh, imweight, ovyUserId, ovyPassword);
CREATE TABLE setting (id INTEGER PRIMARY KEY autoincrement, isMetric, currentUserId, isBLE);
CREATE TABLE custom (id INTEGER PRIMARY KEY autoincrement, num, isMetric, Speeds, Inclines, Resistances);
CREATE TABLE history (id INTEGER PRIMARY KEY autoincrement, programeName, distance, time, calories, speed, step, rpm, watt, heart, detail, isUploaded, savetime TIMESTAMP DEFAULT CURRENT_TIMESTAMP, currentUserId);
CREATE TABLE mapRoad (id INTEGER PRIMARY KEY autoincrement, jsonData, name);
CREATE INDEX history_user_savetime ON history (currentUserId, savetime);
INSERT INTO setting VALUES (1, 1, 1, 0);
INSERT INTO user VALUES (1, 'User', 35, 1, 170, 70, 67, 154, '', '');
INSERT INTO history VALUES (1, 'quick', '1.23', '600', '35', '7.38', '1200', '0', '0', '72',
  '12/23/2026,06:05:05,T,0,1,10,08,00,000,,M' || char(13,10) ||
  '12/23/2026,06:05:10,T,72,2,20,08,00.1,000,,M' || char(13,10) ||
  '12/23/2026,06:15:05,T,75,35,1200,08,01.2,000,S,M' || char(13,10), 1, '2026-12-23 04:15:05', '1');
INSERT INTO history VALUES (2, 'pro_3', '3.218688', '900', '80', '12.87', '0', '60', '120', '0',
  '12/23/2026,06:30:05,B,0,5,0,12,00.1,120,,E' || char(13,10) ||
  '12/23/2026,06:45:05,B,0,80,0,00,02,000,P,E' || char(13,10), 0, '2026-12-23 04:45:05', '1');
)";

// Each test starts from a file that SQLite itself wrote from kOldFile, not one made by Database,
// so opening it has to run the real schema steps on real old rows. Members are built in the order
// they are declared: the clock needs the loop and db needs the log, and both are there first.
class ExportMigration : public ::testing::Test {
  protected:
    // Builds data.db with a plain SQLite connection and closes it before a test calls db.open.
    // kOldFile sets no user_version, so the file carries SQLite's default of 0, the state from
    // which the schema steps are counted.
    void SetUp() override {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
        char* err = nullptr;
        // sqlite3_exec runs the whole script, table by table and row by row, and stops at the
        // first statement that fails. The assertion then prints SQLite's own message, and the test
        // body doesn't run.
        ASSERT_EQ(sqlite3_exec(raw, kOldFile, nullptr, nullptr, &err), SQLITE_OK) << err;
        sqlite3_close(raw);
    }
    std::string path() const { return (dir.path / "data.db").string(); }

    // Declared before db and so destroyed after it: the folder object outlives the database that
    // is open inside it.
    TempDir dir;
    engine::VirtualLoop loop;
    // The zone of two hours has to match the local times in kOldFile's detail lines, because the
    // export turns those into UTC.
    engine::LoopClock clock{loop, kStart, 2 * 3600};
    engine::Log log;
    Database db{log};
};

TEST_F(ExportMigration, OldFileGainsTheTableAndKeepsEveryRow) {
    // quote() writes NULL as text and keeps '1' apart from 1. Without it a NULL column would make
    // the whole joined term NULL, group_concat would skip that row, and a lost value could go
    // unseen.
    const std::string before = sqlScalar(
        path(), "SELECT group_concat(quote(history.id) || quote(detail) || quote(savetime)) FROM history");
    // The schema steps run inside open, so no separate call is needed to bring the file up to
    // date.
    db.open(dir.str(), clock);
    EXPECT_FALSE(db.takeStorageProblem()) << "an old file is ours, not broken";
    db.close();
    // The number counts the steps taken: the file began at 0, and three steps bring it to 3. A new
    // step in the schema has to raise this value here and in the version one test below.
    EXPECT_EQ(sqlScalar(path(), "PRAGMA user_version"), "3")
        << "the samples', the uploads' and the straps' steps";
    EXPECT_EQ(
        sqlScalar(path(),
                  "SELECT count(*) FROM sqlite_master WHERE name IN ('samples', 'uploads', 'heartStrap')"),
        "3");
    EXPECT_EQ(
        sqlScalar(path(),
                  "SELECT group_concat(quote(history.id) || quote(detail) || quote(savetime)) FROM history"),
        before);
    // Opening again changes nothing more.
    db.open(dir.str(), clock);
    EXPECT_FALSE(db.takeStorageProblem());
    // Both ids are still there after the second open, so running open on a current file neither
    // drops nor doubles a row.
    EXPECT_EQ(db.historyIds(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(ExportMigration, RowsFromBeforeExportFromTheirDetailLog) {
    db.open(dir.str(), clock);
    // Expected values are in the units a FIT file stores: centimetres for distance and
    // milliseconds for time. The first row's 1.23 km is 123000 cm. The second row's 3.218688 km is
    // 321868.8 cm, rounded to 321869; the row holds kilometres although its detail lines count 2
    // miles.
    struct Case {
        std::int64_t id;
        std::uint64_t distanceCm, timerMs, sport, records;
        std::int64_t firstRecordUtc;
    };
    // 06:05:05 two hours east is 04:05:05 UTC; the bike's lines are in miles.
    const Case cases[] = {{1, 123000, 600000, 1, 3, 1797998705}, {2, 321869, 900000, 2, 2, 1798000205}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Proves that the row has no per-second samples, so the export that follows can have come
        // from nowhere but the detail log.
        EXPECT_FALSE(db.getSamples(c.id));
        std::string error;
        const auto file = exporting::exportHistory(db, c.id, exporting::Format::Fit, &error);
        ASSERT_TRUE(file) << error;
        const auto fit = sim::readFit(file->bytes, &error);
        ASSERT_TRUE(fit) << error;
        // FIT messages and fields go by number: 18 is the session and 20 a record. at() throws
        // when there is no session, which fails the test instead of reading past the end.
        const auto& session = *fit->all(18).at(0);
        EXPECT_EQ(session.fields.at(9), c.distanceCm) << "the row's distance to the centimetre";
        EXPECT_EQ(session.fields.at(8), c.timerMs) << "the row's time";
        EXPECT_EQ(session.fields.at(5), c.sport);
        const auto records = fit->all(20);
        // One record for each detail line: three for the run and two for the ride. The assertion
        // has to stop here, since the next lines index records[0].
        ASSERT_EQ(records.size(), c.records);
        // FIT counts seconds from its own epoch, 631065600 seconds after the Unix one, so that is
        // added before comparing with a Unix time.
        EXPECT_EQ(records[0]->fields.at(253) + 631065600, static_cast<std::uint64_t>(c.firstRecordUtc));
        EXPECT_FALSE(records[0]->has(3)) << "a heart rate of 0 is none";
        EXPECT_TRUE(exporting::exportHistory(db, c.id, exporting::Format::Tcx, &error)) << error;
    }
}

// Samples are stored under a history id, and both ways of deleting history have to take them
// along: by row, and by user.
TEST_F(ExportMigration, SamplesGoWithTheirRow) {
    db.open(dir.str(), clock);
    exporting::Sample s;
    s.utc = kStart;
    ASSERT_TRUE(db.insertSamples(1, exporting::packSamples({s})));
    ASSERT_TRUE(db.insertSamples(2, exporting::packSamples({s, s})));
    // Checked before the delete, so that the missing samples afterwards are the delete's doing and
    // not a failed insert.
    ASSERT_TRUE(db.getSamples(1));
    db.deleteHistory(1);
    EXPECT_FALSE(db.getSamples(1));
    EXPECT_TRUE(db.getSamples(2));
    // Both old rows belong to user 1 and row 1 is already gone, so this call removes row 2.
    db.deleteHistoryOfUser(1);
    EXPECT_FALSE(db.getSamples(2));
    // Counts the table itself, which also finds samples left under an id that getSamples was not
    // asked for.
    EXPECT_EQ(sqlScalar(path(), "SELECT count(*) FROM samples"), "0");
}

// Upload records are kept per row and per name, so row 1 can hold one under "key" and one under
// "oauth" at once. Deleting the row has to remove both and leave row 2's record alone.
TEST_F(ExportMigration, UploadsGoWithTheirRow) {
    db.open(dir.str(), clock);
    const UploadRecord done{"done", "", "k1"}, pending{"pending", "u7", ""};
    ASSERT_TRUE(db.setUpload(1, "key", done));
    ASSERT_TRUE(db.setUpload(1, "oauth", pending));
    ASSERT_TRUE(db.setUpload(2, "key", done));
    EXPECT_EQ(db.getUpload(1, "oauth"), pending);
    EXPECT_FALSE(db.getUpload(2, "oauth"));
    db.deleteHistory(1);
    EXPECT_FALSE(db.getUpload(1, "key"));
    EXPECT_FALSE(db.getUpload(1, "oauth"));
    EXPECT_EQ(db.getUpload(2, "key"), done);
    // An upload that ends after its row was deleted leaves nothing behind.
    EXPECT_TRUE(db.setUpload(1, "key", done));
    // setUpload returned true for the deleted row yet stored nothing: a late result is no error to
    // its caller, but it must not bring back a record without a workout.
    EXPECT_FALSE(db.getUpload(1, "key"));
    db.deleteHistoryOfUser(1);
    EXPECT_EQ(sqlScalar(path(), "SELECT count(*) FROM uploads"), "0");
}

// A file made with the samples table but before the uploads table gains it at the next open.
TEST_F(ExportMigration, VersionOneFileGainsTheUploadsTable) {
    db.open(dir.str(), clock);
    db.close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
    // Winds a current file back to version 1 by dropping one table. The heartStrap table stays, so
    // the steps that run at the next open must also cope with a table that is already there.
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE uploads; PRAGMA user_version = 1;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    db.open(dir.str(), clock);
    EXPECT_FALSE(db.takeStorageProblem());
    // Writing a record shows that the new table can be used, not just that it exists. Row 1 has to
    // be present for this, as a record for a missing row is not stored.
    EXPECT_TRUE(db.setUpload(1, "key", {"done", "", "k1"}));
    EXPECT_EQ(db.historyIds(), (std::vector<std::int64_t>{1, 2}));
    db.close();
    EXPECT_EQ(sqlScalar(path(), "PRAGMA user_version"), "3") << "and the straps' step after it";
}

}  // namespace
