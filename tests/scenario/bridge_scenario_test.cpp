// A training app drives the console through the bridge, as a scripted central over the GattServer
// interface against the console simulator: the exact set-point frames that reach the console, in
// the polling chain's next push slot, and the user's last word.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "bridge/TrainingBridge.h"
#include "engine/NumberText.h"
#include "ftms/Characteristics.h"
#include "ftms/LocalGatt.h"
#include "workout_rig.h"

namespace {

using Frames = std::vector<std::string>;
using namespace ftms;

constexpr CentralId kApp = 7;

// Every frame but the polling queries: what was set, started and paused.
Frames commands(const Frames& all) {
    Frames out;
    // rfind with position 0 matches only at the start, so a frame that has A1 further in is kept.
    // The order of the frames is kept too, and the tests compare it.
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [](const std::string& f) { return f.rfind("A1", 0) != 0; });
    return out;
}

// The bridge works on the app and on gatt, so gatt is declared before it and outlives it. The
// bridge is started before the central connects, and a failed start is reported with its reason.
struct BridgeRig : WorkoutRig {
    explicit BridgeRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill(), bridge::BridgeSettings s = {})
        : WorkoutRig(std::move(console)), bridge(app(), gatt, std::move(s)) {
        std::string why;
        EXPECT_TRUE(bridge.start(&why)) << why;
        // The name the screen shows for whoever is in control; it is set before the central
        // connects.
        gatt.setPeerName(kApp, "192.168.1.20");
        gatt.connect(kApp);
        // Both kinds of machine data are subscribed to, whatever the console is, so that a test
        // can show that the wrong kind stays silent.
        for (auto ch : {uuid::controlPoint, uuid::machineStatus, uuid::treadmillData, uuid::indoorBikeData})
            gatt.subscribe(kApp, ch);
    }
    // Control taken and a start asked for: the quick start opens and its countdown has run.
    void takeControlAndStart() {
        // Control is requested (00) before the start (07). A reply is 80, the opcode it answers
        // and a result, where 01 is success.
        EXPECT_EQ(gatt.writeControl(kApp, "00"), "800001");
        EXPECT_EQ(gatt.writeControl(kApp, "07"), "800701");
        advance(6000);
    }
    LocalGatt gatt;
    bridge::TrainingBridge bridge;
};

