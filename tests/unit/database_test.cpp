/*
 * Runs the storage class against real files in a temporary folder and judges it from two sides: by
 * what its own calls return, and by what a second SQLite connection finds in the file. A test sets
 * up the folder, opens the database, acts on it, and then compares stored rows, file names and the
 * message meant for the user. Time comes from a virtual loop that moves only when a test advances
 * it, so save times and dated file names can be compared as literal text. Closing and opening
 * again on the same folder stands for a restart of the program. A storage message is handed out
 * once, so the order in which tests take messages matters.
 */
#include "plugins/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/Loop.h"
#include "plugins/i18n.h"
#include "plugins/unstored.h"

namespace fs = std::filesystem;

namespace {

// The expected savetime texts and the file names holding 20261223T041500Z are this instant written
// out, so changing the number means changing all of them.
constexpr std::int64_t kStart = 1797999300;  // 2026-12-23 04:15:00 UTC
// A first start puts this text in the Speeds, Inclines and Resistances cells of custom. It is
// compared as a whole string, so the number of zeros and the missing spaces count.
const char* const kZeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";

// A plain connection beside the one under test, to look at what is really stored.
class Raw {
  public:
    // sqlite3_open creates a missing file, which lets a test build its own data.db before the
    // database under test sees it. A failure here marks the test as failed but does not stop it.
    explicit Raw(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
    }
    // SQLite refuses to close a connection that still has unfinished statements, so rows()
    // finalizes its statement before returning.
    ~Raw() { sqlite3_close(db_); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        // sqlite3_exec runs several statements separated by semicolons and stops at the first that
        // fails; some schema set-ups below rely on passing more than one.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << err;
        // The error text is allocated by SQLite and must be given back to it; after success the
        // pointer is still null and freeing it does nothing.
        sqlite3_free(err);
    }
    // Every row, each column as text ("NULL" for null).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* s = nullptr;
        // Only the first statement in the text is compiled, so a query here must be a single
        // statement.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                // SQLite converts numbers to text here, so an integer 35 compares equal to "35";
                // tests that care about the stored type ask for typeof() instead. The pointer is
                // only valid until the next step, hence the copy into the row.
                const auto* text = sqlite3_column_text(s, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return out;
    }
    std::string scalar(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? "<none>" : r[0][0];
    }

  private:
    sqlite3* db_ = nullptr;
};

using Rows = std::vector<std::vector<std::string>>;

// Reads byte for byte: binary mode and stream buffer iterators neither translate line ends nor
// skip white space. A missing file gives an empty string, which linesIn() then counts as 0 lines.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the file or replaces its whole content. The stream closes on return, so the bytes are on
// disk before the test opens the database.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A complete workout whose measures are text, as the history table is expected to hold them. It
// sets no save time: the tests expect that to come from the clock at the moment of the insert.
History workout(const std::string& userId, const std::string& name = "quick") {
    History h;
    h.programeName = name;
    h.distance = "1.23";
    h.time = "600";
    h.calories = "35";
    h.speed = "7.38";
    h.step = "1200";
    h.rpm = "0";
    h.watt = "0";
    h.heart = "72";
    h.detail = "12/23/2026,04:15:05,T,72,35,1200,05.5,01.2,000,,M\r\n";
    h.currentUserId = userId;
    return h;
}

class DatabaseTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the six X characters inside the string itself, so tmpl holds the real
    // folder name only after the call. Both paths start out equal; a test may move dir deeper
    // while root stays the folder to remove.
    void SetUp() override {
        std::string tmpl = (fs::path(::testing::TempDir()) / "dbtestXXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = dir = tmpl;
    }
    // The connection is closed before its files go. The error_code overloads keep a failed
    // clean-up from throwing out of the fixture.
    void TearDown() override {
        db.close();
        std::error_code ec;
        // One test takes the write permission from the folder, and without it the entries inside
        // could not be deleted.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    std::string path() const { return (dir / "data.db").string(); }
    void open() { db.open(dir.string(), clock); }
    // The virtual time does not move here, so everything that happens in this restart carries the
    // same second as the lines before it.
    void reopen() {
        db.close();
        open();
    }
    // The next thing the user is told about storage, in English.
    std::optional<std::string> told() {
        // Taking the problem also clears it, so a test has to keep the returned text if it wants
        // to check it more than once.
        const auto problem = db.takeStorageProblem();
        if (!problem) return std::nullopt;
        return i18n::Strings().fill(problem->key, problem->args);
    }
    std::vector<History> allHistory() {
        // The bounds are compared as text, so these two enclose every four-digit year. Only
        // workouts of user 1 are returned, with the newest at index 0.
        return db.searchHistory(1, "0000-01-01 00:00:00", "9999-12-31 23:59:59");
    }
    // Directory order is unspecified, so the names are sorted. Expected lists must therefore be
    // sorted too: "data.db" comes before "data.db.broken-...", and that before the same name with
    // "-journal".
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Compares whole tables including ids, so first rows inserted twice, or deleted and inserted
    // again, would show up. It reads through its own connection while the tested one may still be
    // open, so it sees only committed data.
    void expectFirstStartRows() {
        Raw raw(path());
        EXPECT_EQ(raw.rows("SELECT * FROM setting"), (Rows{{"1", "1", "1", "0"}}));
        EXPECT_EQ(raw.rows("SELECT * FROM custom"), (Rows{{"1", "1", "1", kZeros, kZeros, kZeros},
                                                          {"2", "2", "1", kZeros, kZeros, kZeros},
                                                          {"3", "1", "2", kZeros, kZeros, kZeros},
                                                          {"4", "2", "2", kZeros, kZeros, kZeros}}));
        EXPECT_EQ(raw.rows("SELECT * FROM user"),
                  (Rows{{"1", "User", "35", "1", "170", "70", "67", "154", "", ""}}));
        EXPECT_EQ(raw.scalar("SELECT count(*) FROM history"), "0");
        EXPECT_EQ(raw.scalar("SELECT count(*) FROM mapRoad"), "0");
    }

    fs::path root;
    fs::path dir;  // the data folder, root or below it
    // Members are built in this order and destroyed in reverse: the clock refers to the loop and
    // the database to the log, so both must be declared after what they use. Calling
    // loop.advance() moves the clock without waiting.
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, kStart, 8 * 3600};
    engine::Log log;
    Database db{log};
};

// The columns of user have no declared type, so SQLite keeps each value as it was bound and
// typeof() shows it. An empty ovyUserId must be "text", an empty string rather than a null.
TEST_F(DatabaseTest, FreshFileGetsFirstStartRowsOnceAndUserOneIsCurrent) {
    open();
    EXPECT_TRUE(db.onDisk());
    EXPECT_EQ(db.takeStorageProblem(), std::nullopt);
    expectFirstStartRows();
    const auto user = db.getCurrentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, 1);
    EXPECT_EQ(user->nickname, "User");
    EXPECT_EQ(user->imweight, 154);
    // The whole-number columns hold integers, the texts hold text.
    EXPECT_EQ(Raw(path()).rows("SELECT typeof(age), typeof(nickname), typeof(ovyUserId) FROM user"),
              (Rows{{"integer", "text", "text"}}));

