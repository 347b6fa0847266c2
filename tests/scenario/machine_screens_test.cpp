// The screens beyond the quick start, the presets and the route rides on a standard fitness machine,
// as a user meets them on the demo standard treadmill and the demo smart bike: a heart-rate program
// steered by the machine's pulse or by a strap, a user program, the history with its detail lines as
// on the console, and the uploads of a machine's workout to the cloud and to a training platform.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "engine/NumberText.h"
#include "machine_rig.h"
#include "scene/customProfile.h"
#include "scene/history.h"
#include "workout_rig.h"

namespace {

using machine_rig::MachineRig;
using machine_rig::number;
using machine_rig::Ops;

// Little-endian hex of a control-point parameter, as the ops are logged.
std::string le16(long v) {
    const char* d = "0123456789ABCDEF";
    const auto u = static_cast<unsigned>(v) & 0xFFFF;
    return {d[(u >> 4) & 15], d[u & 15], d[(u >> 12) & 15], d[(u >> 8) & 15]};
}
std::string speedOp(double kmh) {
    return "02 " + le16(std::lround(kmh * 100));
}
std::string inclineOp(double percent) {
    return "03 " + le16(std::lround(percent * 10));
}
std::string levelOp(double level) {
    return "04 " + le16(std::lround(level * 10)).substr(0, 2);
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

struct Machine {
    const char* name;
    sim::MachineConfig config;
    sim::ConsoleConfig console;  // the console of the kind the machine presents itself as
    const char* hrcProgram;
};
const Machine kMachines[] = {
    {"treadmill", sim::MachineConfig::treadmill(), sim::ConsoleConfig::treadmill(), "trea_hrc_interval"},
    {"bike", sim::MachineConfig::bike(), sim::ConsoleConfig::bike(), "pro_hrc_interval"},
};

struct ScreensRig : MachineRig {
    explicit ScreensRig(sim::MachineConfig machine) : MachineRig(std::move(machine)) {
        User u = app.db.getCurrentUser().value_or(User{});
        u.age = 35;  // the interval band is 111 to 131
        app.db.saveUser(u);
        app.state.user = u;
    }
    bool shown(const std::string& name) {
        const engine::Node* n = app.stage.find(name);
        if (!n) return false;
        for (; n; n = n->parent())
            if (!n->visible()) return false;
        return true;
    }
    // Start pressed; returns the ops sent before the count-in was over and the polling ran.
    Ops startAndCountIn() {
        const auto at = mark();
        tap("startBtn");
        Ops before;
        bool countedIn = false;
        for (int ms = 0; ms < 15'000; ms += 10) {
            advance(10);
            countedIn = countedIn || shown("counterGroup");
            if (countedIn && !shown("counterGroup") && app.state.isCanLoopAskBT) break;
            before = opsFrom(at);
        }
        EXPECT_TRUE(countedIn);
        return before;
    }
    // Paused, then back: the workout is stored.
    void pauseAndLeave() {
        tap("pauseBtn");
        advance(3000);
        tap("backBtn");
        advance(2000);
    }
};

// The console runs a heart-rate program by its grips; a standard machine does not, so the pulse it
// reports steers it from here, one step every few seconds, in the direction of the band.
TEST(MachineScreens, AHeartRateProgramIsSteeredByTheMachinesPulseIntoTheBand) {
    for (const auto& m : kMachines) {
        SCOPED_TRACE(m.name);
        ScreensRig rig(m.config);
        rig.open("scene.hrcProgram", ProgramData{m.hrcProgram, 7});
        ASSERT_TRUE(rig.slide("SLIDER_TIME", 10));
        const auto at = rig.mark();
        EXPECT_EQ(rig.startAndCountIn(), Ops{"07"}) << "no set-point before the workout runs";
        rig.advance(8 * 60'000);
        const double pulse = rig.machine().readings().get(ftms::Field::HeartRate).value();
        EXPECT_GE(pulse, 111 - 5) << "the machine's pulse reached the band";
        EXPECT_LE(pulse, 131 + 5);
        rig.advance(2 * 60'000 + 5000);
        EXPECT_FALSE(rig.machine().running()) << "the planned ten minutes stopped it";
        const double last = rig.machine().readings().get(ftms::Field::HeartRate).value();
        rig.tap("backBtn");
        rig.advance(2000);
        const Ops ops = rig.opsFrom(at);
        ASSERT_GE(ops.size(), 3u);
        EXPECT_EQ(ops.front(), "07");
        EXPECT_EQ(ops.back(), "08 01");
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "08 01"), 1);
        const std::string channel = rig.treadmill() ? "02 " : "04 ";
        for (std::size_t i = 1; i + 1 < ops.size(); ++i)
            EXPECT_TRUE(startsWith(ops[i], channel)) << ops[i] << ": only the program's channel moves";
        EXPECT_EQ(ops[1], rig.treadmill() ? speedOp(0.8 + 0.5) : levelOp(1 + 2))
            << "far below the band: a coarse step up from the start";
        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].programeName, m.hrcProgram);
        EXPECT_EQ(rows[0].time, "600");
        EXPECT_NEAR(number(rows[0].heart), last, 2) << "the machine's own pulse is the workout's";
    }
}