TEST(BridgeScenario, ControlStartInclineSpeedGradePauseDisconnect) {
    BridgeRig rig;
    ASSERT_FALSE(rig.app().play.built()) << "no workout is open";
    // The service's number 0x1826 low byte first, then a flag byte with the available bit set,
    // then the machine type, whose lowest bit is the treadmill.
    EXPECT_EQ(hexText(serviceData(rig.gatt.advertisement())), "2618010100") << "an available treadmill";
    const auto mark = rig.mark();
    EXPECT_EQ(rig.gatt.writeControl(kApp, "00"), "800001");
    EXPECT_EQ(rig.gatt.writeControl(kApp, "07"), "800701");
    rig.advance(6000);  // the quick start opens, its start runs, the countdown, the first pushes
    ASSERT_TRUE(rig.app().play.built());
    EXPECT_EQ(rig.state().programeName, "bridge") << "a controller's quick start is stored as its own";
    EXPECT_EQ(rig.text("title"), "TRAINING APP");
    EXPECT_TRUE(rig.shown("bridgeInControl"));
    EXPECT_EQ(rig.text("bridgeInControl"), "Training app in control: 192.168.1.20") << "the screen says who steers";
    EXPECT_TRUE(rig.state().isStart);
    // The start comes first, then the opening set points: a speed of 0.80 km/h, whole km/h in the
    // first byte and hundredths in the second (0x50 is 80), and an incline of 0.
    EXPECT_EQ(commands(rig.receivedFrom(mark)), (Frames{"E100000000", "D000500000", "D200000000"}));

    // Call it right after the write: the mark is taken here, so the frame has to go out while the
    // loop advances. It returns all the commands of that time, which lets the caller also check
    // that nothing else was sent.
    auto pushedWithin = [&](const std::string& frame) {
        const auto at = rig.mark();
        rig.advance(300);  // the simulator answers in tens of milliseconds: a few answers
        const Frames after = rig.receivedFrom(at);
        const auto it = std::find(after.begin(), after.end(), frame);
        EXPECT_NE(it, after.end()) << frame << " never reached the console";
        // The next push slot: at most one query answered before the push goes out.
        EXPECT_LE(it - after.begin(), 1) << frame << " waited behind the rotation";
        return commands(after);
    };

    // 2D00 is 0x002D, 45 tenths of a percent.
    EXPECT_EQ(rig.gatt.writeControl(kApp, "032D00"), "800301");
    EXPECT_EQ(pushedWithin("D205000000"), Frames{"D205000000"}) << "4.5 % is the console's nearest whole 5 %";
    // 5203 is 0x0352, 850 hundredths or 8.5 km/h; the console gets 08 and 0x32, which is 50
    // hundredths.
    EXPECT_EQ(rig.gatt.writeControl(kApp, "025203"), "800201");
    EXPECT_EQ(pushedWithin("D008320000"), Frames{"D008320000"});
    // The simulation parameters: wind speed 0000, grade 9001, which is 0x0190 or 400 hundredths of
    // a percent, then rolling and wind resistance.
    EXPECT_EQ(rig.gatt.writeControl(kApp, "11000090012833"), "801101");
    EXPECT_EQ(pushedWithin("D204000000"), Frames{"D204000000"}) << "grade 4 % is incline 4 % at gain 1";
    // take empties the queue, so this is everything since the central subscribed: the start (04),
    // then one status for each target in the order set. 3200 is 50 tenths, the 5 %.
    EXPECT_EQ(rig.gatt.take(kApp, uuid::machineStatus),
              (Frames{"04", "063200", "055203", "12000090012833"}))
        << "each status says what was set: the incline of 5 %, not the 4.5 % asked";

    auto at = rig.mark();
    // 08 with 02 asks for a pause rather than a stop, and the status 0202 says the same.
    EXPECT_EQ(rig.gatt.writeControl(kApp, "0802"), "800801");
    rig.advance(3000);
    EXPECT_EQ(commands(rig.receivedFrom(at)), Frames{"E000000000"}) << "a pause as the screen's own";
    EXPECT_TRUE(rig.state().isPause);
    EXPECT_TRUE(rig.shown("pauseGroup"));
    EXPECT_EQ(rig.gatt.take(kApp, uuid::machineStatus), Frames{"0202"});

    at = rig.mark();
    rig.gatt.disconnect(kApp);
    rig.advance(5000);
    EXPECT_FALSE(rig.bridge.controller());
    EXPECT_TRUE(commands(rig.receivedFrom(at)).empty()) << "nothing moves after the controller is gone";
    EXPECT_TRUE(rig.state().isPause) << "paused, not stopped";
    EXPECT_FALSE(rig.shown("bridgeInControl"));
    EXPECT_TRUE(rig.app().stage.widgets().shownAlert()) << "the user is told";
}

TEST(BridgeScenario, TargetsAreHeldToTheConsoleAndTheCaps) {
    bridge::BridgeSettings s;
    s.caps.topSpeed = 12;
    s.caps.topIncline = 8;
    BridgeRig rig(sim::ConsoleConfig::treadmill(), s);
    rig.takeControlAndStart();
    // Drops the statuses of the start, so that each case below finds only its own.
    rig.gatt.take(kApp, uuid::machineStatus);
    struct Case {
        const char* write;
        const char* frame;
        const char* status;
    };
    // The rig is shared, so the order matters: every case ends at a set point other than the one
    // in force before it. Speeds are in hundredths and inclines in tenths: D007 is 2000, CEFF is
    // the signed -50, and the status 05B004 gives back 1200, the 12 km/h of the cap.
    const Case cases[] = {
        {"02D007", "D00C000000", "05B004"},  // 20 km/h asked, 12 the user's cap
        {"030401", "D208000000", "065000"},  // 26 % asked, 8 % the cap
        {"03CEFF", "D200000000", "060000"},  // -5 %: the console goes no lower than 0
        {"020100", "D000500000", "055000"},  // 0.01 km/h: the console's lowest is 0.8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        const auto at = rig.mark();
        // Skips the 80 and the opcode, which leaves the result.
        EXPECT_EQ(rig.gatt.writeControl(kApp, c.write).substr(4), "01");
        rig.advance(300);
        EXPECT_EQ(commands(rig.receivedFrom(at)), Frames{c.frame});
        EXPECT_EQ(rig.gatt.take(kApp, uuid::machineStatus), Frames{c.status});
    }
}