    // Two more starts must add nothing to tables that already have rows, nor leave a journal or a
    // kept-aside file in the folder.
    reopen();
    reopen();
    expectFirstStartRows();
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"data.db"}));
}

TEST_F(DatabaseTest, MissingFolderIsCreated) {
    // Two levels are missing, so creating just the last one would not be enough. The clean-up
    // still works because it removes root.
    dir /= "nested/deeper";
    open();
    EXPECT_TRUE(db.onDisk());
    EXPECT_EQ(db.takeStorageProblem(), std::nullopt);
    expectFirstStartRows();
}

TEST_F(DatabaseTest, EmptyFolderMeansMemoryWithoutComplaint) {
    // There is no file for a second connection to read here, so the first rows are checked through
    // the database's own calls.
    db.open("", clock);
    EXPECT_FALSE(db.onDisk());
    EXPECT_EQ(db.takeStorageProblem(), std::nullopt);
    ASSERT_TRUE(db.getSetting());
    EXPECT_EQ(db.getSetting()->currentUserId, 1);
    EXPECT_EQ(db.users().size(), 1u);
    EXPECT_EQ(db.getCustom(2, 2)->Speeds, kZeros);
}

TEST_F(DatabaseTest, ExistingCustomRowsAreKeptHoweverMany) {
    // One and three rows are fewer than the four of a first start, seven are more: existing rows
    // must be neither topped up nor cut down.
    for (int count : {1, 3, 7}) {
        SCOPED_TRACE(count);
        // The connection of the previous round must be gone before its file is removed; in the
        // first round nothing has been opened yet.
        db.close();
        fs::remove(path());
        Rows expected;
        {
            Raw raw(path());
            raw.exec(
                "CREATE TABLE custom (id INTEGER PRIMARY KEY autoincrement, num, isMetric, Speeds, Inclines, "
                "Resistances)");
            // The ids run from 1 and num alternates: a count of 3 gives num 2, 1, 2. The same row
            // is written and noted as text, since rows() returns the integers as text.
            for (int i = 1; i <= count; ++i) {
                const std::string v = std::to_string(i) + ",2.5";
                raw.exec("INSERT INTO custom (num, isMetric, Speeds, Inclines, Resistances) VALUES (" +
                         std::to_string(i % 2 + 1) + ", 2, '" + v + "', 'i', 'r')");
                expected.push_back({std::to_string(i), std::to_string(i % 2 + 1), "2", v, "i", "r"});
            }
        }
        open();
        EXPECT_EQ(Raw(path()).rows("SELECT * FROM custom"), expected);
        // The other tables still get their first rows.
        EXPECT_EQ(Raw(path()).scalar("SELECT count(*) FROM user"), "1");
    }
}

TEST_F(DatabaseTest, UserTypedTextRoundTripsExactly) {
    // Each text is one that breaks careless storing: quotes of both kinds, SQL, letters outside
    // ASCII, nothing at all, outer spaces, a NUL in the middle, a backslash and a percent sign.
    // The length 10 is needed for the NUL case; without it the string would end after "nul".
    const std::string texts[] = {"O'Brien", "say \"hi\"", "'); DROP TABLE user; --",      "Zoë 跑步",
                                 "",        "  spaced  ", std::string("nul\0inside", 10), "back\\slash%"};
    open();
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        // The new profile also becomes the current one, which is how the next line finds it
        // without knowing its id.
        db.addNewUserFromOVY(text, 40, 2, 180, 80, 71, 176, "acc'" + text);
        const auto user = db.getCurrentUser();
        ASSERT_TRUE(user);
        EXPECT_EQ(user->nickname, text);
        EXPECT_EQ(user->ovyUserId, "acc'" + text);

        User edited = *user;
        edited.nickname = text + "\"2";
        db.saveUser(edited);
        EXPECT_EQ(db.getUser(user->id)->nickname, text + "\"2");

        // With the text say "hi" the result is not valid JSON, so the column has to be stored and
        // returned as plain text without being parsed.
        db.insertMapRoad("{\"name\":\"" + text + "\"}", text);
        const auto roads = db.mapRoads();
        ASSERT_FALSE(roads.empty());
        EXPECT_EQ(roads.front().name, text);
        EXPECT_EQ(db.getMapRoad(roads.front().id)->jsonData, "{\"name\":\"" + text + "\"}");
    }
    // Eight texts and the profile of the first start make 9. The count also shows that the text
    // containing DROP TABLE was stored and not run.
    EXPECT_EQ(Raw(path()).scalar("SELECT count(*) FROM user"), std::to_string(std::size(texts) + 1));
}