// With a strap chosen the app steers, by the strap's rate, through the set-point sliders: each step
// is one op, nothing during the count-in, and the machine steers nothing of its own.
TEST(MachineScreens, AStrapSteersAHeartRateProgramThroughExactlyTheScreensSetPoints) {
    for (const auto& m : kMachines) {
        SCOPED_TRACE(m.name);
        ScreensRig rig(m.config);
        rig.strap.setBpm(90);
        rig.app.chooseStrap(StrapChoice{sim::DemoStrap::kId, "Demo strap"});
        rig.advance(2000);
        ASSERT_TRUE(rig.app.heart.fromStrap());
        rig.open("scene.hrcProgram", ProgramData{m.hrcProgram, 7});
        const auto at = rig.mark();
        EXPECT_EQ(rig.startAndCountIn(), Ops{"07"});
        rig.advance(60'000);
        rig.strap.setBpm(160);
        rig.advance(30'000);
        rig.pauseAndLeave();
        const Ops ops = rig.opsFrom(at);
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front(), "07");
        // 90 is more than 10 below the band and 160 more than 10 above it: coarse steps, up then down.
        const ftms::Range range = rig.treadmill() ? m.config.speed : m.config.resistance;
        const double coarse = rig.treadmill() ? 0.5 : 2;
        const auto op = [&](double x) { return rig.treadmill() ? speedOp(x) : levelOp(x); };
        const auto end = std::find_if(ops.begin() + 1, ops.end(), [&](const std::string& o) {
            return !startsWith(o, rig.treadmill() ? "02 " : "04 ");
        });
        // The ops are the start, the steps as the screen made them (up to the machine's limit), the
        // pause and the stop.
        double v = range.min;
        int ups = 0, downs = 0;
        for (auto it = ops.begin() + 1; it != end; ++it) {
            const double up = std::min(range.max, v + coarse), down = std::max(range.min, v - coarse);
            if (*it == op(up) && up != v) {
                v = up;
                ++ups;
                EXPECT_EQ(downs, 0) << "all steps up come first";
            } else if (*it == op(down) && down != v) {
                v = down;
                ++downs;
            } else {
                ADD_FAILURE() << *it << " is no step of " << coarse << " from " << v;
            }
        }
        EXPECT_GE(ups, 8) << "a step each 5 s of the minute below the band";
        EXPECT_GE(downs, 4);
        EXPECT_EQ(Ops(end, ops.end()), (Ops{"08 02", "08 01"})) << "the pause, then the stop";
    }
}

// A whole profile as text, segment i holding f(i).
template <class F>
std::string profileText(F f) {
    custom::Profile p{};
    for (int i = 1; i <= custom::kSegments; ++i) p[static_cast<std::size_t>(i - 1)] = f(i);
    return custom::createValuesStrToDB(p);
}

// The user program's segments reach the machine as ops, each at its segment, and nothing else does.
TEST(MachineScreens, AUserProgramSendsEachSegmentAsItsOps) {
    const auto speed = [](int k) { return 1 + 0.5 * k; };
    const auto incline = [](int k) { return k % 8; };
    const auto level = [](int k) { return k % 8 + 1; };
    for (const auto& m : kMachines) {
        SCOPED_TRACE(m.name);
        ScreensRig rig(m.config);
        const bool treadmill = rig.treadmill();
        rig.app.db.saveCustom(1, 1, profileText(speed), profileText(treadmill ? incline : level),
                              profileText([](int) { return 0; }));
        rig.open("scene.customProgram", ProgramData{treadmill ? "trea_cus_4" : "pro_cus_4", 1});
        rig.tap("editorStartBtn");
        rig.advance(500);
        const auto at = rig.mark();
        EXPECT_EQ(rig.startAndCountIn(), Ops{"07"});
        Ops expected{"07"};
        for (int k = 1; k <= custom::kSegments; ++k) {
            SCOPED_TRACE(k);
            rig.advance(k == 1 ? 10'000 : 60'000);  // ten seconds into segment k
            if (treadmill) {
                EXPECT_DOUBLE_EQ(rig.machine().targetSpeed(), speed(k));
                EXPECT_DOUBLE_EQ(rig.machine().incline(), incline(k));
                expected.push_back(speedOp(speed(k)));
                expected.push_back(inclineOp(incline(k)));
            } else {
                EXPECT_DOUBLE_EQ(rig.machine().level(), level(k));
                expected.push_back(levelOp(level(k)));
            }
        }
        for (int i = 0; i < 100 && !rig.app.state.isEnd; ++i) rig.advance(1000);
        ASSERT_TRUE(rig.app.state.isEnd) << "the program's twenty minutes end it";
        rig.advance(6000);            // the end is shown, then the workout left
        expected.push_back("08 01");  // the end frame stops it; the stop frames of leaving find it stopped
        EXPECT_EQ(rig.opsFrom(at), expected);

        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].programeName, treadmill ? "trea_cus_4" : "pro_cus_4");
        EXPECT_NEAR(number(rows[0].time), 1200, 2);
        EXPECT_NEAR(number(rows[0].distance),
                    rig.machine().readings().get(ftms::Field::TotalDistance).value() / 1000, 0.02);
    }
}

