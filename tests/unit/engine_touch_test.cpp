/*
 * Sends synthetic touches and taps to a 480 by 320 stage and checks which nodes are hit, in which
 * order their listeners run and where the rest of a touch goes. The fixture's box() adds named
 * rectangles whose listeners append to one shared log, while hits() asks the hit test directly and
 * calls no listener. The tests compare the whole log, so a call too many, a call missing and a
 * wrong order all fail. Coordinates are stage units with y growing downwards, and a box is placed
 * by its centre unless its anchor is changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Loop.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace {

using engine::Phase;

// Members are built in the order they are declared: the stage needs the loop, and layer is a
// reference into the stage, so these three lines must not be reordered.
struct TouchRig : ::testing::Test {
    engine::VirtualLoop loop;
    engine::Stage stage{loop, 480, 320};
    engine::Group& layer = stage.sceneLayer().addGroup("layer");
    std::string log;  // one entry per listener call: "<name>:<phase letter>"

    static char letter(Phase p) {
        switch (p) {
            case Phase::Began:
                return 'b';
            case Phase::Moved:
                return 'm';
            case Phase::Ended:
                return 'e';
            case Phase::Cancelled:
                return 'c';
        }
        // Reached only by a value that is none of the four phases. With no default in the switch,
        // a compiler can warn when a phase is added and not handled.
        return '?';
    }

    // Adds a rectangle centred at (x, y) whose listener logs each call and returns handles, which
    // decides whether the event goes on to what lies beneath. The listener keeps the bare name
    // pointer, so pass a string literal or something else that outlives the node.
    engine::Rect& box(engine::Group& parent, const char* name, double x, double y, double w, double h,
                      bool handles = true, bool focusOnBegin = false) {
        engine::Rect& r = parent.addRect(w, h);
        r.setName(name);
        r.setPosition(x, y);
        r.addTouch([this, name, handles, focusOnBegin](const engine::TouchEvent& e) {
            log += std::string(name) + ':' + letter(e.phase) + ' ';
            if (focusOnBegin && e.phase == Phase::Began) stage.setFocus(e.target);
            return handles;
        });
        return r;
    }

    // Topmost first. Nodes without a name are left out, so a test must name each node it expects
    // to see.
    std::vector<std::string> hits(double x, double y) {
        std::vector<std::string> names;
        for (engine::Node* n : engine::hitTest(stage.root(), x, y))
            if (!n->name().empty()) names.push_back(n->name());
        return names;
    }
};

TEST_F(TouchRig, HitTestOrderAndGeometry) {
    // a: 100x100 centred at (100,100); b overlaps a's right half; c is a circle inside a group that is
    // moved and scaled; d is mirrored and anchored at its top-left corner.
    box(layer, "a", 100, 100, 100, 100);
    box(layer, "b", 150, 100, 100, 100);
    engine::Group& g = layer.addGroup("g");
    g.setPosition(300, 200);
    g.setScale(2, 2);
    // Sits at its group's origin, so on the stage it is centred at (300, 200) with radius 20. The
    // point (318, 200) is 18 away and hits; (316, 216) is 16 away on both axes, about 22.6 in all,
    // and misses.
    engine::Circle& c = g.addCircle(10);
    c.setName("c");
    engine::Rect& d = layer.addRect(40, 20);
    d.setName("d");
    d.setAnchor(0, 0);
    d.setPosition(400, 50);
    d.setScale(-1, 1);  // mirrored: covers x 360..400

    struct Case {
        double x, y;
        // Children come before their ancestors, and an ancestor shared by two hit nodes is listed
        // once. Where no shape is hit the list is empty: groups do not count by themselves.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {60, 100, {"a", "layer", "scenes", "root"}},
        {120, 100, {"b", "a", "layer", "scenes", "root"}},  // the later sibling is on top
        {190, 100, {"b", "layer", "scenes", "root"}},
        {300, 200, {"c", "g", "layer", "scenes", "root"}},
        {318, 200, {"c", "g", "layer", "scenes", "root"}},  // radius 10 scaled by 2
        {322, 200, {}},
        {316, 216, {}},  // inside the circle's box, outside the circle
        {370, 60, {"d", "layer", "scenes", "root"}},
        {410, 60, {}},  // where d would be without the mirroring
        {370, 75, {}},  // below d: anchored at the top, 20 high
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.x) + "," + std::to_string(tc.y));
        EXPECT_EQ(hits(tc.x, tc.y), tc.expected);
    }
}

TEST_F(TouchRig, ToFrontAndToBackChangeWhoIsHitFirst) {
    engine::Rect& a = box(layer, "a", 100, 100, 100, 100);
    // Same place and size as a, so only the order among siblings decides which comes first.
    box(layer, "b", 100, 100, 100, 100);
    EXPECT_EQ(hits(100, 100).front(), "b");
    a.toFront();
    EXPECT_EQ(hits(100, 100).front(), "a");
    a.toBack();
    EXPECT_EQ(hits(100, 100).front(), "b");
}

// Two overlapping pictures whose left halves only are drawn: one hit by its pixels lets a point on
// its transparent half through to the one beneath; without the front end's pixels, its box counts.
TEST_F(TouchRig, APictureHitByItsPixelsLetsItsTransparentPartThrough) {
    // Every picture is 100 by 100, so back covers x 50 to 150 around its centre, shifted to 100 to
    // 200, and front covers 50 to 150. They overlap from 100 to 150.
    stage.setImageSizes([](std::string_view) { return engine::Size{100, 100}; });
    auto& back = layer.addImage("back.png");
    back.setName("back");
    back.setPosition(150, 100);
    auto& front = layer.addImage("front.png");
    front.setName("front");
    front.setPosition(100, 100);
    front.setHitByPixels(true);
    struct Case {
        const char* what;
        double x;
        bool pixels;        // the front end tells the pixels
        const char* first;  // hit first
        bool frontHit;
    };
    const Case cases[] = {
        {"on the front's drawn half", 80, true, "front", true},
        {"on its transparent half, over the back", 130, true, "back", false},
        {"no pixels known: its box", 130, false, "front", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pixels) {
            // u runs across the picture from 0 to 1. For front, x 80 gives (80 - 50) / 100 = 0.3,
            // which is drawn, and x 130 gives 0.8, which is not; for back, x 130 gives 0.3.
            stage.setOpaqueLookup([](std::string_view, double u, double) { return u < 0.5; });
        } else {
            // The stage is shared by all the cases, so the lookup of the case before has to be
            // taken away.
            stage.setOpaqueLookup(nullptr);
        }
        const auto got = hits(c.x, 100);
        // Calling front() on an empty vector is undefined, so stop here if nothing was hit.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), c.first);
        EXPECT_EQ(std::count(got.begin(), got.end(), "front") == 1, c.frontHit);
    }
}

TEST_F(TouchRig, HiddenAndTransparentNodesAreNotHit) {
    struct Case {
        const char* what;
        void (*change)(engine::Group& outer, engine::Rect& top);
    };
    const Case cases[] = {
        {"top invisible", [](engine::Group&, engine::Rect& top) { top.setVisible(false); }},
        {"top alpha 0", [](engine::Group&, engine::Rect& top) { top.setAlpha(0); }},
        {"its group invisible", [](engine::Group& outer, engine::Rect&) { outer.setVisible(false); }},
        {"its group alpha 0", [](engine::Group& outer, engine::Rect&) { outer.setAlpha(0); }},
        {"its group scaled to 0", [](engine::Group& outer, engine::Rect&) { outer.setScale(0, 1); }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // Each case starts from an empty layer; boxes left from the case before would be hit too.
        // The box "under" is added first so that it lies beneath, and its entry alone in the log
        // shows that the touch passed through top.
        layer.clear();
        log.clear();
        box(layer, "under", 100, 100, 50, 50);
        engine::Group& outer = layer.addGroup("outer");
        engine::Rect& top = box(outer, "top", 100, 100, 50, 50);
        tc.change(outer, top);
        stage.touch(100, 100, Phase::Began);
        EXPECT_EQ(log, "under:b ");
    }
}

TEST_F(TouchRig, HandledStopsPropagationAndUnhandledReachesRuntime) {
    box(layer, "under", 100, 100, 100, 100, true);
    box(layer, "over", 100, 100, 100, 100, false);  // looks, does not handle
    int runtime = 0;
    stage.addRuntimeTouch([&](const engine::TouchEvent&) {
        ++runtime;
        return false;
    });

    stage.touch(100, 100, Phase::Began);
    EXPECT_EQ(log, "over:b under:b ");
    EXPECT_EQ(runtime, 0) << "a handled touch must not reach the runtime listener";

    log.clear();
    // Both boxes end at x 150 and y 150, so this point is clear of them and the touch falls
    // through to the runtime listener.
    stage.touch(400, 300, Phase::Began);  // on no node
    EXPECT_EQ(log, "");
    EXPECT_EQ(runtime, 1);
}

TEST_F(TouchRig, FocusKeepsEveryLaterPhaseOnTheNodeWhereverTheFingerGoes) {
    // Takes the focus in its Began listener. It covers x 75 to 125, so both moves and the end
    // below lie outside it and can reach it only through the focus.
    box(layer, "button", 100, 100, 50, 50, true, true);
    box(layer, "other", 300, 100, 50, 50);
    int runtime = 0;
    stage.addRuntimeTouch([&](const engine::TouchEvent&) {
        ++runtime;
        return true;
    });

    stage.touch(100, 100, Phase::Began);
    stage.touch(300, 100, Phase::Moved);  // over "other"
    stage.touch(460, 300, Phase::Moved);  // over nothing
    stage.touch(300, 100, Phase::Ended);
    EXPECT_EQ(log, "button:b button:m button:m button:e ");
    EXPECT_EQ(runtime, 0);

    // The focus ended with the touch: the next touch on "other" goes to it.
    log.clear();
    // No listener gave the focus back: the stage dropped it after the Ended phase.
    EXPECT_EQ(stage.focus(), nullptr);
    stage.touch(300, 100, Phase::Began);
    EXPECT_EQ(log, "other:b ");
}

TEST_F(TouchRig, EventsCarryWhereTheTouchBegan) {
    engine::Rect& r = layer.addRect(480, 320);
    // Covers the whole stage, so all three phases hit it without any focus. The start must stay at
    // (10, 20) while the touch itself moves on.
    r.setPosition(240, 160);
    std::vector<std::pair<double, double>> starts;
    r.addTouch([&](const engine::TouchEvent& e) {
        starts.emplace_back(e.xStart, e.yStart);
        return true;
    });
    stage.touch(10, 20, Phase::Began);
    stage.touch(50, 60, Phase::Moved);
    stage.touch(90, 20, Phase::Ended);
    const std::vector<std::pair<double, double>> expected{{10, 20}, {10, 20}, {10, 20}};
    EXPECT_EQ(starts, expected);
}

TEST_F(TouchRig, RemovingTheFocusedNodeDropsTheRestOfTheTouch) {
    box(layer, "under", 100, 100, 50, 50);
    engine::Rect& button = box(layer, "button", 100, 100, 50, 50, true, true);
    stage.touch(100, 100, Phase::Began);
    button.removeSelf();
    // Removal clears the focus at once, so the stage is not left pointing at a node that has gone.
    // The button reference must not be used from here on either.
    EXPECT_EQ(stage.focus(), nullptr);
    stage.touch(100, 100, Phase::Ended);  // must neither crash nor reach "under"
    EXPECT_EQ(log, "button:b ");
}

TEST_F(TouchRig, ListenerMayRemoveItsOwnNode) {
    box(layer, "under", 100, 100, 50, 50);
    engine::Rect& r = layer.addRect(50, 50);
    r.setName("doomed");
    r.setPosition(100, 100);
    r.addTouch([&](const engine::TouchEvent& e) {
        log += "remover ";
        // The node goes while its own listener is still running, so nothing after this line may
        // use e.target or r. That is why the test looks the node up by its name later.
        e.target->removeSelf();
        return false;
    });
    r.addTouch([&](const engine::TouchEvent&) {
        log += "second ";
        return true;
    });
    stage.touch(100, 100, Phase::Began);
    EXPECT_EQ(stage.find("doomed"), nullptr);
    // The gone node's other listener is skipped; the touch was not handled, so it goes on beneath.
    EXPECT_EQ(log, "remover under:b ");
}

TEST_F(TouchRig, TapsGoTopmostFirstAndAFingerTapSendsTouchThenTap) {
    std::string taps;
    auto addTap = [&](engine::Rect& r, bool handles) {
        // handles is captured by value because the listener outlives this call of addTap; r refers
        // to the node itself and taps to the test's local string.
        r.addTap([&taps, &r, handles](const engine::TapEvent&) {
            taps += r.name() + ' ';
            return handles;
        });
    };
    engine::Rect& a = box(layer, "a", 100, 100, 50, 50, false);
    engine::Rect& b = box(layer, "b", 100, 100, 50, 50, false);
    engine::Rect& c = box(layer, "c", 100, 100, 50, 50, false);
    addTap(a, true);
    addTap(b, true);
    addTap(c, false);
    stage.fingerTap(100, 100);
    // The touch listeners all return false, so each phase passes through c, b and a, and Began
    // finishes on all of them before Ended starts. The taps stop at b, which handles its tap, so a
    // gets none.
    EXPECT_EQ(log, "c:b b:b a:b c:e b:e a:e ");
    EXPECT_EQ(taps, "c b ");
}

TEST_F(TouchRig, ModalWindowSwallowsTouchesThatBeginWhileItIsUp) {
    box(layer, "button", 100, 100, 50, 50);
    stage.widgets().window({.name = "NOBT_ALERT", .title = "Sorry", .buttons = {"OK"}});
    stage.touch(100, 100, Phase::Began);
    stage.touch(100, 100, Phase::Ended);
    stage.tap(100, 100);
    EXPECT_EQ(log, "");
    // Buttons are numbered from 1. Pressing the only one takes the window down, so the touch that
    // begins next reaches the box again.
    ASSERT_TRUE(stage.widgets().pressButton("NOBT_ALERT", 1));
    stage.touch(100, 100, Phase::Began);
    EXPECT_EQ(log, "button:b ");
}

}  // namespace