TEST_F(DatabaseTest, ListsAreNewestFirst) {
    open();
    // The first start made user 1, so these calls create 2, 3 and 4. Deleting 2 from the middle
    // leaves 4, 3, 1.
    db.addNewUser();
    db.addNewUserFromOVY("Ann", 30, 2, 160, 55, 63, 121, "a1");
    db.addNewUser();
    db.deleteUser(2);
    std::vector<std::int64_t> ids;
    for (const auto& u : db.users()) ids.push_back(u.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 3, 1}));

    for (const char* name : {"hill", "lake", "city"}) db.insertMapRoad("{}", name);
    std::vector<std::string> names;
    for (const auto& r : db.mapRoads()) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"city", "lake", "hill"}));
}

TEST_F(DatabaseTest, HistoryMatchesUserAsTextAndDateRange) {
    open();
    // Stored at 04:15, then a day and a half later, then two days later (UTC).
    const auto first = db.insertHistory(workout("7", "pro_3"));
    // The clock goes from the 23rd 04:15 to the 24th 16:15, and the 12 hours further down bring it
    // to the 25th 04:15. The workouts of users 70 and 1 share the second time and take the two ids
    // after it.
    loop.advance(36 * 3600 * 1000LL);
    const auto second = db.insertHistory(workout("7"));
    db.insertHistory(workout("70"));
    db.insertHistory(workout("1"));
    loop.advance(12 * 3600 * 1000LL);
    const auto third = db.insertHistory(workout("7"));
    ASSERT_TRUE(first && second && third);

    // savetime has a default of CURRENT_TIMESTAMP, which would be the real time of the test run.
    // Finding the virtual time here shows that the insert supplies the value itself.
    const auto stored = Raw(path()).rows(
        "SELECT typeof(currentUserId), typeof(programeName), typeof(distance), typeof(time), typeof(detail), "
        "typeof(isUploaded), savetime FROM history WHERE id = " +
        std::to_string(*first));
    EXPECT_EQ(stored, (Rows{{"text", "text", "text", "text", "text", "integer", "2026-12-23 04:15:00"}}));

    struct Case {
        std::int64_t user;
        const char *from, *to;
        std::vector<std::int64_t> ids;
    };
    // A bare date is a prefix of every time on that day and sorts before all of them. As a lower
    // bound it lets the whole day in, as an upper bound it shuts the day out: 2026-12-24 to
    // 2026-12-25 finds the workout of the 24th at 16:15 but not the one of the 25th at 04:15. User
    // 7 must not match "70".
    const Case cases[] = {
        {7, "2026-12-23", "2026-12-26", {*third, *second, *first}},
        {7, "2026-12-23", "2026-12-24", {*first}},  // "2026-12-24 16:15:00" sorts after "2026-12-24"
        {7, "2026-12-24", "2026-12-25", {*second}},
        {7, "2026-12-23 04:15:00", "2026-12-23 04:15:00", {*first}},  // both ends inclusive
        {7, "2026-12-25 04:15:01", "2027-01-01", {}},
        {70, "2026-01-01", "2027-01-01", {*second + 1}},
        {1, "2026-01-01", "2027-01-01", {*second + 2}},
        {8, "2026-01-01", "2027-01-01", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.user) + " " + c.from + ".." + c.to);
        std::vector<std::int64_t> ids;
        for (const auto& h : db.searchHistory(c.user, c.from, c.to)) ids.push_back(h.id);
        EXPECT_EQ(ids, c.ids);
    }

    const auto h = db.getHistory(*first);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->programeName, "pro_3");
    EXPECT_EQ(h->detail, workout("7").detail);
    EXPECT_EQ(h->currentUserId, "7");
    EXPECT_EQ(h->isUploaded, 0);
    // The newest id is taken over all users, and the last insert has the highest, so the id after
    // it must not exist.
    EXPECT_EQ(db.newestHistoryId(), third);
    EXPECT_FALSE(db.getHistory(*third + 1));
}

// Old files hold numbers and nulls where we store text; the screen gets SQLite's text for them. The
// search's statement is kept between searches, so the second must see the row added in between, and
// an empty bound (even a view of nothing) is a bound, not a null that matches nothing.
TEST_F(DatabaseTest, HistoryCellsOfAnyStoredTypeReadAsText) {
    open();
    // Written past the class to get cell types its own insert does not produce: 3.5 and 1800 as
    // numbers, nulls in calories and detail, and isUploaded as the text '1', which must be read
    // back as the number 1.
    Raw(path()).exec(
        "INSERT INTO history (programeName, distance, time, calories, speed, step, rpm, watt, heart, detail, "
        "isUploaded, savetime, currentUserId) VALUES ('quick', 3.5, 1800, NULL, 6, '', 0, 0, 118, NULL, '1', "
        "'2026-12-20 07:30:00', '1')");
    const auto old = db.searchHistory(1, "", "2026-12-31");
    ASSERT_EQ(old.size(), 1u);
    const std::vector<std::string> cells = {old[0].distance, old[0].time,  old[0].calories, old[0].speed,
                                            old[0].step,     old[0].heart, old[0].detail};
    EXPECT_EQ(cells, (std::vector<std::string>{"3.5", "1800", "", "6", "", "118", ""}));
    EXPECT_EQ(old[0].isUploaded, 1);
    ASSERT_TRUE(db.getHistory(old[0].id));
    EXPECT_EQ(db.getHistory(old[0].id)->distance, "3.5");

    const auto added = db.insertHistory(workout("1"));
    std::vector<std::int64_t> ids;
    // A default string_view has a null data pointer, and sqlite3_bind_text binds SQL NULL for a
    // null pointer. Comparing with NULL is never true, so the search would come back empty.
    for (const auto& h : db.searchHistory(1, std::string_view(), "9999-12-31")) ids.push_back(h.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{*added, old[0].id}));
}

