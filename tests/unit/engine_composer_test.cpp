/*
 * Tests how engine::Composer moves between scenes, using a virtual clock so that phase times can
 * be checked to the millisecond. The fixture registers factories that build recording scenes, and
 * each scene writes its create, show, hide and destroy calls to a shared journal stamped with the
 * loop time. A test calls gotoScene, advances the loop by hand, then compares the journal with the
 * expected lines; some also inspect the stage, the widgets or the transition seen by the renderer.
 * Tests that care only about later phases clear the journal after their setup steps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Composer.h"
#include "engine/Loop.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace {

using engine::Effect;
using engine::ScenePhase;

// Records every phase with the loop time: "12 menu:create".
struct Journal {
    // Must be set before the first add, which dereferences it without a check; the fixture does so
    // when it initialises the journal.
    engine::VirtualLoop* loop = nullptr;
    std::vector<std::string> lines;
    void add(const std::string& scene, const std::string& what) {
        lines.push_back(std::to_string(loop->nowMs()) + ' ' + scene + ':' + what);
    }
};

// Holds references to the journal and the widgets, so both must outlive the calls made on the
// scene.
class RecordingScene : public engine::Scene {
  public:
    RecordingScene(Journal& j, std::string name, engine::Widgets& widgets)
        : journal_(j), name_(std::move(name)), widgets_(widgets) {}
    void create(engine::Group& view) override {
        journal_.add(name_, "create");
        view.addText({.text = name_});
        // The widget name derives from the scene name, so "menu" gives "menu_btn". destroy
        // rebuilds the same string to remove it, so the two must stay in step.
        widgets_.button({.name = name_ + "_btn"});
    }
    void show(ScenePhase p) override {
        journal_.add(name_, p == ScenePhase::Will ? "show-will" : "show-did");
    }
    void hide(ScenePhase p) override {
        journal_.add(name_, p == ScenePhase::Will ? "hide-will" : "hide-did");
    }
    void destroy() override {
        journal_.add(name_, "destroy");
        widgets_.destroy(name_ + "_btn");
    }

  private:
    Journal& journal_;
    std::string name_;
    engine::Widgets& widgets_;
};

// Member order matters: the stage is built from the loop, and the composer from the stage.
struct ComposerRig : ::testing::Test {
    engine::VirtualLoop loop;
    engine::Stage stage{loop, 480, 320};
    engine::Composer composer{stage};
    engine::MemoryRenderer mirror;
    Journal journal{&loop};
    // Counts constructions, not create calls; a scene object that stays loaded can be created
    // again without raising it.
    int made = 0;  // scene objects made by the factories

    void SetUp() override {
        stage.setObserver(&mirror);
        for (const char* name : {"menu", "program", "quick"}) {
            // Capturing name by value copies a pointer to a string literal, so it stays valid when
            // the factory runs after the loop has ended.
            composer.define(std::string("scene.") + name, [this, name] {
                ++made;
                return std::make_unique<RecordingScene>(journal, name, stage.widgets());
            });
        }
    }
    // The mirror is declared after the stage and so is destroyed before it; detaching here keeps
    // the stage from holding a pointer to a dead observer.
    void TearDown() override { stage.setObserver(nullptr); }
};

TEST_F(ComposerRig, SlidePhasesRunInOrderAndOnTime) {
    ASSERT_TRUE(composer.gotoScene("scene.menu", Effect::Fade, 400));
    loop.advance(400);
    journal.lines.clear();

    loop.advance(100);  // now 500
    ASSERT_TRUE(composer.gotoScene("scene.program", Effect::SlideRight, 800));
    EXPECT_EQ(composer.currentKey(), "scene.program");
    // Stops at 1299, one millisecond before the 800 ms slide that began at 500 is due to end, so
    // neither "did" phase may appear yet.
    loop.advance(799);
    const std::vector<std::string> atOnce{"500 program:create", "500 menu:hide-will",
                                          "500 program:show-will"};
    EXPECT_EQ(journal.lines, atOnce);
    loop.advance(1);
    const std::vector<std::string> all{"500 program:create", "500 menu:hide-will", "500 program:show-will",
                                       "1300 menu:hide-did", "1300 program:show-did"};
    EXPECT_EQ(journal.lines, all);

    // The count includes the opening fade to the menu as well as the slide.
    ASSERT_EQ(mirror.transitionCount(), 2u);
    ASSERT_TRUE(mirror.lastTransition());
    const auto& t = *mirror.lastTransition();
    EXPECT_EQ(t.from, "scene.menu");
    EXPECT_EQ(t.to, "scene.program");
    EXPECT_EQ(t.effect, Effect::SlideRight);
    EXPECT_EQ(t.ms, 800);
    EXPECT_EQ(t.toGroup, composer.view("scene.program")->id());
    EXPECT_FALSE(composer.view("scene.menu")->visible()) << "the old scene is hidden once its hide is done";
}

TEST_F(ComposerRig, TheFirstSceneHasNoPredecessor) {
    composer.gotoScene("scene.menu", Effect::Fade, 300);
    loop.advance(300);
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"0 menu:create", "0 menu:show-will", "300 menu:show-did"}));
    ASSERT_TRUE(mirror.lastTransition());
    EXPECT_EQ(mirror.lastTransition()->from, "");
    // An unknown key is refused with false, and the current scene stays as it was.
    EXPECT_FALSE(composer.gotoScene("scene.nowhere", Effect::None, 0));
    EXPECT_EQ(composer.currentKey(), "scene.menu");
}

TEST_F(ComposerRig, RemoveHiddenSkipsTheLeavingSceneUntilItsHideIsDone) {
    composer.gotoScene("scene.menu");
    // Runs what is already due without moving the clock, which is why the destroy below is stamped
    // 800.
    loop.advance(0);
    composer.gotoScene("scene.program", Effect::SlideRight, 800);
    composer.removeHidden();  // as goto does at once: the menu is still leaving
    EXPECT_NE(composer.view("scene.menu"), nullptr);
    loop.advance(800);
    journal.lines.clear();
    composer.removeHidden();
    EXPECT_EQ(journal.lines, std::vector<std::string>{"800 menu:destroy"});
    EXPECT_EQ(composer.view("scene.menu"), nullptr);
    EXPECT_FALSE(stage.widgets().exists("menu_btn"));
    EXPECT_EQ(stage.find("scene.menu"), nullptr);
    EXPECT_NE(composer.view("scene.program"), nullptr) << "the current scene is never discarded";
}

// Discarding a view always leads to a new create, while the scene object is rebuilt only if it was
// unloaded. Entering menu, program, menu therefore makes two objects when they are kept and three
// when they are unloaded, with two menu creates either way.
TEST_F(ComposerRig, EveryEntryAfterADiscardRunsCreateAgainLoadedOrNot) {
    struct Case {
        bool unload;
        int objectsMade;  // after entering menu, program, menu
    };
    for (const Case c : {Case{false, 2}, Case{true, 3}}) {
        SCOPED_TRACE(c.unload ? "unload" : "keep loaded");
        // A new composer for each case starts with no loaded scenes, but shares the stage, journal
        // and clock with the fixture.
        engine::Composer comp{stage};
        made = 0;
        for (const char* name : {"menu", "program"}) {
            comp.define(std::string("scene.") + name, [this, name] {
                ++made;
                return std::make_unique<RecordingScene>(journal, name, stage.widgets());
            });
        }
        journal.lines.clear();
        comp.gotoScene("scene.menu");
        loop.advance(0);
        comp.gotoScene("scene.program", Effect::SlideRight, 800);
        loop.advance(800);
        comp.removeHidden(c.unload);
        EXPECT_EQ(comp.loaded("scene.menu"), !c.unload);
        comp.gotoScene("scene.menu", Effect::SlideLeft, 800);
        loop.advance(800);
        comp.removeHidden(c.unload);

        int creates = 0, destroys = 0;
        for (const auto& l : journal.lines) {
            // Each comparison adds 0 or 1. Matching on part of the line ignores the time stamp,
            // which differs between cases because the clock runs on.
            creates += l.find("menu:create") != std::string::npos;
            destroys += l.find(":destroy") != std::string::npos;
        }
        EXPECT_EQ(creates, 2);
        EXPECT_EQ(destroys, 2);  // menu once, then program
        EXPECT_EQ(made, c.objectsMade);
        // Only the current scene's content is left.
        ASSERT_EQ(stage.sceneLayer().size(), 1u);
        EXPECT_EQ(stage.sceneLayer().child(0).name(), "scene.menu");
        comp.removeHidden(true);
    }
}

TEST_F(ComposerRig, GotoDuringATransitionCompletesItFirst) {
    composer.gotoScene("scene.menu");
    loop.advance(0);
    composer.gotoScene("scene.program", Effect::SlideRight, 800);
    // At 300 the first slide still has 500 ms to go, so the next goto has to finish it early: both
    // "did" phases are stamped 300 and come before quick is created.
    loop.advance(300);
    journal.lines.clear();
    composer.gotoScene("scene.quick", Effect::SlideRight, 800);
    const std::vector<std::string> expected{"300 menu:hide-did", "300 program:show-did", "300 quick:create",
                                            "300 program:hide-will", "300 quick:show-will"};
    EXPECT_EQ(journal.lines, expected);
    // Moves from 300 to 1100, past 800 where the first slide would have ended. Only the hide-did
    // and show-did of the second slide may be added.
    loop.advance(800);
    EXPECT_EQ(journal.lines.size(), expected.size() + 2)
        << "the first transition's timer must not fire again";
}

TEST_F(ComposerRig, GoingToTheCurrentSceneDoesNothing) {
    composer.gotoScene("scene.menu");
    loop.advance(0);
    journal.lines.clear();
    // Asking for the current scene counts as success, yet no phase runs, either at once or during
    // the 800 ms that follow.
    EXPECT_TRUE(composer.gotoScene("scene.menu", Effect::SlideLeft, 800));
    loop.advance(800);
    EXPECT_TRUE(journal.lines.empty());
}

}  // namespace
