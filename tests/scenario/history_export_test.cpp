// The history screen's export: ticked rows become FIT or TCX files in the folder the platform's
// dialog gives, and one alert tells the outcome; on a phone they go to the share sheet instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "App.h"
#include "console/DemoBridge.h"
#include "engine/NumberText.h"
#include "engine/Widgets.h"
#include "engine/Windows.h"
#include "export/Samples.h"
#include "formats/FitReader.h"
#include "share/ShareOutbox.h"
#include "support/FakeHttp.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The desktop's folder dialog, answered by the test.
struct PickedFolder final : engine::FolderPicker {
    explicit PickedFolder(engine::Loop& l) : loop(l) {}
    // Answers from the loop and not within the call, as a real dialog does, so a test must advance
    // the loop before it sees the result. The answer is read at that moment, and the picker has to
    // outlive the pending call.
    void chooseFolder(std::function<void(std::optional<std::string>)> done) override {
        ++asked;
        loop.after(0, [this, done] { done(answer); });
    }
    engine::Loop& loop;
    // Empty means the dialog was cancelled, which is also the state a test starts in.
    std::optional<std::string> answer;
    // Lets a test tell a cancelled dialog from one that was never opened.
    int asked = 0;
};

engine::PlatformInfo platformOf(bool phone) {
    engine::PlatformInfo info;
    if (phone) info.ui = "phone";
    return info;
}

class ExportScreen : public ::testing::Test {
  protected:
    // Brings the app to a searched history screen with two stored workouts, one with samples and
    // one with just its detail text, so the tests can begin by ticking rows.
    explicit ExportScreen(bool phone)
        : platform(platformOf(phone)),
          app(AppEnv{loop,
                     clock,
                     log,
                     platform,
                     bridge,
                     "",
                     {},
                     &http,
                     "",
                     &picker,
                     nullptr,
                     nullptr,
                     nullptr,
                     &outbox,
                     cache.str()}) {
        app.start();
        loop.advance(1000);
        History h;
        h.programeName = "quick";
        h.distance = "1.234";
        h.time = "600";
        h.calories = "35";
        h.speed = "7.4";
        h.detail = "03/10/2026,11:55:05,T,72,35,1200,05.5,01.2,000,S,M\r\n";
        h.currentUserId = "1";
        // The id is kept because the row's checkbox, its chart and the exported file's name are
        // all built from it. 0 stands for a failed insert.
        withSamples = app.db.insertHistory(h).value_or(0);
        exporting::SampleLog samples;
        for (int i = 0; i < 5; ++i) {
            exporting::Sample s;
            // Five samples a second apart, from ten to six seconds before now, covering 0 to 8
            // metres. That is far from the row's 1.234 km, so a file's total shows which of the
            // two it came from.
            s.utc = kNow - 10 + i;
            s.distanceM = i * 2.0;
            samples.add(s);
        }
        app.db.insertSamples(withSamples, samples.blob());
        // The same workout again without samples, so its export has to work from the detail line.
        fromDetail = app.db.insertHistory(h).value_or(0);
        app.hooks.refreshBtnConnect = [] {};
        app.ui.gotoScene("scene.history");
        loop.advance(1500);
        // Opening the scene is not enough: the search fills the list, and without it there would
        // be no checkboxes to tick.
        tapSearch();
    }
    void tapSearch() {
        // The search image acts when a touch on it ends.
        const engine::Node* n = app.stage.find("searchImage");
        ASSERT_NE(n, nullptr);
        // Prefers a point of the image that is really visible, so the tap lands on it even if part
        // of it is covered or scrolled away.
        const auto p = engine::visiblePoint(app.stage.root(), *n).value_or(engine::toContent(*n));
        app.stage.fingerTap(p.x, p.y);
        loop.advance(300);
    }
    engine::Widgets& widgets() { return app.stage.widgets(); }
    // Toggles, so ticking the same row twice would clear it again.
    void tick(std::int64_t id) { ASSERT_TRUE(widgets().toggle("DEL_CHK_" + engine::intText(id))); }
    void exportAs(const char* button) {
        ASSERT_TRUE(widgets().press(button));
        ASSERT_TRUE(widgets().release(button));
        // The folder picker answers from the loop; without this step neither the files nor the
        // alert would be there yet.
        loop.advance(100);
    }
    std::string alertText() {
        const auto name = widgets().shownAlert();
        if (!name) return "<no alert>";
        return widgets().get<engine::Alert>(*name)->message();
    }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        if (!fs::exists(folder.path)) return out;
        for (const auto& e : fs::directory_iterator(folder.path)) out.push_back(e.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted before tests refer
        // to them by position.
        std::sort(out.begin(), out.end());
        return out;
    }

