/*
 * Checks that a renderer fed by change notices holds the same scene as the stage that sends them.
 * A case alters nodes through the stage, then compares the model with a MemoryRenderer, node by
 * node through expectMirrored or as dumped text. Time is virtual and moves when a test calls
 * advance on the loop, so transitions and timed moves are checked to the millisecond. An observer
 * attached late has to be brought up to date on attaching, which two cases cover. The Motion case
 * needs no stage and tests the step arithmetic alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "engine/Loop.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace {

// Declaration order matters: the stage is built on the loop, and the mirror reads the same loop to
// work out where a moving node is now.
struct RenderRig : ::testing::Test {
    engine::VirtualLoop loop;
    engine::Stage stage{loop, 480, 320};
    engine::MemoryRenderer mirror{&loop};

    void SetUp() override {
        // Two paths have a size. Any other gives nullopt, which ends up as a 0 x 0 image.
        stage.setImageSizes([](std::string_view path) -> std::optional<engine::Size> {
            if (path == "images/bg.jpg") return engine::Size{512, 320};
            if (path == "images/ovy.png") return engine::Size{64, 32};
            return std::nullopt;
        });
        stage.setObserver(&mirror);
    }
    // Members are destroyed in reverse order, so mirror goes before stage; detaching here keeps
    // the stage from holding a pointer to a dead observer.
    void TearDown() override { stage.setObserver(nullptr); }

    // Every node of the model against the mirror: same properties, same children in the same order.
    void expectMirrored(engine::Node& node) {
        // Traces stack up through the recursion, so a failure prints the whole path from the
        // starting node down.
        SCOPED_TRACE(node.name() + " #" + std::to_string(node.id()));
        const auto* m = mirror.node(node.id());
        // In a void function ASSERT leaves just this call: the subtree is skipped, while the
        // caller's loop goes on with the next sibling.
        ASSERT_NE(m, nullptr);
        const engine::NodeState& a = node.state();
        const engine::NodeState& b = m->state;
        // Relies on Room being the last enumerator and on values without gaps from 0; a property
        // declared after Room would go uncompared.
        for (int p = 0; p <= static_cast<int>(engine::Prop::Room); ++p) {
            const auto prop = static_cast<engine::Prop>(p);
            EXPECT_TRUE(a.get(prop) == b.get(prop)) << engine::propName(prop);
        }
        if (node.kind() != engine::NodeKind::Group) return;
        auto& g = static_cast<engine::Group&>(node);
        // Must come before the loop, which indexes the mirror's list by the model's count and
        // would run past the end of a shorter one.
        ASSERT_EQ(m->children.size(), g.size());
        for (std::size_t i = 0; i < g.size(); ++i) {
            EXPECT_EQ(m->children[i], g.child(i).id());
            expectMirrored(g.child(i));
        }
    }
};

// Makes one change of each sort (text, size, fill, path, order, removal, transition) and compares
// the whole tree once at the end, so a notice lost anywhere shows up there.
TEST_F(RenderRig, MirrorFollowsEveryKindOfChange) {
    engine::Group& scene = stage.sceneLayer().addGroup("scene.menu");
    engine::Image& bg = scene.addImage("images/bg.jpg");
    bg.setScale(1.1, 1.1);
    engine::Text& label = scene.addText({.text = "PROGRAMS", .size = 40, .bold = true});
    engine::LedText& led = scene.addLedText("0.0", "led");
    engine::Sprite& rider = scene.addSprite("bikeanim", "cb");
    engine::Rect& r = scene.addRect(10, 10);
    engine::Circle& dot = scene.addCircle(3);
    EXPECT_EQ(bg.state().width, 512) << "the size comes from the image lookup";

    label.setText("QUICK START");
    led.setText(" 1 2.5");
    rider.setSequence("lb");
    rider.play();
    r.setFill({1, 0, 0, 0.5f});
    dot.setRadius(5);
    bg.setGreyscale(true);
    bg.setPath("images/unknown.png");
    EXPECT_EQ(bg.state().width, 0) << "unknown pictures are 0 x 0";
    label.toBack();
    r.toFront();
    // The id is saved first because dot refers to a node that is gone after removeSelf.
    const engine::NodeId dotId = dot.id();
    dot.removeSelf();
    // The loop is not advanced afterwards, so both sides must already hold x 200 and alpha 0.5,
    // 300 ms before the transition ends.
    stage.transition(label, {.x = 200, .alpha = 0.5, .timeMs = 300});
    expectMirrored(stage.root());
    EXPECT_EQ(mirror.node(dotId), nullptr);
}

TEST_F(RenderRig, RemovingAGroupRemovesItsSubtreeFromTheMirror) {
    engine::Group& g = stage.sceneLayer().addGroup("g");
    engine::Group& inner = g.addGroup("inner");
    const engine::NodeId leaf = inner.addRect(1, 1).id();
    const engine::NodeId innerId = inner.id();
    const std::size_t before = mirror.nodeCount();
    g.removeSelf();
    EXPECT_EQ(mirror.node(leaf), nullptr);
    EXPECT_EQ(mirror.node(innerId), nullptr);
    // Three nodes go with one call: g, inner and the rect inside it.
    EXPECT_EQ(mirror.nodeCount(), before - 3);
    expectMirrored(stage.root());
}

TEST_F(RenderRig, ALateObserverIsToldEverythingThatExists) {
    engine::Group& g = stage.sceneLayer().addGroup("g");
    g.addText({.text = "hello"}).setPosition(5, 6);
    stage.widgets().button({.name = "BTN", .label = "Go"});
    // Built without a loop, which is enough here because nothing in the scene is moving.
    engine::MemoryRenderer late;
    stage.setObserver(&late);
    // The mirror is no longer attached, but nothing changed since the switch, so its dump still
    // describes the scene.
    EXPECT_EQ(late.dump(), mirror.dump());
    EXPECT_NE(late.widget("BTN"), nullptr);
}

TEST_F(RenderRig, UnchangedValuesCostNothing) {
    engine::LedText& led = stage.sceneLayer().addLedText("12.5", "led");
    // Counted after creation, so the notices for the new node itself are left out.
    const std::size_t before = mirror.changeCount();
    for (int i = 0; i < 100; ++i) {
        led.setText("12.5");
        // A new node already sits at 0,0 and is visible, so these two calls change nothing either:
        // 300 calls in all, no notice.
        led.setPosition(0, 0);
        led.setVisible(true);
    }
    EXPECT_EQ(mirror.changeCount(), before);
    led.setText("12.6");
    EXPECT_EQ(mirror.changeCount(), before + 1);
}

TEST_F(RenderRig, DumpShowsTheVisibleTree) {
    engine::Group& scene = stage.sceneLayer().addGroup("scene.menu");
    engine::Image& bg = scene.addImage("images/bg.jpg");
    bg.setPosition(240, 160);
    bg.setScale(1.1, 1.1);
    engine::Image& logo = scene.addImage("images/ovy.png");
    logo.setName("logo");
    logo.setPosition(40, 20);
    logo.setGreyscale(true);
    engine::Text& ver = scene.addText({.text = "ver 2.0.4", .size = 14});
    ver.setPosition(450.5, 310);
    engine::Text& hidden = scene.addText({.text = "secret"});
    hidden.setVisible(false);
    // The group has alpha 0 and the rect none of its own, yet both are missing from the expected
    // text: a faded group hides its subtree.
    engine::Group& faded = scene.addGroup("faded");
    faded.addRect(5, 5);
    faded.setAlpha(0);
    scene.addLedText(" 1 0", "led").setPosition(100, 100);
    auto& w = stage.widgets();
    w.button({.name = "mbtnConnect", .theme = "theme_3", .label = "connect to device", .x = 400, .y = 20});
    w.slider({.name = "SLIDER_SPEED",
              .x = 240,
              .y = 280,
              .min = 0.8,
              .max = 12,
              .value = 0.8,
              .step = 0.1,
              .tickEvery = 2,
              .bubble = false});
    w.checkbox({.name = "HIDDEN_CHK"}).setVisible(false);
    auto& list = w.list({.name = "LIST_USER", .left = 10, .top = 50, .caption = "User"});
    list.addRow({.text = "Ann"});
    // Rows count from 1. The text's 20,10 is relative to the row, which is why the dump prints it
    // unshifted by the list's 10,50.
    list.rowContent(1).addText({.text = "Ann"}).setPosition(20, 10);

    // Nodes come first, indented two spaces a level, then widgets with their properties in
    // alphabetical order. Scale and grey appear just where set, and the empty overlay group is
    // still listed.
    const std::string expected =
        "Group root 0,0\n"
        "  Group scenes 0,0\n"
        "    Group scene.menu 0,0\n"
        "      Image 240,160 images/bg.jpg scale=1.1,1.1\n"
        "      Image logo 40,20 images/ovy.png grey\n"
        "      Text 450.5,310 \"ver 2.0.4\"\n"
        "      LedText 100,100 \" 1 0\"\n"
        "  Group overlay 0,0\n"
        "Button mbtnConnect 400,20 label=\"connect to device\" theme=\"theme_3\"\n"
        "Slider SLIDER_SPEED 240,280 max=12 min=0.8 step=0.1 ticks=2 value=0.8\n"
        "List LIST_USER 10,50 caption=\"User\" finishLabel=\"Done\" rows=[\"Ann\"] scrollBar=true "
        "scrollY=0\n"
        "  Group 0,0\n"
        "    Text 20,10 \"Ann\"\n";
    EXPECT_EQ(mirror.dump(), expected) << "actual dump:\n" << mirror.dump();
}

TEST_F(RenderRig, TransitionsAreFinalAtOnceAndCompleteOnTheLoop) {
    engine::Rect& r = stage.sceneLayer().addRect(10, 10);
    struct Seen {
        engine::Prop prop;
        engine::PropValue value;
        std::int64_t ms;
    };
    // Records property changes with their duration and ignores the other notices.
    struct Spy : engine::RenderObserver {
        std::vector<Seen> changes;
        void nodeCreated(const engine::NodeState&, engine::NodeId) override {}
        void nodeChanged(engine::NodeId, engine::Prop p, const engine::PropValue& v,
                         std::int64_t ms) override {
            changes.push_back({p, v, ms});
        }
        void nodeMoved(engine::NodeId, const engine::Motion&, std::int64_t) override {}
        void nodeRemoved(engine::NodeId) override {}
        void nodeReordered(engine::NodeId, std::size_t) override {}
        void widgetCreated(const engine::WidgetState&) override {}
        void widgetUpdated(const engine::WidgetState&) override {}
        void widgetDestroyed(const std::string&) override {}
        void sceneTransition(const engine::SceneTransition&) override {}
    } spy;
    stage.setObserver(&spy);
    int done = 0;
    stage.transition(r, {.x = 100, .alpha = 0.25, .timeMs = 500, .onComplete = [&] { ++done; }});
    EXPECT_EQ(r.x(), 100);
    EXPECT_EQ(r.alpha(), 0.25);
    // Attaching the spy reports no property change for the existing rect, so both entries come
    // from the transition, x before alpha.
    ASSERT_EQ(spy.changes.size(), 2u);
    EXPECT_EQ(spy.changes[0].prop, engine::Prop::X);
    EXPECT_EQ(spy.changes[0].ms, 500);
    EXPECT_EQ(spy.changes[1].prop, engine::Prop::Alpha);
    EXPECT_TRUE(spy.changes[1].value == engine::PropValue(0.25));
    // 499 ms is one short of the duration, so the completion must wait for the next millisecond.
    loop.advance(499);
    EXPECT_EQ(done, 0);
    loop.advance(1);
    EXPECT_EQ(done, 1);

    // A node removed before its transition ends never gets its completion.
    stage.transition(r, {.y = 50, .timeMs = 500, .onComplete = [&] { ++done; }});
    r.removeSelf();
    loop.advance(1000);
    EXPECT_EQ(done, 1);
}

TEST(Motion, StepsFallDueOnTheirBeats) {
    const engine::Motion m{.from = 100, .by = -1, .firstMs = 1000, .everyMs = 10, .steps = 5};
    const struct {
        std::int64_t at;
        // With steps at 1000, 1010, 1020, 1030 and 1040, time 1009 still has one step done (99)
        // and 1010 has two (98). After the fifth the value rests at 100 - 5 = 95.
        double value;
    } cases[] = {{0, 100}, {999, 100}, {1000, 99}, {1009, 99}, {1010, 98}, {1040, 95}, {1041, 95}, {99999, 95}};
    for (const auto& c : cases) EXPECT_EQ(m.at(c.at), c.value) << "at " << c.at;
    EXPECT_EQ(m.to(), 95);
    EXPECT_EQ(m.lastMs(), 1040);
    EXPECT_EQ((engine::Motion{.from = 7, .steps = 0}.at(5000)), 7) << "no steps, no move";
}

// A timed move is told once; the model and the mirror both know where the node is at any moment,
// and whatever ends the move leaves the node where it was then, in both.
TEST_F(RenderRig, ATimedMoveIsToldOnceAndKnownAtEveryMoment) {
    engine::Image& dot = stage.sceneLayer().addImage("images/ovy.png");
    dot.setPosition(300, 50);
    const std::size_t before = mirror.changeCount();
    // Compared after the move starts: positions are worked out from the clock when asked for, so
    // no timer may be added.
    const auto pending = loop.pending();
    dot.move({.prop = engine::Prop::X, .by = -1, .firstMs = loop.nowMs() + 100, .everyMs = 10, .steps = 200});
    EXPECT_EQ(mirror.changeCount(), before + 1);
    EXPECT_EQ(loop.pending(), pending) << "no timer behind a move";
    ASSERT_NE(dot.motion(), nullptr);
    EXPECT_EQ(dot.motion()->from, 300) << "a move starts where the node is";
    auto mirroredX = [&] { return mirror.stateNow(dot.id())->x; };
    loop.advance(99);
    EXPECT_EQ(dot.x(), 300);
    loop.advance(1);
    EXPECT_EQ(dot.x(), 299);
    EXPECT_EQ(mirroredX(), 299);
    loop.advance(250);
    // At 350 ms the first step is 250 ms old, so 1 + 250 / 10 = 26 steps are done and x is 300 -
    // 26 = 274.
    EXPECT_EQ(dot.x(), 274);
    EXPECT_EQ(mirroredX(), 274);
    EXPECT_NE(mirror.dump().find("Image 274,50"), std::string::npos) << mirror.dump();
    EXPECT_EQ(mirror.changeCount(), before + 1) << "the steps themselves cost no changes";

    dot.stopMotion();
    EXPECT_EQ(dot.motion(), nullptr);
    loop.advance(1000);
    EXPECT_EQ(dot.x(), 274);
    EXPECT_EQ(mirroredX(), 274);

    // Stopped before its first step: the renderer is still told, or it would glide on.
    dot.move({.prop = engine::Prop::X, .by = -1, .firstMs = loop.nowMs() + 100, .everyMs = 10, .steps = 5});
    const std::size_t told = mirror.changeCount();
    dot.stopMotion();
    EXPECT_EQ(mirror.changeCount(), told + 1);
    EXPECT_EQ(mirroredX(), 274);

    // An untimed set ends a move too; a move to its end stays at its end.
    dot.move({.prop = engine::Prop::Y, .by = 2, .firstMs = loop.nowMs(), .everyMs = 10, .steps = 3});
    loop.advance(10);
    // By now the steps at 0 and 10 ms have taken y from 50 to 54. The set drops the third one,
    // which would otherwise overwrite the 10.
    dot.setY(10);
    loop.advance(100);
    EXPECT_EQ(dot.y(), 10);
    EXPECT_EQ(mirror.stateNow(dot.id())->y, 10);
    dot.move({.prop = engine::Prop::Y, .by = 2, .firstMs = loop.nowMs(), .everyMs = 10, .steps = 3});
    loop.advance(1000);
    // The move starts from the 10 just set, and three steps of 2 end at 16.
    EXPECT_EQ(dot.y(), 16);
    EXPECT_EQ(mirror.stateNow(dot.id())->y, 16);
}

TEST_F(RenderRig, ALateObserverIsToldOfARunningMove) {
    engine::Image& dot = stage.sceneLayer().addImage("images/ovy.png");
    dot.setPosition(100, 10);
    dot.move({.prop = engine::Prop::X, .by = -1, .firstMs = loop.nowMs(), .everyMs = 10, .steps = 50});
    loop.advance(95);
    // Attached at 95 ms, when ten steps are done. It has to learn the move's original start time,
    // or its steps would fall out of line with the model's.
    engine::MemoryRenderer late(&loop);
    stage.setObserver(&late);
    loop.advance(100);
    // At 195 ms, 1 + 19 = 20 steps are done, so x is 100 - 20 = 80.
    EXPECT_EQ(late.stateNow(dot.id())->x, 80);
    EXPECT_EQ(dot.x(), 80);
}

}  // namespace
