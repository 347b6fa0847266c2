// The program chooser as a user meets it: the tabs per device type, the buttons in rows of three,
// the press feedback, drags that scroll the list, and the screen each program opens.

#include <gtest/gtest.h>

#include "scene/program.h"
#include "workout_rig.h"

namespace {

// Opens the chooser on a fresh rig and reads the list back from the drawn nodes, so the tests
// compare what the user sees and not the program table behind it. The constructor goes to the
// chooser and lets it come in; frames() then picks out the buttons by their picture, and labels()
// and rows() are both derived from that order. A test chooses a tab, then inspects the list, taps
// a button or drags. Nothing is cached, so the helpers must be called again after the list has
// changed.
struct ChooserRig : WorkoutRig {
    explicit ChooserRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill())
        : WorkoutRig(std::move(console)) {
        app().ui.gotoScene("scene.program");
        advance(1000);
    }
    engine::Widgets& widgets() { return app().stage.widgets(); }
    // Valid only while the chooser is up, because the lookup result is dereferenced directly;
    // tests that have left the screen ask exists() instead.
    engine::ScrollArea& list() { return *widgets().get<engine::ScrollArea>("LST_PROGRAM"); }
    // The buttons on the list, by their frames, in order.
    std::vector<const engine::Node*> frames() {
        std::vector<const engine::Node*> out;
        const auto& content = list().content();
        // The picture's path is what marks a button. Any other child, including an image with a
        // different path such as an icon, is passed over, so each button counts once.
        for (std::size_t i = 0; i < content.size(); ++i)
            if (auto* image = dynamic_cast<const engine::Image*>(&content.child(i));
                image && image->path() == "images/program/icons/programebtn.png")
                out.push_back(image);
        return out;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto* f : frames()) out.push_back(text(f->name() + "Label"));
        return out;
    }
    // Buttons per row, from their heights on the list.
    std::vector<int> rows() {
        std::vector<int> out;
        // No button sits at -1 (the first row is at 50), so the first frame is sure to open a row
        // before the count below touches out.back().
        double y = -1;
        for (const auto* f : frames()) {
            // A change of height starts a new row: heights 50, 50, 50, 160, 160 give {3, 2}. This
            // needs the buttons of a row to be neighbours in the list's order.
            if (f->y() != y) out.push_back(0);
            y = f->y();
            ++out.back();
        }
        return out;
    }
};