TEST_F(DatabaseTest, WritesChangeOnlyTheirRow) {
    open();
    const auto a = db.insertHistory(workout("1"));
    const auto b = db.insertHistory(workout("1"));
    // User "11" begins with the digit of user 1, so its row shows that the deletion below compares
    // the whole id.
    db.insertHistory(workout("11"));
    db.markHistoryUploaded(*b);
    EXPECT_EQ(db.getHistory(*a)->isUploaded, 0);
    EXPECT_EQ(db.getHistory(*b)->isUploaded, 1);

    db.deleteHistoryOfUser(1);
    EXPECT_EQ(Raw(path()).rows("SELECT currentUserId FROM history"), (Rows{{"11"}}));
    // This is the id of user 11's workout, the last row left, so the newest id must then be absent
    // rather than 0.
    db.deleteHistory(*b + 1);
    EXPECT_EQ(db.newestHistoryId(), std::nullopt);

    // A row of custom is found by num and isMetric together. The loop looks at the other three
    // combinations, each of which shares one value with (2, 1) or neither, and expects them
    // untouched.
    db.saveCustom(2, 1, "1,2", "3,4", "5,6");
    EXPECT_EQ(db.getCustom(2, 1)->Inclines, "3,4");
    for (auto [num, isMetric] : {std::pair{1, 1}, {1, 2}, {2, 2}})
        EXPECT_EQ(db.getCustom(num, isMetric)->Inclines, kZeros);
    EXPECT_FALSE(db.getCustom(3, 1));

    // Puts a value in ovyPassword to show that saving the profile empties that column. The second
    // profile, added next, must keep its own values through the save.
    Raw(path()).exec("UPDATE user SET ovyPassword = 'old' WHERE id = 1");
    db.addNewUser();
    User u = *db.getUser(1);
    u.age = 50;
    u.mweight = 90;
    u.ovyUserId = "acct";
    db.saveUser(u);
    EXPECT_EQ(Raw(path()).rows("SELECT age, mweight, ovyUserId, ovyPassword FROM user ORDER BY id"),
              (Rows{{"50", "90", "acct", ""}, {"35", "70", "", ""}}));

    // The setting table must still hold exactly one row: the call updates it and does not add
    // another.
    db.saveSetting(1, 2, 1);
    EXPECT_EQ(Raw(path()).rows("SELECT * FROM setting"), (Rows{{"1", "2", "1", "1"}}));
    db.setCurrentUserId(2);
    EXPECT_EQ(db.getCurrentUser()->id, 2);
}

// SQLite without autoincrement would give a deleted highest id to the next row. History names its
// user by id, so a reused one would tie a new profile to any workouts left by a deleted one.
TEST_F(DatabaseTest, IdsAreNeverReused) {
    open();
    db.deleteUser(1);
    EXPECT_TRUE(db.users().empty());
    db.checkHasUser();  // the default profile comes back and becomes current, under a new id
    EXPECT_EQ(db.getCurrentUser()->id, 2);
    // The users go 2, 3, then 3 is deleted and the next gets 4, where the highest remaining id
    // plus one would have been 3 again.
    db.addNewUser();
    db.deleteUser(3);
    db.addNewUser();
    EXPECT_EQ(db.newestUserId(), 4);
    EXPECT_EQ(db.getSetting()->currentUserId, 4);

    const auto h = db.insertHistory(workout("2"));
    db.deleteHistory(*h);
    EXPECT_EQ(db.insertHistory(workout("2")), *h + 1);

    // The only road is deleted, so after the reopen the table itself holds no trace of id 1. The
    // next road can get 2 only from the stored counter.
    db.insertMapRoad("{}", "a");
    db.deleteMapRoad(db.mapRoads().front().id);
    reopen();  // the counters live in the file
    db.insertMapRoad("{}", "b");
    EXPECT_EQ(db.mapRoads().front().id, 2);
}

// Returns the first half of a real database file. It works in a subfolder that it removes again,
// so the caller's folder ends up without leftovers.
std::string truncatedDatabase(const fs::path& dir) {
    const auto src = dir / "source";
    fs::create_directory(src);
    {
        // A block of its own, with its own loop, clock and log, so that the database object is
        // gone before the file is read.
        engine::VirtualLoop loop;
        engine::LoopClock clock{loop, kStart, 0};
        engine::Log log;
        Database full(log);
        full.open(src.string(), clock);
        History h = workout("1");
        // 40 workouts of 3000 bytes make at least 120,000 bytes of content, far above the 8192
        // checked below, so half of the file still starts with intact pages.
        h.detail = std::string(3000, 'x');
        for (int i = 0; i < 40; ++i) full.insertHistory(h);
    }
    std::string bytes = readFile(src / "data.db");
    fs::remove_all(src);
    if (bytes.size() < 8192) ADD_FAILURE() << "test database too small: " << bytes.size();
    // The header keeps the page count of the full file, so the start looks like a sound database
    // although its later pages are missing.
    bytes.resize(bytes.size() / 2);
    return bytes;
}

TEST_F(DatabaseTest, UnreadableFileIsKeptAsideAndAFreshOneStarts) {
    std::string foreignHeader(4096, '\0');
    // The length 16 takes in the closing NUL, which belongs to the mark at the start of every
    // SQLite file. The header thus passes as SQLite's and only the page size gives it away.
    foreignHeader.replace(0, 16, std::string("SQLite format 3\0", 16));
    foreignHeader[16] = 0x03;  // page size 768: not a power of two
    struct Case {
        const char* what;
        std::string bytes;
        bool journal;  // a journal beside the file; SQLite itself settles one beside a real database
    };
    const Case cases[] = {
        {"garbage", std::string(5000, 'g') + "\x01\x02\xff", true},
        {"short header", std::string("SQLite format 3\0\x10", 17), true},
        {"bad page size", foreignHeader, true},
        {"truncated database", truncatedDatabase(dir), false},
    };
    // The clock stands still in this test, so all cases produce this same name. That is why the
    // folder is emptied before each of them.
    const std::string kept = "data.db.broken-20261223T041500Z";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.close();
        for (const auto& name : filesInDir()) fs::remove(dir / name);
        writeFile(path(), c.bytes);
        // SQLite takes a file of this name as the rollback journal of data.db. It has to move away
        // together with the broken file, or it would stand beside the fresh one.
        if (c.journal) writeFile(dir / "data.db-journal", "journal of the broken file");

        open();
        EXPECT_TRUE(db.onDisk());
        std::vector<std::string> files{"data.db", kept};
        if (c.journal) files.push_back(kept + "-journal");
        EXPECT_EQ(filesInDir(), files);
        // Kept aside means renamed with every byte intact, so that something may still be
        // recovered from it.
        EXPECT_EQ(readFile(dir / kept), c.bytes);
        if (c.journal) {
            EXPECT_EQ(readFile(dir / (kept + "-journal")), "journal of the broken file");
        }
        expectFirstStartRows();
        const auto problem = told();
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(kept), std::string::npos) << *problem;
        EXPECT_EQ(db.takeStorageProblem(), std::nullopt);
        EXPECT_EQ(db.getCurrentUser()->id, 1);
    }
}