TEST(BridgeScenario, TheUserKeepsTheLastWord) {
    BridgeRig rig;
    rig.takeControlAndStart();
    rig.gatt.take(kApp, uuid::machineStatus);

    rig.app().play.showSliders();
    ASSERT_TRUE(rig.app().stage.widgets().slide("SLIDER_SPEED", 6));
    EXPECT_FALSE(rig.bridge.controller()) << "a slide on the screen takes control back";
    EXPECT_FALSE(rig.shown("bridgeInControl"));
    // FF says that control is lost. After it, a target gets the result 05, not permitted, until
    // control is requested again.
    EXPECT_EQ(rig.gatt.take(kApp, uuid::machineStatus), Frames{"FF"});
    EXPECT_EQ(rig.gatt.writeControl(kApp, "025203"), "800205");
    EXPECT_FALSE(rig.app().stage.widgets().shownAlert()) << "the user did it: nothing to tell";

    // Control again; the user pauses: control goes, and no controller resumes what the user paused.
    rig.gatt.writeControl(kApp, "00");
    rig.advance(2000);  // the panel hides
    rig.tap("pauseBtn");
    rig.advance(3000);
    EXPECT_EQ(rig.gatt.take(kApp, uuid::machineStatus), (Frames{"0202", "FF"}));
    rig.gatt.writeControl(kApp, "00");
    // Refused with 05 although control was just requested again: the pause is the user's to end.
    EXPECT_EQ(rig.gatt.writeControl(kApp, "07"), "800705");
    rig.advance(5000);
    EXPECT_TRUE(rig.state().isPause);
}

