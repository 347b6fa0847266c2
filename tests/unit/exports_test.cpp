// Exports on a phone: the share sheet's files wait in the app's cache only while the sheet has them;
// what a stopped app left there goes at the next share, and one still open is kept.

#include "export/Exports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/Clock.h"
#include "engine/Loop.h"
#include "plugins/database.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A sheet the test closes.
struct HeldSheet final : engine::ShareSheet {
    // Keeps the callback instead of calling it, so a share stays open until the test runs the
    // matching entry of open. The two vectors grow together: offered[i] and open[i] belong to the
    // same share.
    void share(std::vector<engine::SharedFile> files, std::function<void(engine::ShareEnd)> done) override {
        offered.push_back(std::move(files));
        open.push_back(std::move(done));
    }
    std::vector<std::vector<engine::SharedFile>> offered;
    std::vector<std::function<void(engine::ShareEnd)>> open;
};

// One stored workout is shared again and again. It has no per-second samples, just one detail
// line, which is enough for an export.
class PhoneExports : public ::testing::Test {
  protected:
    PhoneExports() {
        db.open("", clock);
        History h;
        h.programeName = "quick";
        h.distance = "1.0";
        h.time = "300";
        h.detail = "03/10/2026,11:55:05,T,72,35,1200,05.5,01.2,000,S,M\r\n";
        h.currentUserId = "1";
        // row stays 0 if the insert fails, an id no stored row has, and the sends would then not
        // end as the tests expect.
        row = db.insertHistory(h).value_or(0);
    }
    // What the send ended as, when it has.
    std::optional<exporting::Exports::Sent> send(exporting::Exports& exports) {
        // ended grows by one when a send's callback runs, so an unchanged size after the loop has
        // advanced means that this send is still waiting. An earlier send's result is therefore
        // not taken for this one's.
        const std::size_t before = ended.size();
        exports.send({row}, exporting::Format::Fit,
                     [this](exporting::Exports::Sent s) { ended.push_back(s); });
        loop.advance(10);
        if (ended.size() == before) return std::nullopt;
        return ended.back();
    }

    engine::VirtualLoop loop;
    // Five seconds short of five minutes after the time in the detail line, with no offset from
    // UTC.
    engine::LoopClock clock{loop, 1773144000, 0};
    engine::Log log;
    Database db{log};
    TempDir cache;
    HeldSheet sheet;
    std::int64_t row = 0;
    std::vector<exporting::Exports::Sent> ended;
};

TEST_F(PhoneExports, TheCacheHoldsOnlyWhatAnOpenSheetHas) {
    exporting::Exports exports({loop, log, db, nullptr, &sheet, true, "", cache.str()});
    ASSERT_TRUE(exports.shares());
    // Stands for the folder of an earlier run. This Exports object didn't make it and has no open
    // sheet for it, so the first share may delete it.
    const fs::path leftover = fs::path(exports.shareRoot()) / "7";
    fs::create_directories(leftover);
    std::ofstream(leftover / "trelvo-1.fit") << "left by a stopped app";

    // The result is ignored because the sheet is still open: send returns nullopt here, as the
    // check on ended further down confirms.
    send(exports);
    ASSERT_EQ(sheet.offered.size(), 1u);
    EXPECT_FALSE(fs::exists(leftover));
    const fs::path first = fs::path(sheet.offered[0].at(0).path);
    EXPECT_TRUE(fs::exists(first)) << "the sheet still has it";

    send(exports);
    ASSERT_EQ(sheet.offered.size(), 2u);
    EXPECT_TRUE(fs::exists(first)) << "a second share keeps the first one's files";
    const fs::path second = fs::path(sheet.offered[1].at(0).path);
    // The same row goes out twice in the same format, so each share needs a folder of its own;
    // otherwise the second could overwrite a file the first sheet is still reading.
    EXPECT_NE(first.parent_path(), second.parent_path());

    EXPECT_TRUE(ended.empty());
    // Closing a sheet reports the end and removes its files within the call itself: the loop is
    // not advanced before the checks. The folders must go too, not just the files in them.
    for (auto& done : sheet.open) done(engine::ShareEnd::Shared);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].end, exporting::Exports::Sent::End::Shared);
    EXPECT_FALSE(fs::exists(first.parent_path()));
    EXPECT_FALSE(fs::exists(second.parent_path()));
}

TEST_F(PhoneExports, WithoutACacheOrASheet) {
    using End = exporting::Exports::Sent::End;
    // With no cache folder there is nowhere to put the file, so the send has to fail before the
    // sheet is shown. value() throws if the send has not ended by then, which fails the test.
    exporting::Exports noCache({loop, log, db, nullptr, &sheet, true, "", ""});
    EXPECT_EQ(send(noCache).value().end, End::Failed);
    EXPECT_TRUE(sheet.offered.empty());
    // A phone without a sheet saves as a desktop without a dialog does.
    TempDir folder;
    // A null sheet makes shares() false, and the file goes to the given folder instead. That send
    // has no sheet to wait for, so its result is there as soon as the loop has advanced.
    exporting::Exports noSheet({loop, log, db, nullptr, nullptr, true, folder.str(), cache.str()});
    EXPECT_FALSE(noSheet.shares());
    const auto sent = send(noSheet).value();
    EXPECT_EQ(sent.end, End::Written);
    EXPECT_EQ(sent.files, 1u);
    EXPECT_EQ(sent.folder, folder.str());
}

}  // namespace