// Files that SQLite opens without complaint but that would lose every later workout or are not ours.
TEST_F(DatabaseTest, DamagedOrForeignDataIsKeptAsideAtOpen) {
    const std::string kept = "data.db.broken-20261223T041500Z";
    // Returns a function, so the file is made when its case runs and not while the table is built.
    // The SQL is captured as a pointer, which is sound for string literals because they live as
    // long as the program.
    const auto withRaw = [this](const char* sql) {
        return [this, sql] {
            Raw raw(path());
            raw.exec(sql);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a page beyond the first damaged",
         [this] {
             open();
             History h = workout("1");
             h.detail = std::string(3000, 'x');
             for (int i = 0; i < 20; ++i) db.insertHistory(h);
             db.close();
             // Opening for both input and output overwrites in place; output alone would empty the
             // file first. The first 12,288 bytes, header included, stay as they were, so reading
             // only the start of the file does not show the damage.
             std::fstream f(path(), std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(4096 * 3);
             f << std::string(4096, '\x5a');  // a whole page of history turns to noise
         }},
        {"another program's database", withRaw("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)")},
        {"our table with other columns",
         withRaw("CREATE TABLE history (id INTEGER PRIMARY KEY, programeName)")},
        {"our columns in another order",
         withRaw("CREATE TABLE mapRoad (id INTEGER PRIMARY KEY autoincrement, name, jsonData)")},
        {"a trigger on our table",
         withRaw("CREATE TABLE mapRoad (id INTEGER PRIMARY KEY autoincrement, jsonData, name);"
                 "CREATE TRIGGER t AFTER INSERT ON mapRoad BEGIN DELETE FROM mapRoad; END")},
        {"a view on our table",
         withRaw("CREATE TABLE mapRoad (id INTEGER PRIMARY KEY autoincrement, jsonData, name);"
                 "CREATE VIEW history AS SELECT * FROM mapRoad")},
        {"our table in other letters with other columns",
         withRaw("CREATE TABLE HISTORY (id INTEGER PRIMARY KEY, x)")},
        {"a FIFO", [this] { ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0); }},
        {"a folder", [this] { fs::create_directory(path()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.close();
        // remove_all is needed because an earlier case may have left a folder under one of these
        // names.
        for (const auto& name : filesInDir()) fs::remove_all(dir / name);
        c.make();
        // Asks about the entry itself without opening it: a plain open of a FIFO for reading waits
        // until a writer comes. The type is compared again after the open to show that the entry
        // was moved, not replaced by a copy.
        const auto type = fs::symlink_status(path()).type();

        open();  // a FIFO must not hang this
        EXPECT_TRUE(db.onDisk());
        EXPECT_EQ(filesInDir(), (std::vector<std::string>{"data.db", kept}));
        EXPECT_EQ(fs::symlink_status(dir / kept).type(), type);
        expectFirstStartRows();
        const auto problem = told();
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(kept), std::string::npos) << *problem;
        // The fresh file must also accept a workout, which is the point of not going on with the
        // damaged one.
        ASSERT_TRUE(db.insertHistory(workout("1")));
    }
}

TEST_F(DatabaseTest, OurOwnFileWithAllItsRowsIsNotMistakenForForeign) {
    open();
    db.insertHistory(workout("1"));
    db.insertMapRoad("{}", "road");
    // After an ordinary close and open of a filled file, the checks that set foreign files aside
    // must find nothing to object to.
    db.close();
    open();
    EXPECT_EQ(db.takeStorageProblem(), std::nullopt);
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"data.db"}));
    EXPECT_EQ(allHistory().size(), 1u);
}

TEST_F(DatabaseTest, RefusedWorkoutIsKeptBesideAndStoredAtTheNextStartOnce) {
    open();
    {
        Raw raw(path());  // what a damaged history table does to every insert
        // Changes the table under the connection that is already open. Every later insert then
        // fails for want of columns, although the file itself can still be written.
        raw.exec("DROP TABLE history");
        raw.exec("CREATE TABLE history (id INTEGER PRIMARY KEY, programeName)");
    }
    History first = workout("1");
    // The line breaks, quotes and commas must survive the way into data.db.unstored and back,
    // where a workout takes a single line.
    first.detail = "line one\r\nwith \"quotes\", commas\r\n";
    EXPECT_EQ(db.insertHistory(first), std::nullopt);
    // One minute in milliseconds. It gives the second workout 04:16:00 and so a place of its own
    // in the newest-first list.
    loop.advance(60'000);
    EXPECT_EQ(db.insertHistory(workout("1", "pro_3")), std::nullopt);
    const auto problem = told();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("data.db.unstored"), std::string::npos) << *problem;
    // A copy is saved because the next start removes the file once its workouts are stored; it is
    // put back further down.
    const std::string unstored = readFile(dir / "data.db.unstored");

    reopen();  // the odd table is kept aside, the workouts go into the fresh file
    auto rows = allHistory();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].detail, first.detail);
    EXPECT_EQ(rows[1].savetime, "2026-12-23 04:15:00");  // when it ended, not when it was stored
    EXPECT_EQ(rows[0].programeName, "pro_3");
    EXPECT_EQ(rows[0].savetime, "2026-12-23 04:16:00");
    EXPECT_FALSE(fs::exists(dir / "data.db.unstored"));

    // A kill after storing but before the file was removed leaves it behind: nothing is stored twice.
    writeFile(dir / "data.db.unstored", unstored);
    reopen();
    EXPECT_EQ(allHistory().size(), 2u);
    EXPECT_FALSE(fs::exists(dir / "data.db.unstored"));
}

