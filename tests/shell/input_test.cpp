// Touches on the window reach the core in content coordinates, through the letterbox; widgets
// report their semantic events by name.

#include <gtest/gtest.h>

#include <vector>

#include "ShellRig.h"

namespace {

// Sends real mouse and key events to a Qt window and checks what the engine's stage and widgets
// make of them. Expected values are in content units, 512 x 320, while clicks are in window
// pixels, so each test converts its points first. Handlers add to local lists or counters, which
// are then compared with the gesture that was made. The last test builds its own view in place of
// ShellRig, because it needs the touch marker switched on.
struct Seen {
    engine::Phase phase;
    double x, y;
};

TEST(ShellInput, ATapAtAContentPointReachesTheCoreThroughTheLetterbox) {
    struct Case {
        const char* what;
        int width, height;
        QPoint windowPointOfContent100;  // where content (100, 100) lies in the window
    };
    // The content area is 512 x 320: it is scaled to fit and centred.
    const Case cases[] = {
        {"exact fit at twice the size", 1024, 640, {200, 200}},
        {"bars left and right", 1224, 640, {300, 200}},
        {"bars above and below", 1024, 840, {200, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellRig rig(c.width, c.height);
        ASSERT_TRUE(rig.view->ok());
        // Checks the conversion by itself before using it. For 1224 x 640 the scale is the smaller
        // of 2.39 and 2, so the content is 1024 wide and leaves bars of 100 on each side: 100 + 2
        // * 100 = 300. With a height of 840 the same happens vertically.
        EXPECT_EQ(rig.windowPoint(100, 100), c.windowPointOfContent100);
        auto& target = rig.stage.sceneLayer().addRect(40, 40);
        target.setPosition(100, 100);
        std::vector<engine::TapEvent> taps;
        target.addTap([&](const engine::TapEvent& e) {
            taps.push_back(e);
            return true;
        });
        // The offset is in window pixels. At a scale of 2, (10, 4) becomes (5, 2) in content
        // units, which gives the 105 and 102 expected below.
        QTest::mouseClick(rig.view->window(), Qt::LeftButton, {}, c.windowPointOfContent100 + QPoint(10, 4));
        ASSERT_EQ(taps.size(), 1u);
        EXPECT_NEAR(taps[0].x, 105, 0.6);
        EXPECT_NEAR(taps[0].y, 102, 0.6);
        // Outside the rectangle nothing is hit.
        QTest::mouseClick(rig.view->window(), Qt::LeftButton, {}, rig.windowPoint(300, 300));
        EXPECT_EQ(taps.size(), 1u);
    }
}

TEST(ShellInput, ADragDeliversTouchPhasesAndNoTap) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& area = rig.stage.sceneLayer().addRect(512, 320);
    // Puts the rectangle's corner at the content's origin, so that it covers the whole area and
    // each point of the drag lies on it.
    area.setAnchor(0, 0);
    std::vector<Seen> touches;
    int taps = 0;
    area.addTouch([&](const engine::TouchEvent& e) {
        touches.push_back({e.phase, e.x, e.y});
        return true;
    });
    // Counts the tap and returns true, as the handler in the test above does, in one expression.
    area.addTap([&](const engine::TapEvent&) { return ++taps > 0; });
    QQuickWindow* w = rig.view->window();
    QTest::mousePress(w, Qt::LeftButton, {}, rig.windowPoint(50, 50));
    QTest::mouseMove(w, rig.windowPoint(120, 60));
    QTest::mouseRelease(w, Qt::LeftButton, {}, rig.windowPoint(200, 60));
    // At least three, not exactly three, since further moves may be reported; the checks therefore
    // look at the first, the second and the last entry.
    ASSERT_GE(touches.size(), 3u);
    EXPECT_EQ(touches.front().phase, engine::Phase::Began);
    EXPECT_NEAR(touches.front().x, 50, 0.6);
    EXPECT_EQ(touches[1].phase, engine::Phase::Moved);
    EXPECT_NEAR(touches[1].x, 120, 0.6);
    EXPECT_EQ(touches.back().phase, engine::Phase::Ended);
    EXPECT_NEAR(touches.back().x, 200, 0.6);
    EXPECT_EQ(taps, 0) << "a drag is not a tap";
}

TEST(ShellInput, WidgetsReportWhatTheUserDid) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& widgets = rig.stage.widgets();
    // One list for all three widgets, so the final comparison also catches wrong order, doubled
    // events and events from the wrong widget.
    std::vector<std::string> events;
    widgets.button({.name = "BTN_START",
                    .label = "Start",
                    .x = 100,
                    .y = 100,
                    .width = 80,
                    .height = 30,
                    .onPress = [&] { events.push_back("press"); },
                    .onRelease = [&] { events.push_back("release"); }});
    widgets.checkbox({.name = "CHK", .x = 300, .y = 100, .onChange = [&](bool on) {
                          events.push_back(on ? "on" : "off");
                      }});
    widgets.slider({.name = "SLIDER_SPEED",
                    .x = 256,
                    .y = 250,
                    .width = 300,
                    .min = 0,
                    .max = 10,
                    .value = 5,
                    .onChange = [&](double v) { events.push_back("slide " + std::to_string(int(v))); }});
    QQuickWindow* w = rig.view->window();
    QTest::mouseClick(w, Qt::LeftButton, {}, rig.windowPoint(100, 100));
    QTest::mouseClick(w, Qt::LeftButton, {}, rig.windowPoint(300, 100));
    // The far right end of the slider's track.
    QTest::mouseClick(w, Qt::LeftButton, {}, rig.windowPoint(256 + 148, 250));
    const std::vector<std::string> want{"press", "release", "on", "slide 10"};
    EXPECT_EQ(events, want);
}

TEST(ShellInput, AModalWindowsButtonsAnswerAndABackgroundTapEndsTyping) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& widgets = rig.stage.widgets();
    std::string ended;
    widgets.textField({.name = "TXT_NAME",
                       .x = 256,
                       .y = 40,
                       .width = 180,
                       .height = 30,
                       .onEditEnded = [&](const std::string& t) { ended = "ended:" + t; }});
    QQuickWindow* w = rig.view->window();
    QTest::mouseClick(w, Qt::LeftButton, {}, rig.windowPoint(256, 40));
    auto* field = widgets.get<engine::TextField>("TXT_NAME");
    ASSERT_TRUE(field->focused()) << "the click gave the field the keyboard";
    // Keys are sent to the window, not to the field, so they arrive only because the click gave
    // the field focus.
    for (char ch : std::string("Bob")) QTest::keyClick(w, ch);
    EXPECT_EQ(field->text(), "Bob");
    // This point lies away from the field, and leaving it that way must both drop the focus and
    // report the final text.
    QTest::mouseClick(w, Qt::LeftButton, {}, rig.windowPoint(256, 250));
    EXPECT_FALSE(field->focused());
    EXPECT_EQ(ended, "ended:Bob");

