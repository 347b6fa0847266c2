// The program-mode hooks a workout screen leaves installed once it is gone: every screen's start,
// slider and read hooks stay in place until the next workout screen replaces them, and none of them
// may then act on the console, the workout or the screen that is gone.

#include <gtest/gtest.h>

#include "plugins/tools.h"
#include "workout_rig.h"

namespace {

TEST(ProgramMode, HooksOfAScreenThatIsGoneDoNothing) {
    struct Case {
        const char* key;
        const char* name;  // the program's name key; empty for the quick start and the route ride
        int id;
        int plannedSeconds;  // a timed walk on the quick start
    };
    const Case cases[] = {
        {"scene.quick", "", 0, 0},
        {"scene.quick", "", 0, 600},
        {"scene.normalProgram", "trea_2", 2, 0},
        {"scene.hrcProgram", "trea_hrc_constant", 7, 0},
        {"scene.customProgram", "trea_cus_4", 1, 0},
        {"scene.maps", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " planned " + std::to_string(c.plannedSeconds));
        WorkoutRig rig;
        if (std::string(c.name).empty()) {
            rig.state().programData.reset();
            rig.state().calendarRunTime = c.plannedSeconds;
            rig.app().hooks.refreshBtnConnect = [] {};
            rig.app().ui.gotoScene(c.key);
            rig.advance(1000);
        } else {
            rig.openProgram(c.key, c.name, c.id);
        }
        ASSERT_TRUE(rig.app().play.built());
        rig.app().ui.backToMenuScene();
        rig.advance(2000);
        ASSERT_FALSE(rig.app().play.built());
        ASSERT_EQ(rig.app().composer.currentKey(), "scene.menu");

        auto& h = rig.app().hooks;
        const auto at = rig.mark();
        const auto stored = rig.history().size();
        callHook(h.sendStartCommand);
        callHook(h.SLIDER_SPEED_OnChange, 5.0);
        callHook(h.SLIDER_INCLINE_OnChange, 3.0);
        callHook(h.SLIDER_RESISTANCE_OnChange, 4.0);
        // A time of 0 left and 20 minutes done, a distance of 2.5.
        callHook(h.readTime, tools::toArray("A1AA000000"));
        callHook(h.readTime, tools::toArray("A1AA001400"));
        callHook(h.readDistance, tools::toArray("A1AA023200"));
        rig.advance(5000);

        EXPECT_FALSE(rig.state().isStart);
        EXPECT_FALSE(rig.state().isEnd);
        EXPECT_EQ(rig.history().size(), stored);
        EXPECT_EQ(rig.app().composer.currentKey(), "scene.menu");
        for (const auto& frame : rig.receivedFrom(at)) EXPECT_NE(frame.substr(0, 2), "E1") << frame;
    }
}

}  // namespace