TEST(BridgeScenario, ASilentControllerLosesControl) {
    bridge::BridgeSettings s;
    s.silenceMs = 30'000;
    BridgeRig rig(sim::ConsoleConfig::treadmill(), s);
    rig.takeControlAndStart();
    // The silence counts from the last write, the start, which the helper follows with 6 s. This
    // makes 26 s, under the limit of 30; the next 11 s make 37.
    rig.advance(20'000);
    EXPECT_EQ(rig.bridge.controller(), kApp);
    rig.advance(11'000);
    EXPECT_FALSE(rig.bridge.controller());
    rig.advance(1000);
    EXPECT_TRUE(rig.state().isPause) << "the workout pauses";
    EXPECT_TRUE(rig.app().stage.widgets().shownAlert());
}

TEST(BridgeScenario, DataOnceASecondInTheStandardsUnits) {
    BridgeRig rig;
    rig.takeControlAndStart();
    rig.gatt.writeControl(kApp, "025203");
    // Time for the speed to settle at 8.5 km/h; the data of that time is then dropped, so that the
    // ten seconds after it are counted alone.
    rig.advance(20'000);
    rig.gatt.take(kApp, uuid::treadmillData);
    rig.advance(10'000);
    const auto notes = rig.gatt.take(kApp, uuid::treadmillData);
    EXPECT_EQ(notes.size(), 10u) << "one a second";
    const auto last = decodeData(MachineKind::Treadmill, *parseHex(notes.back()));
    ASSERT_TRUE(last);
    // The note carries hundredths of a km/h, so a match this close also needs the app's speed to
    // have no finer part.
    EXPECT_NEAR(*last->get(Field::InstSpeed), rig.state().speed, 1e-9);
    EXPECT_DOUBLE_EQ(*last->get(Field::ElapsedTime), rig.state().time);
    EXPECT_TRUE(rig.gatt.take(kApp, uuid::indoorBikeData).empty()) << "a treadmill is no bike";
}

TEST(BridgeScenario, ABikeTakesLevelsOnItsInclineChannel) {
    BridgeRig rig(sim::ConsoleConfig::bike());
    EXPECT_TRUE(findCharacteristic(rig.gatt.services(), uuid::powerMeasurement)) << "a bike has cycling power";
    rig.takeControlAndStart();
    const auto at = rig.mark();
    // 78 is 120 tenths, level 12, and 0x0C in the frame is 12. The level goes out in the same D2
    // frame as a treadmill's incline.
    EXPECT_EQ(rig.gatt.writeControl(kApp, "0478"), "800401");  // level 12
    rig.advance(300);
    EXPECT_EQ(commands(rig.receivedFrom(at)), Frames{"D20C000000"});
    EXPECT_EQ(rig.gatt.writeControl(kApp, "025203"), "800202") << "no speed target on a bike";
}

}  // namespace

namespace {

// ERG: the bike is held at a power; the level follows the model, which learns the bike's watts.
TEST(BridgeScenario, ABikeHoldsATargetPower) {
    BridgeRig rig(sim::ConsoleConfig::bike());
    const auto range = rig.gatt.read(kApp, uuid::powerRange);
    ASSERT_TRUE(range) << "a bike offers power targets";
    // The end of the range the bike itself offers, kept to check the target of 1000 W below.
    const auto top = decodeRange(RangeKind::Power, *parseHex(*range));
    ASSERT_TRUE(top);
    rig.takeControlAndStart();
    rig.advance(4000);
    EXPECT_EQ(rig.gatt.writeControl(kApp, "056400"), "800501");  // 100 W
    // Long enough for the level to settle while the model learns from the watts that come back.
    rig.advance(40'000);
    const double rpm = rig.state().rpm.value_or(0);
    ASSERT_GT(rpm, 0) << "the simulated rider pedals";
    // The simulated bike gives rpm / 60 × (8 × level + 10) W: a level step is worth rpm × 8 / 60 W.
    const double step = rpm * 8 / 60;
    // Levels are whole, so the nearest one is at most half a step off. At 60 rpm a step is 8 W:
    // level 11 gives 98 W and level 12 gives 106 W, so 100 W is held at level 11, 2 W off.
    EXPECT_NEAR(rig.state().watt.value_or(0), 100, step / 2) << "level " << rig.state().cmdIncline;
    EXPECT_EQ(rig.gatt.writeControl(kApp, "05E803"), "800501");
    // Only the last status counts here, as those of the start and of the 100 W are still queued.
    // The power is sent low byte first: a top of 400 W, 0x0190, would read 089001.
    EXPECT_EQ(rig.gatt.take(kApp, uuid::machineStatus).back(),
              "08" + hexText({static_cast<std::uint8_t>(std::lround(top->max)),
                              static_cast<std::uint8_t>(std::lround(top->max) >> 8)}))
        << "1000 W asked: the top of the range is set";
}

}  // namespace

namespace {

// The machine's own stops reach the app: the safety key, and a console link that drops.
TEST(BridgeScenario, TheSafetyKeyAndALostConsoleEndControl) {
    struct Case {
        const char* what;
        std::function<void(BridgeRig&)> act;
        Frames status;
    };
    // The safety key is reported as a stop of its own (03) before control is lost; a dropped link
    // brings only the loss of control.
    const Case cases[] = {
        {"safety key", [](BridgeRig& r) { r.console().pullSafetyKey(); }, {"03", "FF"}},
        {"link lost", [](BridgeRig& r) { r.sim.bridge.drop(); }, {"FF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BridgeRig rig;
        rig.takeControlAndStart();
        rig.gatt.take(kApp, uuid::machineStatus);
        c.act(rig);
        rig.advance(3000);
        EXPECT_EQ(rig.gatt.take(kApp, uuid::machineStatus), c.status);
        EXPECT_FALSE(rig.bridge.controller());
        // Two statuses mark the safety key case, where the console is still linked and control is
        // granted again. With the link gone the answer is 05, not permitted.
        EXPECT_EQ(rig.gatt.writeControl(kApp, "00"), c.status.size() == 2 ? "800001" : "800005")
            << "control again only while a console is there";
    }
}

}  // namespace

namespace {

TEST(BridgeScenario, AControllersQuickStartIsStoredAsItsOwn) {
    BridgeRig rig;
    rig.takeControlAndStart();
    rig.gatt.writeControl(kApp, "025203");
    // A minute at 8.5 km/h is about 0.14 km, enough to show as more than zero in the stored
    // distance.
    rig.advance(60'000);
    rig.tap("backBtn");
    rig.advance(2000);
    const auto rows = rig.history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].programeName, "bridge");
    // The distance is stored as text; one that does not parse counts as 0 and fails here too.
    EXPECT_GT(engine::parseNumber(rows[0].distance).value_or(0), 0) << "the ride is in it: " << rows[0].distance;
}

}  // namespace
