/*
 * Drives widgets the way a user would, through calls on engine::Widgets that name the widget, and
 * checks values, callbacks and what the renderer was told. These calls return whether the event
 * was accepted: it is refused for an unknown name, a wrong kind, a hidden widget or one beneath a
 * window. Setters on the widget objects act as program code instead, and several of them run no
 * callback. Callbacks append to vectors or counters, so a comparison checks both their number and
 * their order. Rows, buttons and bar entries count from 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Loop.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace {

struct WidgetRig : ::testing::Test {
    engine::VirtualLoop loop;
    engine::Stage stage{loop, 480, 320};
    // Refers into stage, so it must be declared after it.
    engine::Widgets& w = stage.widgets();
    engine::MemoryRenderer mirror;
    std::vector<std::string> calls;

    void SetUp() override { stage.setObserver(&mirror); }
    // mirror is declared after stage and so is destroyed before it; the stage must let go of it
    // first.
    void TearDown() override { stage.setObserver(nullptr); }
};

TEST_F(WidgetRig, SliderChangeHandlingRunsForNewValuesFromCodeAndDragAlike) {
    std::vector<double> seen;
    engine::Slider& s = w.slider(
        {.name = "SLIDER_SPEED", .min = 0.8, .max = 12, .value = 0.8, .step = 0.1, .onChange = [&](double v) {
             seen.push_back(v);
         }});
    struct Step {
        bool fromCode;
        double value;
        // Cumulative, so an unchanged list means that the step ran no handler.
        std::vector<double> seenAfter;  // all change calls so far
    };
    // A drag to 5.04 lies 42.4 steps above 0.8 and snaps to 42, which gives 5. 4.96 lies 41.6
    // steps above and lands on the same 5.
    const Step steps[] = {
        {true, 3.7, {3.7}},        // from code: not snapped to the step
        {true, 3.7, {3.7}},        // unchanged: nothing runs
        {false, 5.04, {3.7, 5}},   // a drag snaps to the step from the minimum
        {false, 4.96, {3.7, 5}},   // snaps to the same 5: unchanged
        {true, 20, {3.7, 5, 12}},  // clamped to the maximum
        {true, 12, {3.7, 5, 12}}, {false, -1, {3.7, 5, 12, 0.8}},  // clamped to the minimum
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(std::to_string(st.value));
        if (st.fromCode) {
            s.setValue(st.value);
        } else {
            // True even when the snapped value is the old one: the result says that the drag was
            // accepted, not that something changed.
            ASSERT_TRUE(w.slide("SLIDER_SPEED", st.value));
        }
        EXPECT_EQ(seen, st.seenAfter);
        // Safe to read back() because the first step already puts an entry in seen.
        EXPECT_EQ(s.value(), seen.back());
    }
    // The renderer was told the value once per real change.
    const auto* mirrored = mirror.widget("SLIDER_SPEED");
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(std::get<double>(mirrored->props.at("value")), 0.8);
}

TEST_F(WidgetRig, SliderHandlerThatSetsTheSliderAgainDoesNotLoop) {
    int runs = 0;
    // The handler needs the slider before w.slider has returned it, hence a pointer filled in
    // afterwards. This works because creation does not run onChange.
    engine::Slider* self = nullptr;
    engine::Slider& s = w.slider({.name = "SLIDER_INCLINE", .min = 0, .max = 15, .onChange = [&](double v) {
                                      ++runs;
                                      self->setValue(v);  // the same value: must not re-enter
                                  }});
    self = &s;
    s.setValue(4);
    // One run for setValue(4); the nested call with the same 4 counts as unchanged.
    EXPECT_EQ(runs, 1);
}

TEST_F(WidgetRig, CreatingAnExistingNameReplacesItAndDestroyingAMissingNameIsSkipped) {
    w.button({.name = "mbtnConnect", .theme = "theme_3", .label = "connect to device", .onRelease = [&] {
                  calls.push_back("old");
              }});
    w.button({.name = "mbtnConnect", .theme = "theme_8", .label = "Treadmill", .onRelease = [&] {
                  calls.push_back("new");
              }});
    EXPECT_EQ(w.names(), std::vector<std::string>{"mbtnConnect"});
    EXPECT_EQ(w.get<engine::Button>("mbtnConnect")->theme(), "theme_8");
    w.press("mbtnConnect");
    w.release("mbtnConnect");
    // Just "new" means that the replaced button's handler went away with it instead of running as
    // well.
    EXPECT_EQ(calls, std::vector<std::string>{"new"});
    ASSERT_NE(mirror.widget("mbtnConnect"), nullptr);
    EXPECT_EQ(std::get<std::string>(mirror.widget("mbtnConnect")->props.at("label")), "Treadmill");

    // A name can change kind: the replacement is a slider, and button events no longer reach it.
    w.slider({.name = "mbtnConnect"});
    EXPECT_FALSE(w.press("mbtnConnect"));

    EXPECT_TRUE(w.destroy("mbtnConnect"));
    EXPECT_FALSE(w.exists("mbtnConnect"));
    EXPECT_EQ(mirror.widget("mbtnConnect"), nullptr);
    EXPECT_FALSE(w.destroy("mbtnConnect"));
    EXPECT_FALSE(w.destroy("NEVER_MADE"));
}

TEST_F(WidgetRig, ButtonReleaseOutsideDoesNotFire) {
    w.button({.name = "b",
              .onPress = [&] { calls.push_back("press"); },
              .onRelease = [&] { calls.push_back("release"); }});
    w.press("b");
    EXPECT_TRUE(w.get<engine::Button>("b")->pressed());
    // The second argument says whether the finger is still on the button. With false the button
    // comes up but onRelease stays silent.
    w.release("b", false);
    EXPECT_FALSE(w.get<engine::Button>("b")->pressed());
    EXPECT_EQ(calls, std::vector<std::string>{"press"});
}

TEST_F(WidgetRig, ButtonMayDestroyItselfInItsCallback) {
    w.button({.name = "self", .onRelease = [&] {
                  // The closure goes on to use its captured this after the button is gone, so the
                  // callback must be kept alive until it returns. No press is needed before the
                  // release.
                  w.destroy("self");
                  calls.push_back("after");
              }});
    EXPECT_TRUE(w.release("self"));
    EXPECT_EQ(calls, std::vector<std::string>{"after"});
    EXPECT_FALSE(w.exists("self"));
}

TEST_F(WidgetRig, WindowClosesBeforeItsCallbackAndBlocksWidgetsBeneath) {
    w.button({.name = "under", .onRelease = [&] { calls.push_back("under"); }});
    w.textField({.name = "nickname"});
    w.window({.name = "DEL_ALERT",
              .title = "Are you sure to delete?",
              .buttons = {"Yes", "No"},
              .onButton = [&](int i) {
                  calls.push_back("button " + std::to_string(i) +
                                  (w.exists("DEL_ALERT") ? " open" : " closed"));
              }});
    EXPECT_FALSE(w.release("under"));
    EXPECT_TRUE(w.type("nickname", "Ann")) << "native text fields lie above windows";
    // There are two buttons, so 3 is refused and the window stays open for the next line.
    EXPECT_FALSE(w.pressButton("DEL_ALERT", 3));
    EXPECT_TRUE(w.pressButton("DEL_ALERT", 1));
    EXPECT_TRUE(w.release("under"));
    EXPECT_EQ(calls, (std::vector<std::string>{"button 1 closed", "under"}));
}

TEST_F(WidgetRig, LockWindowBlocksUntilCodeRemovesIt) {
    w.checkbox({.name = "BLE_CHK"});
    w.lockWindow({.name = "WIN_LOCK", .label = "Please Wait...", .fadeInMs = 500});
    // Refused at once although the loop never advances, so the lock does not wait for its 500 ms
    // fade-in.
    EXPECT_FALSE(w.toggle("BLE_CHK"));
    // A lock window has no button to press, which leaves destroy as the way out.
    EXPECT_FALSE(w.pressButton("WIN_LOCK", 1));
    w.destroy("WIN_LOCK");
    EXPECT_TRUE(w.toggle("BLE_CHK"));
    EXPECT_TRUE(w.get<engine::Checkbox>("BLE_CHK")->checked());
}

TEST_F(WidgetRig, NativeAlertsQueueAndAnswerInOrder) {
    std::vector<std::string> answers;
    // The returned name is the handle for pressButton and for comparing with shownAlert. No
    // buttons are given, yet button 1 can be pressed.
    const auto first = w.alert({.title = "oVY", .message = "History upload failed!", .onButton = [&](int i) {
                                    answers.push_back("first " + std::to_string(i));
                                }});
    const auto second = w.alert({.title = "Trelvo+", .message = "Coming soon", .onButton = [&](int i) {
                                     answers.push_back("second " + std::to_string(i));
                                 }});
    EXPECT_EQ(w.shownAlert(), first);
    EXPECT_FALSE(w.pressButton(second, 1)) << "a queued alert is not shown yet";
    EXPECT_TRUE(w.pressButton(first, 1));
    EXPECT_EQ(w.shownAlert(), second);
    EXPECT_TRUE(w.pressButton(second, 1));
    // Nothing is left in the queue, so there is no shown alert to name.
    EXPECT_EQ(w.shownAlert(), std::nullopt);
    EXPECT_EQ(answers, (std::vector<std::string>{"first 1", "second 1"}));
}

TEST_F(WidgetRig, CheckboxIconBarAndDragValueFromCodeAreSilent) {
    // One counter for all three widgets: any callback run by a setter would spoil the zero below.
    int changes = 0;
    auto& c = w.checkbox({.name = "DEL_CHK_7", .onChange = [&](bool) { ++changes; }});
    auto& bar =
        w.iconBar({.name = "btnunitChanger", .entries = {{"Metric"}, {"Imperial"}}, .onPress = [&](int) {
                       ++changes;
                   }});
    auto& d = w.dragValue(
        {.name = "btnAge", .min = 13, .max = 80, .value = 30, .onChange = [&](double) { ++changes; }});
    c.setChecked(true);
    bar.setSelected(2);
    d.setValue(40);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(c.checked());
    EXPECT_EQ(bar.selected(), 2);
    EXPECT_EQ(d.value(), 40);

    // A user's choice does run onPress, unlike setSelected. Entry 3 of two is refused and neither
    // moves the selection nor counts.
    EXPECT_TRUE(w.choose("btnunitChanger", 1));
    EXPECT_FALSE(w.choose("btnunitChanger", 3));
    EXPECT_EQ(bar.selected(), 1);
    EXPECT_EQ(changes, 1);
}

// At sensitivity 0.5 the drags add 0.5, 0.5, 3.5 and -1 steps. The first two make one step (171),
// the third gives three (174) and leaves 0.5, and the fourth brings the rest to -0.5, which is
// less than a whole step.
TEST_F(WidgetRig, DragValueMovesInWholeStepsAndKeepsTheRest) {
    std::vector<double> changes, releases;
    w.dragValue({.name = "btnmhigh",
                 .min = 1,
                 .max = 300,
                 .value = 170,
                 .step = 1,
                 .sensitivity = 0.5,
                 .onChange = [&](double v) { changes.push_back(v); },
                 .onRelease = [&](double v) { releases.push_back(v); }});
    w.drag("btnmhigh", 1);   // half a step: no change yet
    w.drag("btnmhigh", 1);   // now one step
    w.drag("btnmhigh", 7);   // three and a half steps
    w.drag("btnmhigh", -2);  // the half left over and one back: net zero steps after rounding down
    w.release("btnmhigh");
    // Comes after the release, so onRelease is not run for it and releases keeps its single 174.
    w.drag("btnmhigh", -1000);  // clamped at the minimum
    EXPECT_EQ(changes, (std::vector<double>{171, 174, 1}));
    EXPECT_EQ(releases, std::vector<double>{174});
}

TEST_F(WidgetRig, ListDeletesOnlyInEditingModeAndLaysOutRows) {
    std::vector<std::int64_t> deleted, chosen;
    // Rows without a height of their own use rowHeight 30; the Hill road row brings 50.
    auto& list = w.list({.name = "ROADS_LIST",
                         .left = 10,
                         .top = 40,
                         .rowHeight = 30,
                         .finishLabel = "Quit Editing",
                         .onChoose = [&](const engine::ListRow& r, int) { chosen.push_back(r.desc.id); },
                         .onDelete = [&](const engine::ListRow& r, int) { deleted.push_back(r.desc.id); }});
    list.addRow({.text = "header", .header = true});
    list.addRow({.text = "Lake road", .id = 12});
    list.addRow({.text = "Hill road", .id = 9, .height = 50});
    list.addRow({.text = "Coast", .id = 4});

    EXPECT_FALSE(w.deleteRow("ROADS_LIST", 2)) << "not in editing mode";
    EXPECT_TRUE(w.edit("ROADS_LIST", true));
    EXPECT_FALSE(w.deleteRow("ROADS_LIST", 1)) << "the header row is never deletable";
    EXPECT_TRUE(w.deleteRow("ROADS_LIST", 2));
    // Deleting row 2 moved the later rows up, so row 3 is now Coast with id 4 and row 4 no longer
    // exists. Choosing works while editing is on.
    EXPECT_TRUE(w.chooseRow("ROADS_LIST", 3));
    EXPECT_FALSE(w.chooseRow("ROADS_LIST", 4));
    EXPECT_EQ(deleted, std::vector<std::int64_t>{12});
    EXPECT_EQ(chosen, std::vector<std::int64_t>{4});

    // Rows stack from the list's corner; a scroll moves them up, scroll-to-top back.
    ASSERT_EQ(list.size(), 3u);
    // Header 30 plus Hill road 50: the y is measured from the list's top edge, not from the
    // stage's.
    EXPECT_EQ(list.rowContent(3).y(), 30 + 50);
    list.scrollTo(25);
    EXPECT_EQ(list.rowContent(3).y(), 30 + 50 - 25);
    list.scrollToTop();
    EXPECT_EQ(list.rowContent(1).y(), 0);
    // A finger on row 3's content hits it where the list shows it.
    engine::Rect& cell = list.rowContent(3).addRect(100, 30);
    cell.setAnchor(0, 0);
    cell.setName("cell");
    // The list's corner is (10, 40) and row 3 starts 80 lower, so the cell spans x 10 to 110 and y
    // 120 to 150; the point (60, 135) is inside.
    const auto under = engine::hitTest(stage.root(), 10 + 50, 40 + 80 + 15);
    ASSERT_FALSE(under.empty());
    EXPECT_EQ(under.front()->name(), "cell");
}

TEST_F(WidgetRig, WidgetsHostedInAGroupGoWithIt) {
    auto& list = w.list({.name = "LST_HISTORY"});
    list.addRow({});
    engine::Group& row = list.rowContent(1);
    // Hosted in the row's group, so this checkbox lives no longer than the row, although it is
    // registered by name like any other widget.
    w.checkbox({.name = "DEL_CHK_3", .host = &row});
    w.checkbox({.name = "UPLOAD_CHK_3", .host = &row});
    w.checkbox({.name = "DEL_CHK_ALL"});
    w.destroy("LST_HISTORY");
    // Destroying the list removes its rows and with them both hosted checkboxes. The one without a
    // host stays.
    EXPECT_EQ(w.names(), std::vector<std::string>{"DEL_CHK_ALL"});
    EXPECT_EQ(mirror.widget("DEL_CHK_3"), nullptr);
}

TEST_F(WidgetRig, HiddenWidgetsAndWidgetsInHiddenGroupsGetNoEvents) {
    engine::Group& panel = stage.sceneLayer().addGroup("controllerGroup");
    w.slider({.name = "SLIDER_SPEED", .host = &panel});
    auto& picker = w.datePicker({.name = "CALENDAR_START", .visible = false});
    // Hides the slider through its host; the picker is hidden by its own flag. Either is enough to
    // refuse events.
    panel.setVisible(false);
    EXPECT_FALSE(w.slide("SLIDER_SPEED", 5));
    EXPECT_FALSE(w.pickDay("CALENDAR_START", 3));
    panel.setVisible(true);
    picker.setVisible(true);
    EXPECT_TRUE(w.slide("SLIDER_SPEED", 5));
    EXPECT_TRUE(w.pickDay("CALENDAR_START", 3));
}

TEST_F(WidgetRig, DatePickerPagesAndChoosesDaysOfTheShownMonth) {
    std::vector<std::string> chosen;
    auto& p = w.datePicker(
        {.name = "CALENDAR_END", .year = 2024, .month = 1, .day = 31, .onChoose = [&](int y, int m, int d) {
             chosen.push_back(std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d));
         }});
    // Paging counts in months and crosses years: one back from January 2024, then 14 on from
    // December 2023.
    w.page("CALENDAR_END", -1);  // December 2023
    EXPECT_EQ(p.pageYear(), 2023);
    EXPECT_EQ(p.pageMonth(), 12);
    w.page("CALENDAR_END", 14);  // February 2025
    EXPECT_FALSE(w.pickDay("CALENDAR_END", 29)) << "2025 is no leap year";
    EXPECT_TRUE(w.pickDay("CALENDAR_END", 28));
    // 31 is cut to 29 because February 2024 has 29 days. Set from code, the date runs no onChoose,
    // so chosen keeps one entry.
    p.setDate(2024, 2, 31);  // kept inside the month
    EXPECT_EQ(p.day(), 29);
    EXPECT_EQ(chosen, std::vector<std::string>{"2025-2-28"});
}

TEST_F(WidgetRig, TextFieldEditingEndsOnSubmitOrWhenTheKeyboardCloses) {
    std::vector<std::string> events;
    w.textField({.name = "nickname",
                 .returnKey = "done",
                 .centred = true,
                 .onEditEnded = [&](const std::string& t) { events.push_back("ended " + t); },
                 .onSubmitted = [&](const std::string& t) { events.push_back("submitted " + t); }});
    w.textField({.name = "password", .secure = true});
    w.type("nickname", "Ann");
    // Submitting ends the edit through onSubmitted alone; onEditEnded does not run as well.
    w.submit("nickname");
    w.type("nickname", "Bea");
    // Typing "Bea" opened a new edit, and moving the focus ends it without a submit, so this time
    // onEditEnded runs.
    w.focus("password");  // one keyboard: the nickname field loses it
    w.type("password", "secret");
    w.dismissKeyboard();
    EXPECT_EQ(events, (std::vector<std::string>{"submitted Ann", "ended Bea"}));
    EXPECT_EQ(w.get<engine::TextField>("password")->text(), "secret");
    // The mask has one star for each of the six letters of "secret", while text() above still
    // returns the real value.
    EXPECT_NE(mirror.dump().find("TextField password 0,0 returnKey=\"done\" secure=true text=\"******\""),
              std::string::npos)
        << "a secure field's text is masked in dumps:\n"
        << mirror.dump();
}

}  // namespace
