// The switching bridge: the App's callbacks stay registered across links, only the link picked
// last reaches the App, and a link reports its end once.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "App.h"
#include "ConsoleLinks.h"
#include "DemoLink.h"
#include "LinkRig.h"

namespace {

// Drives ConsoleLinks with a fake link whose events the test fires by hand, so that each order of
// connecting, frames and ending can be played exactly. A test registers a Recorder first, hands
// the link over with use(), and then compares the recorded events with the expected list; frames
// sent the other way collect in the link's own spoken. The last test puts a DemoLink and a LinkRig
// in their place and runs the handshake on a loop advanced by hand.
class FakeLink final : public engine::CallbackBridge, public ConsoleLink {
  public:
    engine::NativeBridge& bridge() override { return *this; }
    void open() override { ++opened; }
    void close() override { ++closed; }
    std::string describe() const override { return "fake"; }
    void speakString(const std::string& frame) override { spoken.push_back(frame); }

    void up() { deliverConnecting(); }
    void down() { deliverDisconnecting(); }
    void frame(const std::string& f) { deliverFrame(f); }

    int opened = 0, closed = 0;
    std::vector<std::string> spoken;
};

struct Recorder {
    // The callbacks capture this, so a Recorder must not be copied or moved once built. Declared
    // after links, it is destroyed first; that does no harm because FakeLink::close() only counts
    // and raises no event.
    explicit Recorder(ConsoleLinks& links) {
        links.setReadStringRef([this](const std::string& f) { events.push_back("frame " + f); });
        links.setIsConnectingRef([this] { events.push_back("connecting"); });
        links.setIsDisConnectingRef([this] { events.push_back("disconnecting"); });
    }
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST(ConsoleLinks, ForwardsThePickedLinkToTheCallbacksRegisteredBefore) {
    ConsoleLinks links;
    Recorder app(links);
    auto owned = std::make_unique<FakeLink>();
    // Taken before the move empties owned; the object itself stays at the same address, so the
    // reference holds as long as links keeps the link.
    FakeLink& link = *owned;
    links.use(std::move(owned));
    EXPECT_EQ(link.opened, 1);

    // Dropped, not queued: this same frame is sent again after up(), and spoken ends up with one
    // entry, not two.
    links.speakString("A181000000");
    link.frame("A1AA000000");
    EXPECT_TRUE(link.spoken.empty()) << "nothing is sent before the link is up";
    EXPECT_TRUE(app.events.empty()) << "nothing arrives before the link is up";

    link.up();
    links.speakString("A181000000");
    link.frame("A181AA0100");
    link.down();
    // Neither the second down() nor the frame after it adds an event, so the list below stops at
    // three.
    link.down();
    link.frame("A181AA0100");
    EXPECT_EQ(link.spoken, std::vector<std::string>{"A181000000"});
    EXPECT_EQ(app.events, (Events{"connecting", "frame A181AA0100", "disconnecting"}));
}

TEST(ConsoleLinks, EveryWayALinkEndsIsReportedOnce) {
    struct Case {
        const char* what;
        std::function<void(FakeLink&)> run;
        Events want;
    };
    const Case cases[] = {
        {"failed connect", [](FakeLink& l) { l.down(); }, {"disconnecting"}},
        {"lost link",
         [](FakeLink& l) {
             l.up();
             l.down();
         },
         {"connecting", "disconnecting"}},
        {"error then close",
         [](FakeLink& l) {
             l.up();
             l.down();
             l.down();
             // A link that has ended stays ended: this up() must not add a second "connecting".
             l.up();
         },
         {"connecting", "disconnecting"}},
        {"connect reported twice",
         [](FakeLink& l) {
             l.up();
             l.up();
         },
         {"connecting"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so no ended link or recorded event carries over to the next.
        ConsoleLinks links;
        Recorder app(links);
        auto owned = std::make_unique<FakeLink>();
        FakeLink& link = *owned;
        links.use(std::move(owned));
        c.run(link);
        EXPECT_EQ(app.events, c.want);
    }
}

TEST(ConsoleLinks, SwitchingClosesTheOldLinkWhichNoLongerReachesTheApp) {
    ConsoleLinks links;
    Recorder app(links);
    auto first = std::make_unique<FakeLink>();
    FakeLink& a = *first;
    links.use(std::move(first));
    a.up();
    auto second = std::make_unique<FakeLink>();
    FakeLink& b = *second;
    links.use(std::move(second));
    EXPECT_EQ(a.closed, 1);
    // Calling a here requires ConsoleLinks to keep a replaced link alive after closing it;
    // destroying it inside use() would leave this reference dangling.
    a.frame("A1AA000000");  // late events of the old link
    a.down();
    b.up();
    links.speakString("0400000000");
    b.frame("04AA000000");
    // One "connecting" comes from a and one from b, with no "disconnecting" between them, as
    // a.down() came after the switch.
    EXPECT_EQ(app.events, (Events{"connecting", "connecting", "frame 04AA000000"}));
    EXPECT_TRUE(a.spoken.empty());
    EXPECT_EQ(b.spoken, std::vector<std::string>{"0400000000"});
}

TEST(ConsoleLinks, ThePickerAndTheMapGoThroughTheirHooks) {
    ConsoleLinks links;
    Events seen;
    links.onShowDeviceList = [&] { seen.push_back("show"); };
    links.onHideDeviceList = [&] { seen.push_back("hide"); };
    // The callback carries no data, so readMapData() must already return the new text when
    // deliverMapData() calls it.
    links.setReadMapDataRef([&] { seen.push_back("map " + links.readMapData()); });
    links.showDeviceList();
    links.hideDeviceList();
    links.setIsBLE("1");
    links.deliverMapData("{\"routes\":[]}");
    EXPECT_EQ(seen, (Events{"show", "hide", "map {\"routes\":[]}"}));
    EXPECT_EQ(links.isBLE(), "1");
}

TEST(ConsoleLinks, ADemoConsoleCompletesTheHandshakeOnTheAppsLoop) {
    struct Case {
        std::size_t demo;
        const char* device;
        bool identified;
    };
    // Even the console reported as DEV_Unknow has to finish the status query, hence true in all
    // rows.
    const Case cases[] = {{0, "DEV_Treadmill", true},
                          {1, "DEV_Bike", true},
                          {2, "DEV_Elliptical", true},
                          {3, "DEV_Unknow", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        LinkRig rig;
        rig.links.use(std::make_unique<DemoLink>(rig.loop, c.demo));
        rig.loop.advance(5000);
        EXPECT_TRUE(rig.app.state.isConnected);
        EXPECT_EQ(rig.app.state.device, c.device);
        EXPECT_EQ(rig.app.state.isEndDeviceStatusQuery, c.identified);
        // Closed while the rig still exists, then the loop runs on so that work left by the close
        // can finish before the rig is destroyed.
        rig.links.closeCurrent();
        rig.loop.advance(1000);
    }
}

}  // namespace