    static constexpr std::int64_t kNow = 1773144000;  // 10 March 2026, 12:00 UTC
    // The order of these members matters: the app is built from the ones above it and keeps using
    // them, so it is declared last and destroyed first.
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, kNow, 0};
    engine::Log log;
    engine::RecordingPlatform platform;
    sim::DemoBridge bridge{loop, sim::ConsoleConfig::treadmill()};
    FakeHttp http{loop};
    PickedFolder picker{loop};
    TempDir folder;
    TempDir cache;
    // Shared files land under the folder and not under the cache, so they can still be inspected
    // after the app has cleared its cache.
    sim::ShareOutbox outbox{loop, (folder.path / "outbox").string()};
    App app;
    std::int64_t withSamples = 0, fromDetail = 0;
};

class HistoryExportScreen : public ExportScreen {
  protected:
    HistoryExportScreen() : ExportScreen(false) {}
};

class PhoneExportScreen : public ExportScreen {
  protected:
    PhoneExportScreen() : ExportScreen(true) {}
    // The outbox numbers its shares from 1 and keeps each in a folder of that number. Asking for
    // one that does not exist throws, so call this just for a share that took place.
    std::vector<std::string> shared(int share) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder.path / "outbox" / engine::intText(share)))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // A folder that was never made counts as empty, just like one that was cleared.
    bool cacheEmpty() {
        const fs::path root = cache.path / "share";
        return !fs::exists(root) || fs::is_empty(root);
    }
};

TEST_F(HistoryExportScreen, NothingTickedSaysSoAndAsksForNoFolder) {
    exportAs("BTN_EXPORT_FIT");
    EXPECT_EQ(alertText(), "Tick the workouts to export first.");
    EXPECT_EQ(picker.asked, 0);
}

TEST_F(HistoryExportScreen, TickedRowsBecomeFilesInTheChosenFolder) {
    picker.answer = folder.str();
    tick(withSamples);
    tick(fromDetail);
    exportAs("BTN_EXPORT_FIT");
    EXPECT_EQ(picker.asked, 1);
    const auto names = files();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(alertText(), "Workouts exported: 2\n" + folder.str());
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // Binary mode keeps the bytes as they are; a text mode that changes line ends would spoil
        // a FIT file.
        std::ifstream in(folder.path / name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string error;
        const auto fit = sim::readFit(bytes, &error);
        ASSERT_TRUE(fit) << error;
        // Field 9 of the FIT session message, number 18, is the total distance in hundredths of a
        // metre: 1.234 km are 1234 m, so 123400. Both files must have it, the one with samples as
        // well.
        EXPECT_EQ(fit->all(18).at(0)->fields.at(9), 123400u) << "the row's 1.234 km";
    }
    // The workout with samples was stored first and has the lower id, so its file sorts first.
    EXPECT_EQ(names[0].rfind("trelvo-" + engine::intText(withSamples) + "-", 0), 0u);

    const auto alert = widgets().shownAlert();
    ASSERT_TRUE(alert);
    // Closes the first alert before the next export. The ticks stay, so the same two rows are
    // exported again.
    widgets().pressButton(*alert, 1);
    exportAs("BTN_EXPORT_TCX");
    EXPECT_EQ(files().size(), 4u) << "a TCX file beside each FIT file";
}

TEST_F(HistoryExportScreen, CancelledDialogWritesNothing) {
    picker.answer = std::nullopt;
    tick(withSamples);
    exportAs("BTN_EXPORT_TCX");
    EXPECT_EQ(picker.asked, 1);
    EXPECT_TRUE(files().empty());
    // Cancelling was the user's own choice, so no alert follows, unlike an export with nothing
    // ticked.
    EXPECT_EQ(alertText(), "<no alert>");
}