TEST_F(DatabaseTest, SecondBreakInTheSameSecondKeepsBothFiles) {
    writeFile(path(), "first broken file");
    open();
    // The clock has not moved, so the second file would get the name of the first and overwrite
    // it; a "-2" is added instead. The first message was never taken, and the one told at the end
    // must name the second file.
    db.close();
    writeFile(path(), "second broken file");
    open();
    EXPECT_EQ(readFile(dir / "data.db.broken-20261223T041500Z"), "first broken file");
    EXPECT_EQ(readFile(dir / "data.db.broken-20261223T041500Z-2"), "second broken file");
    const auto problem = told();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("data.db.broken-20261223T041500Z-2"), std::string::npos) << *problem;
}

TEST_F(DatabaseTest, EmptyFileIsAnEmptyDatabase) {
    // SQLite itself takes a file of zero bytes as a database without tables, so it has to be
    // filled and not set aside.
    writeFile(path(), "");
    open();
    EXPECT_EQ(db.takeStorageProblem(), std::nullopt);
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"data.db"}));
    expectFirstStartRows();
}

TEST_F(DatabaseTest, FolderThatCannotBeCreatedRunsInMemory) {
    // A folder below a plain file can be created by nobody, not even root, so this case needs no
    // permissions and works for any user.
    writeFile(dir / "plain-file", "x");
    const auto folder = dir / "plain-file" / "data";
    db.open(folder.string(), clock);
    EXPECT_FALSE(db.onDisk());
    const auto problem = told();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(folder.string()), std::string::npos) << *problem;
    EXPECT_EQ(db.getCurrentUser()->nickname, "User");
    db.insertMapRoad("{}", "kept in memory");
    EXPECT_EQ(db.mapRoads().size(), 1u);
}

TEST_F(DatabaseTest, UnwritableFolderRunsOnACopyInMemory) {
    open();
    db.addNewUserFromOVY("Saved", 44, 2, 165, 60, 65, 132, "");
    db.close();
    const std::string before = readFile(path());
    // Replaces all permissions, leaving no right to write in the folder. SQLite needs to create
    // its journal beside data.db, so the file cannot be changed even though its own permissions
    // allow it.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // Root is not held back by permission bits. If this file can be created the situation cannot
    // be set up, and the test is skipped instead of failing.
    if (std::ofstream(dir / "probe")) GTEST_SKIP() << "permissions do not block this user (root?)";

    open();
    EXPECT_FALSE(db.onDisk());
    const auto problem = told();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(dir.string()), std::string::npos) << *problem;
    // The saved profile is still current, so the copy in memory was loaded from the file. With the
    // one from the first start and the one added next there are 3, and the file stays byte for
    // byte as it was.
    EXPECT_EQ(db.getCurrentUser()->nickname, "Saved");
    db.addNewUser();
    EXPECT_EQ(db.users().size(), 3u);
    db.close();
    EXPECT_EQ(readFile(path()), before);
}

TEST_F(DatabaseTest, FailedStatementLogsOneLineAndChangesNothing) {
    open();
    {
        Raw raw(path());  // the table changes under the open connection
        raw.exec("DROP TABLE history");
        raw.exec("CREATE TABLE history (id INTEGER PRIMARY KEY, programeName)");
        raw.exec("INSERT INTO history (programeName) VALUES ('old')");
    }
    // Drops the lines logged so far, so that the next call returns only what the failed insert
    // wrote.
    log.takeNew();
    EXPECT_EQ(db.insertHistory(workout("1")), std::nullopt);
    const auto lines = log.takeNew();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("insert history"), std::string::npos) << lines[0];
    // The search names columns the new table does not have, so it fails as well and must give an
    // empty list. The old row stays in the table.
    EXPECT_TRUE(db.searchHistory(1, "0", "9").empty());
    EXPECT_EQ(Raw(path()).rows("SELECT * FROM history"), (Rows{{"1", "old"}}));
    // Everything else works as usual.
    EXPECT_EQ(db.getCurrentUser()->id, 1);

    // A database that was never opened answers reads with nothing and does not crash; the write
    // leaves a line in the log.
    Database closed(log);
    EXPECT_TRUE(closed.users().empty());
    EXPECT_FALSE(closed.getSetting());
    closed.addNewUser();
    EXPECT_FALSE(log.takeNew().empty());
}