// What a user sees of one stored workout: its history row's cells and its page's lines.
struct Shown {
    std::map<std::string, std::string> cells;
    std::set<std::string> pageLines;
};
template <class Rig>
Shown shownOf(Rig& rig, App& app, std::int64_t id) {
    Shown out;
    app.hooks.refreshBtnConnect = [] {};
    app.ui.gotoScene("scene.history");
    rig.advance(1500);
    rig.tap("searchImage");
    rig.advance(300);
    for (const char* cell :
         {"program", "distance", "time", "calories", "speed", "step", "rpm", "watt", "heart"})
        if (const auto* n = app.stage.find(cell + ("_" + engine::intText(id))))
            out.cells[cell] = n->state().text;
    app.state.workoutPageId = id;
    app.ui.gotoScene("scene.workoutPage");
    rig.advance(1500);
    for (const char* line :
         {"time", "distance", "pace", "speed", "calories", "step", "rpm", "watt", "aveHRC", "topHeart"})
        if (app.stage.find(line + std::string("Value"))) out.pageLines.insert(line);
    return out;
}

// A machine's workout is stored as a console's of its kind is: the detail lines field by field in the
// same form, the same readings present or absent in the row, the same history cells and page lines.
TEST(MachineScreens, HistoryShowsAMachinesWorkoutAsAConsolesOfItsKind) {
    for (const auto& m : kMachines) {
        SCOPED_TRACE(m.name);
        ScreensRig rig(m.config);
        WorkoutRig console(m.console);
        rig.open("scene.quick");
        console.openQuick();
        rig.startWorkout();
        console.startWorkout();
        if (rig.treadmill()) {
            rig.tap("background");
            console.app().stage.fingerTap(20, 200);
            ASSERT_TRUE(rig.slide("SLIDER_SPEED", 8));
            ASSERT_TRUE(console.app().stage.widgets().slide("SLIDER_SPEED", 8));
        }
        rig.advance(70'000);
        console.advance(70'000);
        rig.pauseAndLeave();
        console.tap("pauseBtn");
        console.advance(3000);
        console.tap("backBtn");
        console.advance(2000);
        const auto mine = rig.history(), theirs = console.history();
        ASSERT_EQ(mine.size(), 1u);
        ASSERT_EQ(theirs.size(), 1u);
        const History &a = mine[0], &b = theirs[0];
        EXPECT_EQ(a.programeName, b.programeName);
        EXPECT_NEAR(number(a.time), number(b.time), 1) << "the same start and pause";
        const auto zero = [](const std::string& v) { return number(v) == 0; };
        for (const auto& [name, x, y] : {std::tuple{"step", a.step, b.step},
                                         {"rpm", a.rpm, b.rpm},
                                         {"watt", a.watt, b.watt},
                                         {"distance", a.distance, b.distance},
                                         {"heart", a.heart, b.heart},
                                         {"calories", a.calories, b.calories}})
            EXPECT_EQ(zero(x), zero(y)) << name << ": " << x << " on the machine, " << y << " on the console";

        // The five-second log: the same lines at the same moments, its letters the console's, its
        // numbers the machine's.
        const auto lines = [](const std::string& detail) {
            std::vector<std::vector<std::string>> out;
            std::istringstream in(detail);
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                out.push_back(WorkoutRig::fields(line));
            }
            return out;
        };
        const auto ours = lines(a.detail), consoles = lines(b.detail);
        ASSERT_EQ(ours.size(), consoles.size());
        ASSERT_GE(ours.size(), 10u);
        const double kmh = rig.treadmill() ? 8 : m.config.cadenceRpm * 0.35;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(ours[i].size(), 11u);
            for (const std::size_t f : {0u, 1u, 2u, 9u, 10u})
                EXPECT_EQ(ours[i][f], consoles[i][f]) << "field " << f;
            for (std::size_t f = 3; f <= 8; ++f)
                EXPECT_TRUE(engine::parseNumber(ours[i][f])) << "field " << f << ": " << ours[i][f];
            if (i >= 2) {
                EXPECT_NEAR(number(ours[i][6]), kmh, 0.05) << "the machine's speed";
            }
            if (i > 0) {
                EXPECT_GE(number(ours[i][7]), number(ours[i - 1][7])) << "the distance only grows";
            }
        }
        EXPECT_NEAR(number(ours.back()[7]), number(a.distance), 0.1);

        const Shown machineShown = shownOf(rig, rig.app, a.id),
                    consoleShown = shownOf(console, console.app(), b.id);
        EXPECT_EQ(machineShown.pageLines, consoleShown.pageLines);
        ASSERT_EQ(machineShown.cells.size(), 9u) << "the row is listed with all its cells";
        EXPECT_EQ(machineShown.cells.at("program"), consoleShown.cells.at("program"));
        EXPECT_EQ(machineShown.cells.at("time"), history::hms(number(a.time)));
        EXPECT_EQ(machineShown.cells.at("distance"), engine::numText(history::round(number(a.distance), 2)));
    }
}