// A workout's page (opened from its row, or as the summary after it) exports that workout alone,
// ticked or not, through the same folder dialog.
TEST_F(HistoryExportScreen, AWorkoutsPageExportsThatWorkout) {
    picker.answer = folder.str();
    // The other workout is ticked on purpose: if the page took its rows from the history screen,
    // the file names checked below would carry the wrong id.
    tick(fromDetail);  // history's ticks do not reach the page
    const engine::Node* chart = app.stage.find("chart_" + engine::intText(withSamples));
    ASSERT_NE(chart, nullptr);
    const auto p = engine::visiblePoint(app.stage.root(), *chart).value_or(engine::toContent(*chart));
    app.stage.fingerTap(p.x, p.y);
    loop.advance(1500);
    ASSERT_EQ(app.composer.currentKey(), "scene.workoutPage");
    for (const char* button : {"PAGE_EXPORT_FIT", "PAGE_EXPORT_TCX"}) {
        SCOPED_TRACE(button);
        exportAs(button);
        EXPECT_EQ(alertText(), "Workouts exported: 1\n" + folder.str());
        const auto alert = widgets().shownAlert();
        ASSERT_TRUE(alert);
        // Without closing it, the second round could read the first export's alert and pass
        // wrongly.
        widgets().pressButton(*alert, 1);
    }
    EXPECT_EQ(picker.asked, 2);
    const auto names = files();
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names)
        EXPECT_EQ(name.rfind("trelvo-" + engine::intText(withSamples) + "-", 0), 0u) << name;
    // Both names begin alike for the one workout, so the extension decides the order and .fit
    // comes before .tcx.
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".fit");
    EXPECT_EQ(names[1].substr(names[1].size() - 4), ".tcx");
}

// On a phone the same buttons share: the files go to the share sheet from the app's cache, which is
// empty again once the sheet is closed, and no folder is asked for.
TEST_F(PhoneExportScreen, TickedRowsGoToTheShareSheetFromTheCache) {
    ASSERT_EQ(widgets().get<engine::Button>("BTN_EXPORT_FIT")->label(), "Share FIT");
    ASSERT_EQ(widgets().get<engine::Button>("BTN_EXPORT_TCX")->label(), "Share TCX");
    exportAs("BTN_EXPORT_FIT");
    EXPECT_EQ(alertText(), "Tick the workouts to export first.");
    const auto alert = widgets().shownAlert();
    ASSERT_TRUE(alert);
    widgets().pressButton(*alert, 1);

    tick(withSamples);
    tick(fromDetail);
    exportAs("BTN_EXPORT_FIT");
    EXPECT_EQ(picker.asked, 0);
    ASSERT_EQ(outbox.last.size(), 2u);
    for (const auto& f : outbox.last) {
        EXPECT_EQ(f.path.rfind((cache.path / "share").string() + "/", 0), 0u) << f.path;
        EXPECT_EQ(f.mimeType, "application/octet-stream");
    }
    // Number 1 although the button was pressed twice: the press with nothing ticked never reached
    // the share sheet.
    const auto names = shared(1);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind("trelvo-" + engine::intText(withSamples) + "-", 0), 0u);
    EXPECT_TRUE(cacheEmpty());
    EXPECT_EQ(alertText(), "<no alert>") << "the sheet was the answer";

    // Closed without sharing: nothing to tell, nothing left behind.
    outbox.endNext(engine::ShareEnd::Cancelled);
    // The rows are still ticked from the first share, so this one has files to offer and fails to
    // deliver them just because the sheet is cancelled.
    exportAs("BTN_EXPORT_TCX");
    EXPECT_EQ(outbox.last.at(0).mimeType, "application/xml");
    // A cancelled share leaves no folder in the outbox, while the list of offered files above is
    // still filled.
    EXPECT_FALSE(fs::exists(folder.path / "outbox" / "2"));
    EXPECT_TRUE(cacheEmpty());
    EXPECT_EQ(alertText(), "<no alert>");

    // A sheet that fails says so.
    outbox.endNext(engine::ShareEnd::Failed);
    exportAs("BTN_EXPORT_TCX");
    EXPECT_EQ(alertText(), "Some workouts could not be shared.");
    EXPECT_TRUE(cacheEmpty());
}

TEST_F(PhoneExportScreen, RowsThatCannotGoAreToldBesideTheShare) {
    tick(withSamples);
    // Deleted behind the screen's back: the row and its checkbox are still shown, so it can be
    // ticked although nothing is stored for it any more.
    app.db.deleteHistory(fromDetail);
    ASSERT_TRUE(widgets().toggle("DEL_CHK_" + engine::intText(fromDetail)));
    exportAs("BTN_EXPORT_FIT");
    // One workout that cannot go does not hold back the other; the alert then names the one left
    // behind.
    ASSERT_EQ(shared(1).size(), 1u);
    EXPECT_EQ(alertText(), "Some workouts could not be shared.\nworkout " + engine::intText(fromDetail) +
                               " is not stored");
}

}  // namespace