TEST_F(DatabaseTest, TablesHaveTheirColumnsTypesAndOrder) {
    open();
    using Cols = std::vector<std::vector<std::string>>;  // name, declared type, pk, default
    // No declared type means that SQLite stores a value in the type it was bound with. The query
    // below turns a missing default into the text "NULL", which is what the fourth entry expects.
    const auto plain = [](const char* name) { return std::vector<std::string>{name, "", "0", "NULL"}; };
    const std::vector<std::string> idCol{"id", "INTEGER", "1", "NULL"};
    const std::pair<const char*, Cols> tables[] = {
        {"user",
         {idCol, plain("nickname"), plain("age"), plain("sex"), plain("mhigh"), plain("mweight"),
          plain("imhigh"), plain("imweight"), plain("ovyUserId"), plain("ovyPassword")}},
        {"setting", {idCol, plain("isMetric"), plain("currentUserId"), plain("isBLE")}},
        {"custom",
         {idCol, plain("num"), plain("isMetric"), plain("Speeds"), plain("Inclines"), plain("Resistances")}},
        {"history",
         {idCol,
          plain("programeName"),
          plain("distance"),
          plain("time"),
          plain("calories"),
          plain("speed"),
          plain("step"),
          plain("rpm"),
          plain("watt"),
          plain("heart"),
          plain("detail"),
          plain("isUploaded"),
          {"savetime", "TIMESTAMP", "0", "CURRENT_TIMESTAMP"},
          plain("currentUserId")}},
        {"mapRoad", {idCol, plain("jsonData"), plain("name")}},
    };
    Raw raw(path());
    for (const auto& [table, cols] : tables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(raw.rows(std::string(
                               "SELECT name, type, pk, ifnull(dflt_value, 'NULL') FROM pragma_table_info('") +
                           table + "')"),
                  cols);
        EXPECT_NE(raw.scalar(std::string("SELECT sql FROM sqlite_master WHERE name = '") + table + "'")
                      .find("autoincrement"),
                  std::string::npos);
    }
    // SQLite adds sqlite_sequence by itself for autoincrement, so it is left out. Ordering by
    // rowid gives the order in which the tables were created.
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
                       "ORDER BY rowid"),
              (Rows{{"user"}, {"setting"}, {"custom"}, {"history"}, {"mapRoad"}, {"samples"}, {"uploads"}, {"heartStrap"}}));
    // The per-second record, keyed by its history row's id (so no autoincrement of its own).
    EXPECT_EQ(raw.rows("SELECT name, type, pk FROM pragma_table_info('samples')"),
              (Rows{{"id", "INTEGER", "1"}, {"data", "BLOB", "0"}}));
    // Where a row went on each training platform, keyed by the row's id and the platform.
    EXPECT_EQ(raw.rows("SELECT name, type, pk FROM pragma_table_info('uploads')"),
              (Rows{{"id", "INTEGER", "1"},
                    {"platform", "TEXT", "2"},
                    {"state", "TEXT", "0"},
                    {"uploadId", "TEXT", "0"},
                    {"activityId", "TEXT", "0"}}));
    // A profile's strap, keyed by the profile's id.
    EXPECT_EQ(raw.rows("SELECT name, type, pk FROM pragma_table_info('heartStrap')"),
              (Rows{{"userId", "INTEGER", "1"}, {"device", "TEXT", "0"}, {"name", "TEXT", "0"}}));
    // The order of the index columns matters: a search fixes one user and takes a range of save
    // times, which an index can serve in one stretch only with the user first.
    EXPECT_EQ(raw.rows("SELECT ii.name FROM sqlite_master m, pragma_index_info(m.name) ii "
                       "WHERE m.type = 'index' AND m.tbl_name = 'history' ORDER BY ii.seqno"),
              (Rows{{"currentUserId"}, {"savetime"}}));
}

}  // namespace

