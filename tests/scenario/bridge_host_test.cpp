// The bridge as the app runs it from the stored choice: off until turned on, the chosen
// transports made and started under the chosen name, the caps reaching the console, a restart
// when the choice changes, and no serving without a console.

#include <gtest/gtest.h>

#include "bridge/BridgeHost.h"
#include "ftms/Characteristics.h"
#include "ftms/GattFanout.h"
#include "ftms/LocalGatt.h"
#include "workout_rig.h"

namespace {

using bridge::Transport;
using namespace ftms;

// Stands in for the app's way of making transports: whenever the host asks for one, the lambda
// notes which was asked for and hands over a LocalGatt. The host is declared after the fields the
// lambda writes to, so it is built once they exist and destroyed before they go.
struct HostRig : WorkoutRig {
    explicit HostRig(bool bluetoothHere = true)
        : host(
              app(),
              [this](Transport t, const bridge::BridgeChoice&, std::string*) -> std::unique_ptr<GattServer> {
                  made.push_back(t);
                  auto g = std::make_unique<LocalGatt>();
                  // Read each time a transport is made, so a test sets refuse before it calls
                  // choose. The text given here is what the log shows when the start fails.
                  if (refuse) g->refuse("port in use");
                  last = g.get();
                  return g;
              },
              bluetoothHere) {}

    // The choice is stored before the hook is called, because the hook carries no arguments and
    // the host has to find the new choice in the database. The second that follows lets the host
    // act before a test looks.
    void choose(const bridge::BridgeChoice& c) {
        bridge::saveBridgeChoice(app().db, c);
        callHook(app().hooks.bridgeChoiceChanged);
        advance(1000);
    }
    std::string status() { return app().hooks.bridgeStatus ? app().hooks.bridgeStatus() : "<no hook>"; }