// A machine's workout goes up as a console's does: to the cloud service once it is stored (the
// profile being linked), and to the key platform from the history's ticks, with its per-second record.
TEST(MachineScreens, AMachinesWorkoutGoesToTheCloudAndToATrainingPlatform) {
    for (const auto& m : kMachines) {
        SCOPED_TRACE(m.name);
        ScreensRig rig(m.config);
        rig.linkCloudAccount();
        ASSERT_TRUE(
            rig.app.uploads().setKey(sim::KeyPlatformServer::kDemoAthlete, sim::KeyPlatformServer::kDemoKey));
        rig.open("scene.quick");
        rig.startWorkout();
        rig.advance(90'000);
        rig.pauseAndLeave();
        rig.advance(5000);
        const auto rows = rig.history();
        ASSERT_EQ(rows.size(), 1u);
        const History& row = rows[0];
        EXPECT_EQ(row.isUploaded, 1) << "the cloud took it";
        std::ifstream file(
            std::filesystem::path(rig.cloud.uploadFolder(sim::demoAccount().id)) / "USER-1.TXT",
            std::ios::binary);
        std::ostringstream got;
        got << file.rdbuf();
        EXPECT_EQ(got.str(), row.detail) << "the detail lines arrive unchanged";

        if (const auto alert = rig.app.stage.widgets().shownAlert())
            rig.app.stage.widgets().pressButton(*alert, 1);
        rig.open("scene.history");
        rig.advance(500);
        rig.tap("searchImage");
        rig.advance(300);
        ASSERT_TRUE(rig.app.stage.widgets().toggle("DEL_CHK_" + engine::intText(row.id)));
        ASSERT_TRUE(rig.click("BTN_UPLOAD_PLATFORM"));
        rig.advance(100);
        const auto choice = rig.app.stage.widgets().shownAlert();
        ASSERT_TRUE(choice);
        rig.app.stage.widgets().pressButton(*choice, 1);
        rig.advance(20'000);
        const auto activities = rig.keyPlatform.activities();
        ASSERT_EQ(activities.size(), 1u);
        EXPECT_EQ(activities[0].athlete, sim::KeyPlatformServer::kDemoAthlete);
        EXPECT_NEAR(static_cast<double>(activities[0].records), number(row.time), 3)
            << "a record for each second of the machine's workout";
        EXPECT_TRUE(rig.app.uploads().activityId(row.id, upload::Platform::Key));
    }
}

}  // namespace