    int pressed = 0;
    widgets.window({.name = "WIN_ASK",
                    .title = "Delete?",
                    .text = "Sure?",
                    .buttons = {"Yes", "No"},
                    .onButton = [&](int i) { pressed = i; }});
    // Lets Qt handle pending events before the window's item is looked up by name.
    QCoreApplication::processEvents();
    QQuickItem* item = rig.widget("WIN_ASK");
    ASSERT_NE(item, nullptr);
    // Find the second button and click its centre.
    QQuickItem* no = nullptr;
    // A std::function because the lambda calls itself to walk the whole item tree. It matches on
    // type and text together, so a plain label reading No is not taken for the button.
    std::function<void(QQuickItem*)> look = [&](QQuickItem* i) {
        if (i->inherits("QQuickButton") && i->property("text").toString() == "No") no = i;
        for (QQuickItem* c : i->childItems()) look(c);
    };
    look(item);
    ASSERT_NE(no, nullptr);
    const QPoint centre = no->mapToScene(QPointF(no->width() / 2, no->height() / 2)).toPoint();
    QTest::mouseClick(w, Qt::LeftButton, {}, centre);
    // Buttons are numbered from 1, so No, the second, reports 2, and the starting 0 means that
    // none was pressed.
    EXPECT_EQ(pressed, 2);
    // An answer also closes the window.
    EXPECT_FALSE(widgets.exists("WIN_ASK"));
}

TEST(ShellInput, TheTouchMarkerShowsWherePressedWithoutTakingThePress) {
    engine::VirtualLoop loop;
    engine::Stage stage(loop, 512, 320);
    ShellView view(stage, ShellView::Options{TRELVO_BINARY_DIR "/assets", "", nullptr, 1024, 640, nullptr, 128,
                                             QColor::fromRgbF(0.7, 0.7, 1)});
    ASSERT_TRUE(view.ok());
    view.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
    int presses = 0;
    stage.widgets().button({.name = "b", .x = 100, .y = 100, .width = 80, .height = 40, .onPress = [&] { ++presses; }});
    // Gives the view real time to show the new button before the marker is looked up and pressed.
    QTest::qWait(20);
    auto* marker = view.window()->findChild<QQuickItem*>(QStringLiteral("touchMarker"));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->opacity(), 0);
    // Does by hand what rig.windowPoint does in the other tests: turns a content point into window
    // pixels.
    const QPoint at = view.content()->mapToScene(QPointF(100, 100)).toPoint();
    QTest::mousePress(view.window(), Qt::LeftButton, {}, at);
    QTest::qWait(30);
    EXPECT_GT(marker->opacity(), 0);
    // x is the marker's left edge, so half the width is added to compare its centre with the
    // pressed point, in content units.
    EXPECT_NEAR(marker->x() + marker->width() / 2, 100, 1);
    EXPECT_NEAR(marker->width(), 64, 0.5);  // 128 screen pixels at twice the content size
    QTest::mouseRelease(view.window(), Qt::LeftButton, {}, at);
    // Runs work that is due now without moving virtual time. The count of 1 below then shows that
    // the press reached the button beneath the marker.
    loop.advance(0);
    EXPECT_EQ(presses, 1);
}

}  // namespace