    std::vector<Transport> made;
    // Not owned: the host holds the transport, so this is good only until the host drops it. Where
    // two are made it points to the second.
    LocalGatt* last = nullptr;
    bool refuse = false;
    bridge::BridgeHost host;
};

bridge::BridgeChoice on(Transport t = Transport::Network) {
    bridge::BridgeChoice c;
    c.enabled = true;
    c.transport = t;
    return c;
}

TEST(BridgeHost, OffUntilTurnedOn) {
    HostRig rig;
    rig.advance(3000);
    EXPECT_TRUE(rig.made.empty()) << "nothing serves unless the user asks";
    EXPECT_EQ(rig.status(), bridge::status::kOff);
    auto c = on();
    c.name = "Hall treadmill";
    rig.choose(c);
    ASSERT_EQ(rig.made, std::vector<Transport>{Transport::Network});
    ASSERT_TRUE(rig.last && rig.last->started());
    EXPECT_EQ(rig.last->advertisement().name, "Hall treadmill");
    EXPECT_EQ(rig.status(), bridge::status::kServing);

    c.enabled = false;
    rig.choose(c);
    EXPECT_EQ(rig.host.transport(), nullptr) << "turned off, the transport is gone";
    EXPECT_EQ(rig.status(), bridge::status::kOff);
}

TEST(BridgeHost, TheTransportsChosenAndWhatThisSystemHas) {
    struct Case {
        const char* name;
        Transport chosen;
        bool bluetoothHere;
        std::vector<Transport> made;
        const char* status;
    };
    // The order in made counts in the comparison: with both chosen, Bluetooth is made before the
    // network.
    const Case cases[] = {
        {"network", Transport::Network, true, {Transport::Network}, bridge::status::kServing},
        {"bluetooth", Transport::Bluetooth, true, {Transport::Bluetooth}, bridge::status::kServing},
        {"both", Transport::Both, true, {Transport::Bluetooth, Transport::Network}, bridge::status::kServing},
        {"bluetooth where there is none", Transport::Bluetooth, false, {}, bridge::status::kNoBluetooth},
        {"both where there is no bluetooth", Transport::Both, false, {Transport::Network},
         bridge::status::kNetworkOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, since made only grows over a rig's life.
        HostRig rig(c.bluetoothHere);
        rig.choose(on(c.chosen));
        EXPECT_EQ(rig.made, c.made);
        EXPECT_EQ(rig.status(), c.status);
        EXPECT_EQ(rig.host.bridge() && rig.host.bridge()->running(), !c.made.empty());
        // Two transports are joined behind one GattFanout; with one or none the cast gives null.
        EXPECT_EQ(dynamic_cast<GattFanout*>(rig.host.transport()) != nullptr, c.made.size() == 2);
    }
}

// The missing Bluetooth outranks the other reasons not to serve: at first the bridge is off and
// the console gone as well, and the status still names Bluetooth.
TEST(BridgeHost, BluetoothAloneWhereThereIsNoneIsSaidAtOnce) {
    HostRig rig(false);
    rig.sim.bridge.drop();
    rig.advance(1000);
    auto c = on(Transport::Bluetooth);
    c.enabled = false;
    rig.choose(c);
    EXPECT_EQ(rig.status(), bridge::status::kNoBluetooth) << "before it is turned on, and with no console";
    c.enabled = true;
    rig.choose(c);
    EXPECT_EQ(rig.status(), bridge::status::kNoBluetooth);
    EXPECT_TRUE(rig.made.empty());
}

TEST(BridgeHost, TheCapsReachTheConsole) {
    HostRig rig;
    auto c = on();
    c.topSpeedKmh = 8;
    c.topIncline = 4;
    rig.choose(c);
    ASSERT_TRUE(rig.last);
    auto& gatt = *rig.last;
    gatt.connect(3);
    gatt.subscribe(3, uuid::controlPoint);
    EXPECT_EQ(gatt.writeControl(3, "00"), "800001");
    EXPECT_EQ(gatt.writeControl(3, "07"), "800701");
    rig.advance(6000);
    ASSERT_TRUE(rig.app().play.built()) << "the controller's quick start runs";
    // Values travel low byte first: B004 is 0x04B0, 1200 hundredths or 12 km/h, and 4B00 is 75
    // tenths or 7.5 %. Both lie above the caps of 8 and 4 and are still answered with 01, success:
    // a target beyond a cap is lowered, not refused.
    EXPECT_EQ(gatt.writeControl(3, "02B004"), "800201") << "12 km/h asked";
    EXPECT_EQ(gatt.writeControl(3, "034B00"), "800301") << "7.5 % asked";
    rig.advance(2000);
    EXPECT_EQ(rig.console().speedSetPoint(), 8.0) << "the cap holds the speed";
    EXPECT_EQ(rig.console().incline(), 4) << "and the incline";
}

TEST(BridgeHost, FollowsTheConsoleAndTheChoice) {
    HostRig rig;
    rig.choose(on());
    ASSERT_TRUE(rig.host.bridge() && rig.host.bridge()->running());
    rig.sim.bridge.drop();
    rig.advance(3000);
    EXPECT_EQ(rig.host.bridge(), nullptr) << "nothing is presented without a console";
    EXPECT_EQ(rig.status(), bridge::status::kNoConsole);
    rig.sim.bridge.connect();
    rig.advance(3000);
    ASSERT_TRUE(rig.host.bridge() && rig.host.bridge()->running()) << "the console back, it serves again";
    // One transport from before the drop and one from after it: the console's return makes a new
    // one.
    EXPECT_EQ(rig.made.size(), 2u);

    auto renamed = on();
    renamed.name = "Upstairs";
    rig.choose(renamed);
    EXPECT_EQ(rig.made.size(), 3u) << "a changed choice starts anew";
    EXPECT_EQ(rig.last->advertisement().name, "Upstairs");
    rig.choose(renamed);
    EXPECT_EQ(rig.made.size(), 3u) << "the same choice again changes nothing";
}

TEST(BridgeHost, ATransportThatCannotStartIsSaidAndTriedAgain) {
    HostRig rig;
    rig.refuse = true;
    rig.choose(on());
    EXPECT_EQ(rig.status(), bridge::status::kCannotStart);
    EXPECT_TRUE(rig.app().log().contains("bridge: cannot start: port in use"));
    rig.refuse = false;
    // This differs from the choice that failed, so it counts as a change and transports are made
    // anew.
    rig.choose(on(Transport::Both));
    EXPECT_EQ(rig.status(), bridge::status::kServing);
}

}  // namespace