namespace {

// A folder whose data.db cannot be reached: a link to a folder that does not exist (yet).
struct DanglingLink {
    explicit DanglingLink(const fs::path& dir) : target(dir / "elsewhere" / "data.db") {
        // The link must exist before the database is opened. SQLite follows it but cannot create
        // the file, because the folder of the target is missing; the data folder itself stays
        // writable.
        fs::create_symlink(target, dir / "data.db");
    }
    // Creates only the folder. The next open then makes the file at the target, through the link.
    void mend() const { fs::create_directory(target.parent_path()); }
    fs::path target;
};

// Counts line ends, so a last line without one would not be counted.
std::size_t linesIn(const fs::path& p) {
    const std::string text = readFile(p);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST_F(DatabaseTest, WorkoutThatCannotReachDataDbIsKeptAndStoredByTheNextStartThatCan) {
    const DanglingLink link(dir);
    open();
    EXPECT_FALSE(db.onDisk());
    const auto atStart = told();
    ASSERT_TRUE(atStart);
    EXPECT_NE(atStart->find("could not be opened"), std::string::npos) << *atStart;

    History first = workout("1");
    first.detail = "line one\r\nwith \"quotes\", commas\r\n";
    // Returns an id even though data.db is out of reach, because the row goes into the database in
    // memory; the copy beside data.db is what survives the session.
    const auto firstId = db.insertHistory(first);
    ASSERT_TRUE(firstId) << "the session goes on in memory";
    const auto kept = told();
    ASSERT_TRUE(kept) << "the user is told where the workout went";
    EXPECT_NE(kept->find((dir / "data.db.unstored").string()), std::string::npos) << *kept;
    EXPECT_EQ(allHistory().size(), 1u);
    loop.advance(60'000);
    ASSERT_TRUE(db.insertHistory(workout("1", "pro_3")));
    EXPECT_TRUE(told());
    // Two workouts and this mark make the 3 lines expected next: the mark is added as a line of
    // its own.
    db.markHistoryUploaded(*firstId);  // uploaded: not to be uploaded again after the next start
    EXPECT_EQ(linesIn(dir / "data.db.unstored"), 3u);

    reopen();  // still out of reach: the kept workouts are shown, and stay kept
    EXPECT_FALSE(db.onDisk());
    EXPECT_EQ(allHistory().size(), 2u);
    EXPECT_EQ(allHistory()[1].isUploaded, 1);
    // Loading the kept workouts into memory must not write them out again, or the file would grow
    // at every start that fails.
    EXPECT_EQ(linesIn(dir / "data.db.unstored"), 3u);

    // From here on data.db can be created, so the next start stores both workouts together with
    // the upload mark of the first and removes the file that kept them.
    link.mend();
    reopen();
    EXPECT_TRUE(db.onDisk());
    EXPECT_EQ(db.takeStorageProblem(), std::nullopt);
    const auto rows = allHistory();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].detail, first.detail);
    EXPECT_EQ(rows[1].savetime, "2026-12-23 04:15:00");
    EXPECT_EQ(rows[1].isUploaded, 1);
    EXPECT_EQ(rows[0].programeName, "pro_3");
    EXPECT_EQ(rows[0].isUploaded, 0);
    EXPECT_FALSE(fs::exists(dir / "data.db.unstored"));
    // Reads the target directly to show that the rows went through the link into the file it
    // points to.
    EXPECT_EQ(Raw(link.target.string()).scalar("SELECT count(*) FROM history"), "2");
    reopen();
    EXPECT_EQ(allHistory().size(), 2u);
}

// Whatever stands where data.db.unstored should be is opened without hanging or reading without end;
// what is within the bounds is stored and the file is kept aside whole, with a message.
TEST_F(DatabaseTest, UnstoredFileIsReadWithinBoundsAndTheRestKeptAside) {
    // The number makes the lines differ while all share one save time, so different workouts of
    // the same second must each be stored. lineFor() gives no line end, hence the one added here.
    const auto line = [](int n) {
        History h = workout("1");
        h.time = std::to_string(100 + n);
        return unstored::lineFor(h, "2026-12-20 07:30:00") + "\n";
    };
    const fs::path unstoredFile = dir / "data.db.unstored";
    struct Case {
        const char* what;
        std::function<void()> make;
        // How many workouts are expected in history after the open; the two good lines around a
        // bad one count, as reading goes on behind it.
        std::size_t stored;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(unstoredFile.c_str(), 0600), 0); }, 0},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", unstoredFile); }, 0},
        {"a folder", [&] { fs::create_directory(unstoredFile); }, 0},
        {"larger than its bound",
         [&] {
             writeFile(unstoredFile, line(1) + line(2));
             // Grows the file to 67,108,864 bytes without writing them. Both workouts stand at the
             // start and must be stored, while the zeros behind them never form a line.
             fs::resize_file(unstoredFile, 64u << 20);  // sparse: a long run of zeros follows
         },
         2},
        {"a line longer than its bound",
         [&] { writeFile(unstoredFile, line(1) + std::string(5u << 20, 'x') + "\n" + line(2)); }, 2},
        {"a line that is not a workout",
         [&] { writeFile(unstoredFile, line(1) + "{\"time\":\"5\"}\n[1,2]\n" + line(2)); }, 2},
        {"more lines than its bound",
         [&] {
             std::string text;
             // One line more than the 10,000 that are taken in; the last one is not stored but
             // stays in the file kept aside.
             for (int n = 0; n < 10'001; ++n) text += line(n);
             writeFile(unstoredFile, text);
         },
         10'000},
    };
    const std::string aside = "data.db.unstored.broken-20261223T041500Z";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.close();
        for (const auto& name : filesInDir()) fs::remove_all(dir / name);
        c.make();
        // Does not follow links, so the link to /dev/zero is seen as a link, and must still be one
        // after it has been moved aside.
        const auto type = fs::symlink_status(unstoredFile).type();
        // Only a regular file has a size to compare. The others get 0, which skips the check
        // further down.
        const auto size = type == fs::file_type::regular ? fs::file_size(unstoredFile) : 0;

        open();
        EXPECT_TRUE(db.onDisk());
        EXPECT_EQ(Raw(path()).scalar("SELECT count(*) FROM history"), std::to_string(c.stored));
        EXPECT_EQ(filesInDir(), (std::vector<std::string>{"data.db", aside}));
        EXPECT_EQ(fs::symlink_status(dir / aside).type(), type);
        if (size) {
            EXPECT_EQ(fs::file_size(dir / aside), size) << "kept whole";
        }
        const auto problem = told();
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(aside), std::string::npos) << *problem;
        // A workout kept from now on goes into a new file.
        Raw(path()).exec("DROP TABLE history; CREATE TABLE history (id INTEGER PRIMARY KEY, x)");
        EXPECT_FALSE(db.insertHistory(workout("1")));
        // A single line shows that the new workout started a new file and was not appended to what
        // stood there before.
        EXPECT_EQ(linesIn(unstoredFile), 1u);
    }
}

// A data.db from a later version: our tables and columns are there, and more beside them.
TEST_F(DatabaseTest, NewerFileWithMoreTablesAndColumnsIsOpenedAndKeptAsItIs) {
    struct Case {
        const char* what;
        const char* sql;
    };
    // Additions are accepted, including a trigger on a table that is not ours, whereas one on our
    // own table gets the file set aside. In the last case createdAt stands between jsonData and
    // name, so columns have to be reached by name and not by position.
    const Case cases[] = {
        {"an extra column", "ALTER TABLE history ADD COLUMN source DEFAULT 'console'"},
        {"an extra table with an index and a trigger",
         "CREATE TABLE laps (id INTEGER PRIMARY KEY, historyId, second, speed);"
         "CREATE INDEX laps_history ON laps (historyId);"
         "CREATE TRIGGER laps_kept AFTER INSERT ON laps BEGIN SELECT 1; END;"
         "INSERT INTO laps (historyId, second, speed) VALUES (1, 0, 5.5)"},
        {"an extra column among ours",
         "CREATE TABLE mapRoad2 (id INTEGER PRIMARY KEY autoincrement, jsonData, createdAt, name);"
         "DROP TABLE mapRoad; ALTER TABLE mapRoad2 RENAME TO mapRoad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.close();
        for (const auto& name : filesInDir()) fs::remove_all(dir / name);
        open();
        db.insertHistory(workout("1"));
        db.close();
        Raw(path()).exec(c.sql);
        // The schema with its full SQL text is noted before the open and compared after two
        // starts, so dropping, rebuilding or altering anything would show.
        const Rows schema = Raw(path()).rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");

        open();
        EXPECT_EQ(db.takeStorageProblem(), std::nullopt);
        EXPECT_EQ(filesInDir(), (std::vector<std::string>{"data.db"}));
        EXPECT_EQ(allHistory().size(), 1u);
        ASSERT_TRUE(db.insertHistory(workout("1", "pro_3")));
        db.insertMapRoad("{}", "road");
        EXPECT_EQ(db.mapRoads().front().name, "road");
        reopen();
        EXPECT_EQ(allHistory().size(), 2u);
        EXPECT_EQ(Raw(path()).rows("SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema);
    }
    // The file of the last case is still there. The insert named only the columns it knows, so
    // createdAt is null and "road" landed in name behind it.
    EXPECT_EQ(Raw(path()).rows("SELECT * FROM mapRoad"), (Rows{{"1", "{}", "NULL", "road"}}));
}