TEST(ProgramChooser, TabsPerDeviceType) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        int tab;
        std::vector<std::string> labels;
        std::vector<int> rows;
        std::string firstIcon;
    };
    // Tab 1 appears for two machines because they differ there in one label (CARDIO RUN, CARDIO
    // Ride) and in the icon prefix (trea_, pro_). Lists of two, five and seven buttons cover last
    // rows of one and two.
    const Case cases[] = {
        {"treadmill, tab 1", sim::ConsoleConfig::treadmill(), 1,
         {"STEADY PACE", "LONG SLOW DIST-2", "CARDIO RUN", "SHORT INTERVAL-2", "UPHILL WALK"}, {3, 2},
         "images/program/icons/trea_12.png"},
        {"bike, tab 1", sim::ConsoleConfig::bike(), 1,
         {"STEADY PACE", "LONG SLOW DIST-2", "CARDIO Ride", "SHORT INTERVAL-2", "UPHILL WALK"}, {3, 2},
         "images/program/icons/pro_12.png"},
        {"treadmill, tab 3", sim::ConsoleConfig::treadmill(), 3,
         {"LONG SLOW DIST-1", "SHORT INTERVAL-1", "MOD INTERVAL", "LONG INTERVAL", "NEG INTERVAL-1",
          "NEG INTERVAL-2", "FARTLEK"},
         {3, 3, 1}, "images/program/icons/trea_0.png"},
        {"elliptical, tab 2", sim::ConsoleConfig::elliptical(), 2,
         {"UPHILL CLIMB", "PYRAMID CLIMB", "PLATEAU CLIMB", "LADDER", "UPHILL INTERVAL"}, {3, 2},
         "images/program/icons/pro_7.png"},
        {"bike, tab 4", sim::ConsoleConfig::bike(), 4, {"Havrel Constant", "Havrel Interval"}, {2},
         "images/program/icons/hrcbtn.png"},
        {"treadmill, tab 5", sim::ConsoleConfig::treadmill(), 5, {"User Program 1", "User Program 2"}, {2},
         "images/program/icons/trea_cus_4.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChooserRig rig(c.console);
        EXPECT_EQ(rig.text("title"), "PROGRAMS");
        // The chooser opens on tab 1, so those cases check the list as first shown, without a
        // choice.
        if (c.tab != 1) {
            ASSERT_TRUE(rig.widgets().choose("tabBar", c.tab));
        }
        EXPECT_EQ(rig.labels(), c.labels);
        EXPECT_EQ(rig.rows(), c.rows);
        const auto frames = rig.frames();
        ASSERT_FALSE(frames.empty());
        // The cast gives null both for a missing node and for one that is no image, so the one
        // assertion below covers both.
        const auto* icon = dynamic_cast<const engine::Image*>(rig.find(frames[0]->name() + "Icon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->path(), c.firstIcon);
        // Rows of three from the left, 110 apart; the label 50 below the centre.
        const double w = rig.state().screenW;
        for (std::size_t p = 0; p < frames.size(); ++p) {
            // The cast to int comes before the subtraction because p is unsigned and the left
            // column needs -1. Button 4 has column 1, so x is w / 2; button 3 lands a third of the
            // width to its left.
            EXPECT_DOUBLE_EQ(frames[p]->x(), w / 2 + (static_cast<int>(p % 3) - 1) * w / 3) << p;
            // The integer division gives the row: button 4 is in row 1, at 50 + 110 = 160, with
            // its label at 210.
            EXPECT_DOUBLE_EQ(frames[p]->y(), 50 + static_cast<double>(p / 3) * 110) << p;
            EXPECT_DOUBLE_EQ(rig.find(frames[p]->name() + "Label")->y(), frames[p]->y() + 50);
        }
    }
}

TEST(ProgramChooser, BothHeartRateButtonsShareTheirIcon) {
    ChooserRig rig;
    ASSERT_TRUE(rig.widgets().choose("tabBar", 4));
    for (const char* key : {"trea_hrc_constantIcon", "trea_hrc_intervalIcon"}) {
        const auto* icon = dynamic_cast<const engine::Image*>(rig.find(key));
        ASSERT_NE(icon, nullptr) << key;
        EXPECT_EQ(icon->path(), "images/program/icons/hrcbtn.png");
    }
}

TEST(ProgramChooser, AButtonOpensItsScreenWithTheProgram) {
    struct Case {
        int tab;
        const char* key;
        int id;
        const char* screen;
    };
    // The id can't be read off the key in general: trea_12 carries 12, but trea_cus_5 carries 2.
    const Case cases[] = {
        {1, "trea_12", 12, "scene.normalProgram"},
        {3, "trea_6", 6, "scene.normalProgram"},
        {4, "trea_hrc_interval", 21, "scene.hrcProgram"},
        {5, "trea_cus_5", 2, "scene.customProgram"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ChooserRig rig;
        ASSERT_TRUE(rig.widgets().choose("tabBar", c.tab));
        rig.tap(c.key);
        rig.advance(1500);
        EXPECT_EQ(rig.app().composer.currentKey(), c.screen);
        ASSERT_TRUE(rig.state().programData.has_value());
        EXPECT_EQ(rig.state().programData->name, c.key);
        EXPECT_EQ(rig.state().programData->id, c.id);
        EXPECT_EQ(rig.app().ui.sceneTree.back(), "scene.program");
        EXPECT_FALSE(rig.widgets().exists("tabBar")) << "the tab bar goes with the chooser";
        EXPECT_FALSE(rig.widgets().exists("LST_PROGRAM"));
    }
    // The cases above tap trea_ keys only, so the pro_ prefix is checked on the mapping itself.
    EXPECT_EQ(program::screenFor("pro_hrc_constant"), "scene.hrcProgram");
    EXPECT_EQ(program::screenFor("pro_cus_4"), "scene.customProgram");
}

TEST(ProgramChooser, PressFeedbackAndDragsThatScrollTheList) {
    ChooserRig rig;
    // Seven buttons make three rows, which gives the drag below something to scroll.
    ASSERT_TRUE(rig.widgets().choose("tabBar", 3));
    auto& stage = rig.app().stage;
    const auto* frame = rig.find("trea_3");
    ASSERT_NE(frame, nullptr);
    const auto at = engine::toContent(*frame, 50, 0);  // on the frame's rim, beside the icon

    stage.touch(at.x, at.y, engine::Phase::Began);
    EXPECT_DOUBLE_EQ(frame->scaleY(), -1) << "pressed: upside down";
    stage.touch(at.x, at.y, engine::Phase::Cancelled);
    EXPECT_DOUBLE_EQ(frame->scaleY(), 1) << "turned back when cancelled";

    stage.touch(at.x, at.y, engine::Phase::Began);
    stage.touch(at.x, at.y - 5, engine::Phase::Moved);
    EXPECT_DOUBLE_EQ(rig.list().scrollY(), 0) << "a small move is still a press";
    EXPECT_DOUBLE_EQ(frame->scaleY(), -1);
    // The scroll counts from where the finger came down: 60 in all, not the 55 since the last
    // move.
    stage.touch(at.x, at.y - 60, engine::Phase::Moved);
    EXPECT_DOUBLE_EQ(rig.list().scrollY(), 60) << "a drag that starts on a button scrolls the list";
    EXPECT_DOUBLE_EQ(frame->scaleY(), 1) << "and turns the frame back";
    // 400 is meant to overshoot. The limit is the rows' height less the visible part: on a screen
    // 320 high it would be 330 - 200 = 130.
    stage.touch(at.x, at.y - 400, engine::Phase::Moved);
    const double h = rig.state().screenH;
    EXPECT_DOUBLE_EQ(rig.list().scrollY(), 3 * 110 - (h - 120)) << "no further than the last row";
    stage.touch(at.x, at.y - 400, engine::Phase::Ended);
    EXPECT_DOUBLE_EQ(frame->scaleY(), 1);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.program") << "a drag chooses nothing";

    ASSERT_TRUE(rig.widgets().choose("tabBar", 3));
    EXPECT_DOUBLE_EQ(rig.list().scrollY(), 0) << "the same tab again rebuilds at the top";
    EXPECT_EQ(rig.frames().size(), 7u);
}

TEST(ProgramChooser, TheTabBarHidesAsTheScreenLeaves) {
    ChooserRig rig;
    rig.tap("backBtn");
    // A short step, to look while the screen is still moving; the long one below lets it finish.
    rig.advance(10);
    const auto* bar = rig.widgets().find("tabBar");
    ASSERT_NE(bar, nullptr) << "still sliding out";
    EXPECT_FALSE(bar->visible());
    rig.advance(2000);
    EXPECT_EQ(rig.app().composer.currentKey(), "scene.menu");
    EXPECT_FALSE(rig.widgets().exists("tabBar"));
}

}  // namespace
