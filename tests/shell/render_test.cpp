// The renderer mirrors the display tree and the widgets into Qt Quick items.

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <limits>

#include "NodeItem.h"
#include "ShellRig.h"

namespace {

using engine::Group;

// Every item drawn inside item, following the visual tree (delegates have no QObject parent).
bool drawsWith(QQuickItem* item, const char* className) {
    // Searches depth first and stops at the first match. The item itself is not tested, just what
    // lies below it. inherits() also accepts classes derived from className.
    for (QQuickItem* child : item->childItems())
        if (child->inherits(className) || drawsWith(child, className)) return true;
    return false;
}

// The values have passed through scaling and rotation, so they are compared with a small
// tolerance. Four separate checks let a failure name the edge that is off.
void expectRect(const QRectF& got, const QRectF& want) {
    EXPECT_NEAR(got.x(), want.x(), 0.01) << "left";
    EXPECT_NEAR(got.y(), want.y(), 0.01) << "top";
    EXPECT_NEAR(got.width(), want.width(), 0.01) << "width";
    EXPECT_NEAR(got.height(), want.height(), 0.01) << "height";
}

TEST(ShellRender, NodesTakeTheirBoxInContentCoordinates) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok()) << rig.view->errors().toStdString();
    Group& root = rig.stage.sceneLayer();

    struct Case {
        const char* what;
        // Returns the node whose item is measured, which for the scaled group is the rect inside
        // it and not the group.
        std::function<engine::Node&()> make;
        // A height of -1 means that the height is not compared.
        QRectF box;
    };
    const Case cases[] = {
        {"image, centre anchor",
         [&]() -> engine::Node& {
             // The anchor is the centre unless set, and the picture measures 40 by 20 here: left
             // is 100 - 20 = 80 and top is 50 - 10 = 40.
             auto& n = root.addImage("images/a.png");
             n.setPosition(100, 50);
             return n;
         },
         {80, 40, 40, 20}},
        {"image, top-left anchor",
         [&]() -> engine::Node& {
             auto& n = root.addImage("images/a.png");
             n.setAnchor(0, 0);
             n.setPosition(10, 10);
             return n;
         },
         {10, 10, 40, 20}},
        {"image mirrored",
         [&]() -> engine::Node& {
             auto& n = root.addImage("images/a.png");
             n.setPosition(100, 50);
             // Mirroring about the centre leaves the box where it was, so this case can't tell
             // whether the picture was flipped. The next test follows a single point for that.
             n.setScale(-1, 1);
             return n;
         },
         {80, 40, 40, 20}},
        {"image turned a quarter about its anchor",
         [&]() -> engine::Node& {
             auto& n = root.addImage("images/a.png");
             n.setAnchor(0, 0);
             n.setPosition(100, 50);
             // The turn is clockwise on a y axis that points down. The 40 long top edge then runs
             // down from (100, 50), and the 20 of height extends to the left, from 100 to 80.
             n.setRotation(90);
             return n;
         },
         {80, 50, 20, 40}},
        {"rect, bottom-right anchor",
         [&]() -> engine::Node& {
             auto& n = root.addRect(30, 10);
             // The position is now the bottom right corner, so left is 200 - 30 = 170 and top is
             // 100 - 10 = 90.
             n.setAnchor(1, 1);
             n.setPosition(200, 100);
             return n;
         },
         {170, 90, 30, 10}},
        {"circle",
         [&]() -> engine::Node& {
             auto& n = root.addCircle(5);
             n.setPosition(50, 60);
             return n;
         },
         {45, 55, 10, 10}},
        {"rect in a scaled group",
         [&]() -> engine::Node& {
             auto& g = root.addGroup("g");
             g.setPosition(100, 100);
             g.setScale(2, 2);
             auto& n = g.addRect(10, 10);
             n.setAnchor(0, 0);
             // The group's scale applies to the offset as well as to the size: 100 + 2 * 5 = 110
             // for the corner, and 2 * 10 = 20 for the sides.
             n.setPosition(5, 5);
             return n;
         },
         {110, 110, 20, 20}},
        {"text in a box",
         [&]() -> engine::Node& {
             auto& n = root.addText({.text = "hello", .size = 16, .width = 100});
             n.setPosition(256, 20);
             // Centred across and hung from its top: left is 256 - 100 / 2 = 206 and top stays 20.
             n.setAnchor(0.5, 0);
             return n;
         },
         {206, 20, 100, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Node& node = c.make();
        QQuickItem* item = rig.item(node);
        ASSERT_NE(item, nullptr);
        QRectF want = c.box;
        // The height of a text depends on the font in use, so the item's own height is taken over
        // and the other three values are still compared.
        if (want.height() < 0) want.setHeight(item->height());
        expectRect(rig.contentRect(item), want);
    }
    EXPECT_TRUE(rig.view->renderer().errors().isEmpty())
        << rig.view->renderer().errors().join('\n').toStdString();
}

TEST(ShellRender, MirroringFlipsAboutTheAnchorPoint) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& image = rig.stage.sceneLayer().addImage("images/a.png");
    image.setPosition(100, 50);
    image.setScale(-1, 1);
    // The picture's left edge is drawn on the right.
    const QPointF left = rig.contentPoint(rig.item(image), {0, 0});
    // Unmirrored, the item's own corner (0, 0) would lie at 100 - 20 = 80. Flipped about the
    // anchor at 100 it lands at 120, while the top stays at 50 - 10 = 40.
    EXPECT_NEAR(left.x(), 120, 0.01);
    EXPECT_NEAR(left.y(), 40, 0.01);
}

TEST(ShellRender, TextShowsItsTextFontAndColour) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& text = rig.stage.sceneLayer().addText({.text = "PROGRAMS", .size = 40, .bold = true});
    text.setFill({1, 0, 0, 1});
    QQuickItem* item = rig.item(text);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("text").toString(), "PROGRAMS");
    EXPECT_EQ(item->property("fill").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(item->property("fontSize").toDouble(), 40);
    EXPECT_TRUE(item->property("bold").toBool());
    // The item is read straight after the change with no event loop turn, so the renderer has to
    // pass updates on at once.
    text.setText("HISTORY");
    EXPECT_EQ(item->property("text").toString(), "HISTORY");
    EXPECT_GT(item->width(), 0) << "a text without a box takes its natural width";
}

TEST(ShellRender, VisibilityAlphaAndRemoval) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& g = rig.stage.sceneLayer().addGroup("g");
    auto& rect = g.addRect(10, 10);
    // QPointer turns null when its item is deleted, which lets the end of the test look at items
    // that may no longer exist.
    QPointer<QQuickItem> groupItem = rig.item(g);
    QPointer<QQuickItem> rectItem = rig.item(rect);
    ASSERT_TRUE(groupItem && rectItem);

    rect.setAlpha(0.5);
    EXPECT_DOUBLE_EQ(rectItem->opacity(), 0.5);
    rect.setAlpha(0);
    EXPECT_FALSE(rectItem->isVisible()) << "alpha 0 is not drawn";
    rect.setAlpha(1);
    g.setVisible(false);
    EXPECT_FALSE(rectItem->isVisible()) << "a hidden group hides its children";
    g.setVisible(true);
    EXPECT_TRUE(rectItem->isVisible());

    g.removeSelf();
    // Either outcome passes here, an item already deleted or one still alive but hidden. The
    // deletion itself is required after settle().
    EXPECT_FALSE(rectItem && rectItem->isVisible()) << "gone from the screen at once";
    ShellRig::settle();
    EXPECT_TRUE(groupItem.isNull());
    EXPECT_TRUE(rectItem.isNull());
}

// Leaving a screen leaves nothing of it behind: the core removes its scene and destroys its
// widgets, and once the loop has run the deletions the renderer knows none of its nodes and the
// window holds the objects it held before the first visit, however often the screen is entered.
TEST(ShellRender, ALeftScreenLeavesNothingBehind) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    // Counts the objects in the window's QObject tree. Items without a QObject parent escape this
    // count, which is why the pointers and node ids are checked as well.
    auto objects = [&] { return rig.view->window()->findChildren<QObject*>().size(); };
    // Lets the work left over from building the view finish first, so that the count taken next is
    // a steady one.
    ShellRig::settle();
    const auto before = objects();
    for (int visit = 1; visit <= 3; ++visit) {
        SCOPED_TRACE(visit);
        auto& w = rig.stage.widgets();
        auto& screen = rig.stage.sceneLayer().addGroup("screen");
        const engine::Node* nodes[] = {&screen, &screen.addImage("images/a.png"),
                                       &screen.addText({.text = "hello", .size = 16, .width = 100}),
                                       &screen.addLedText("12.5", "ledFont"), &screen.addRect(10, 10)};
        auto& list = w.list({.name = "LST", .left = 10, .top = 50, .width = 200, .height = 200, .host = &screen});
        list.addRow({.text = "a"});
        // This cell belongs to the list's row, not directly to the screen group, so it is gone
        // only if removing the host takes the list and its contents along.
        const engine::Node& cell = list.rowContent(1).addRect(30, 10);
        w.button({.name = "BTN", .label = "Go", .x = 200, .y = 100, .width = 80, .height = 30});
        const std::string alert = w.alert({.title = "oVY", .message = "one"});

        std::vector<QPointer<QQuickItem>> made{rig.item(cell), rig.widget("LST"), rig.widget("BTN"),
                                               rig.widget(alert)};
        // The ids are copied while the nodes are alive. After removeSelf() the pointers in nodes
        // must not be followed any more, but a copied id can still be looked up.
        std::vector<engine::NodeId> ids{cell.id()};
        for (const engine::Node* n : nodes) {
            made.emplace_back(rig.item(*n));
            ids.push_back(n->id());
        }
        // Without this check an item that was never made would count as properly deleted further
        // down.
        for (const auto& item : made) ASSERT_FALSE(item.isNull());
        // The button and the alert were given no host, so removing the screen would not take them
        // away. They are destroyed by name.
        w.destroy("BTN");
        w.destroy(alert);
        screen.removeSelf();  // the list goes with its host
        ShellRig::settle();
        for (std::size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(made[i].isNull()) << "item " << i;
        for (engine::NodeId id : ids) EXPECT_EQ(rig.view->renderer().item(id), nullptr) << "node " << id;
        EXPECT_EQ(rig.widget("LST"), nullptr);
        EXPECT_EQ(objects(), before);
    }
}

TEST(ShellRender, ToFrontDrawsTheNodeAboveItsSiblings) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& g = rig.stage.sceneLayer().addGroup("g");
    auto& a = g.addRect(10, 10);
    auto& b = g.addRect(10, 10);
    auto& c = g.addRect(10, 10);
    // Reads the child items afresh at each call, as Qt Quick stacks them: the last sibling is
    // painted on top.
    auto order = [&] { return rig.item(g)->childItems(); };
    a.toFront();
    EXPECT_EQ(order().last(), rig.item(a));
    c.toBack();
    EXPECT_EQ(order().first(), rig.item(c));
    // The order goes from a, b, c to b, c, a and then to c, b, a, so b ends in the middle.
    EXPECT_EQ(order().indexOf(rig.item(b)), 1);
}

TEST(ShellRender, TimedChangesAnimateTowardsTheFinalValue) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& rect = rig.stage.sceneLayer().addRect(10, 10);
    QQuickItem* item = rig.item(rect);
    // The item takes over the duration for each changed property, and the two checks below read it
    // back from xMs and alphaMs.
    rig.stage.transition(rect, {.x = 300.0, .alpha = 0.25, .timeMs = 400});
    EXPECT_EQ(item->property("xMs").toInt(), 400);
    EXPECT_EQ(item->property("alphaMs").toInt(), 400);
    EXPECT_LT(item->x(), 290) << "the move is animated, not a jump";
    // The rect is 10 wide and anchored at its centre, so the item's left edge plus 5 gives the
    // node's x. The move ends with the item at 295.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(item->x() + 5 - 300) < 0.01; }, 3000));
    EXPECT_NEAR(item->opacity(), 0.25, 0.01);
    // An untimed change jumps, also in the middle of a timed one, which then stops.
    rect.setX(10);
    EXPECT_EQ(item->property("xMs").toInt(), 0);
    EXPECT_NEAR(item->x(), 5, 0.01);
    rig.stage.transition(rect, {.x = 200.0, .timeMs = 400});
    QTest::qWait(50);
    rect.setX(20);
    EXPECT_NEAR(item->x(), 15, 0.01);
    // Gives an animation that was still running time to overwrite the position, which would show
    // as an x other than 15.
    QTest::qWait(100);
    EXPECT_NEAR(item->x(), 15, 0.01);
}

// A timed move stands still until its first step is near, glides through its steps at their pace
// (100 units a second here) and stops where the model puts the node when it ends early.
TEST(ShellRender, ATimedMoveGlidesAndStopsWhereTheModelSays) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& rect = rig.stage.sceneLayer().addRect(10, 10);
    rect.setPosition(400, 100);
    QQuickItem* item = rig.item(rect);
    // One unit to the left every 10 ms for 300 steps, so the whole glide takes about 3 seconds,
    // well beyond the time this test watches it. It begins 300 ms from now.
    rect.move({.prop = engine::Prop::X, .by = -1, .firstMs = rig.loop.nowMs() + 300, .everyMs = 10, .steps = 300});
    QTest::qWait(150);
    EXPECT_NEAR(item->x() + 5, 400, 0.01) << "still before its first step";
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->x() + 5 < 395; }, 3000)) << "then it glides";
    QTest::qWait(500);
    const qreal moved = 400 - (item->x() + 5);
    // The node had moved 5 when the wait began, and 500 ms at 100 units a second add about 50. The
    // limits 30 and 100 leave room on both sides for timers that are not exact.
    EXPECT_GT(moved, 30);
    EXPECT_LT(moved, 100) << "at its pace, not at once";
    rect.stopMotion();  // the virtual loop has not moved: the model still has it at 400
    EXPECT_NEAR(item->x() + 5, 400, 0.01);
    QTest::qWait(100);
    EXPECT_NEAR(item->x() + 5, 400, 0.01) << "a stopped move stays stopped";
}

// A glide under a hidden group moves nothing (so asks for no frames) and is where it should be
// once the group is shown.
TEST(ShellRender, AHiddenGlideWaitsAndCatchesUpWhenShown) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& chart = rig.stage.sceneLayer().addGroup("chart");
    chart.setVisible(false);
    auto& rect = chart.addRect(10, 10);
    rect.setPosition(400, 100);
    QQuickItem* item = rig.item(rect);
    // 100 steps of 10 ms make a glide of about one second, which ends at 400 - 100 = 300.
    rect.move({.prop = engine::Prop::X, .by = -1, .firstMs = rig.loop.nowMs() + 10, .everyMs = 10, .steps = 100});
    QTest::qWait(400);
    EXPECT_NEAR(item->x() + 5, 400, 0.01) << "not moved while hidden";
    chart.setVisible(true);
    const qreal shown = 400 - (item->x() + 5);
    // About 390 ms of the glide have passed by now, which is roughly 39 units. The upper limit
    // lies below the full 100, so jumping straight to the end would fail.
    EXPECT_GT(shown, 30) << "caught up at once";
    EXPECT_LT(shown, 90);
    EXPECT_TRUE(QTest::qWaitFor([&] { return 400 - (item->x() + 5) > shown + 5; }, 2000)) << "and glides on";
    chart.setVisible(false);
    // Longer than what is left of the glide, so it runs out while the group is hidden.
    QTest::qWait(2000);
    chart.setVisible(true);
    EXPECT_NEAR(item->x() + 5, 300, 0.01) << "a glide that ended while hidden shows its end";
}

// Without a graphics card a scaled picture that stands still is drawn from a copy resampled once
// where it stands. What a frame repaints over it (here a rect passing over it and back) must look
// as it did when the picture was drawn directly: also after the picture, or its group, moved or
// scaled, and for an opaque picture turned over something else.
TEST(ShellRender, AStillScaledPictureLooksAsItDidWhenDrawnDirectly) {
    ShellRig rig;  // the content is drawn at twice its size, so every picture is scaled
    ASSERT_TRUE(rig.view->ok());
    Group& root = rig.stage.sceneLayer();
    // Added before the group and therefore below it. The red shows wherever the turned backdrop
    // leaves a corner uncovered, so a corner filled with anything else is noticed.
    auto& under = root.addRect(160, 160);
    under.setFill({1, 0, 0, 1});
    under.setPosition(330, 190);
    auto& group = root.addGroup("g");
    auto& icon = group.addImage("menu/quick.png");  // with alpha
    icon.setScale(0.35, 0.35);
    // Fractional positions put the picture off the pixel grid, so a resampled copy has to keep the
    // fraction to look the same.
    icon.setPosition(60.3, 50.7);
    auto& backdrop = group.addImage("bg.jpg");  // opaque
    backdrop.setScale(0.3, 0.3);
    backdrop.setRotation(30);
    backdrop.setPosition(300.4, 200.2);
    auto& passer = root.addRect(60, 40);
    // Half transparent, so what lies below shows through and has to be painted again correctly
    // while the rect is over it.
    passer.setFill({0.2f, 0.6f, 1, 0.5f});

    // The passer goes over both pictures (and a corner the turned one leaves uncovered) and back;
    // the frames on the way repaint under it.
    auto passOver = [&] {
        // Three stops, over the icon, over the backdrop and at a corner, with a step of one unit
        // at each. That gives frames after a small move as well as after a jump.
        const std::pair<double, double> path[] = {{90, 70},   {91, 71},   {300, 200},
                                                  {301, 201}, {380, 130}, {381, 131}};
        for (const auto& [x, y] : path) {
            // Setting a position alone paints nothing. The grab after it forces a frame at this
            // point, or the rect would be painted just where it ends up.
            passer.setPosition(x, y);
            (void)rig.view->grab();
        }
        // The same parking place as before the first picture is taken, so the rect itself adds no
        // difference when the two are compared.
        passer.setPosition(480, 40);
        return rig.view->grab();
    };
    // Pixels of got off by more than a few levels from want, within box (window pixels).
    auto off = [](const QImage& want, const QImage& got, const QRect& box) {
        int n = 0;
        // QRect's right() and bottom() are the last pixels inside, hence the <= in both loops. box
        // has to lie within both images, as pixel() needs valid coordinates.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb a = want.pixel(x, y), b = got.pixel(x, y);
                // The channel that differs most decides. (200, 100, 50) against (206, 113, 50)
                // differs by 13 and counts, while a difference of 12 is still accepted as rounding
                // in the resampling.
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) > 12)
                    ++n;
            }
        return n;
    };
    // The icon alone on the window's black, drawn where its item is.
    auto* iconItem = qobject_cast<PictureItem*>(rig.item(icon));
    ASSERT_TRUE(iconItem);
    auto iconAlone = [&](QSize size) {
        QImage want(size, QImage::Format_RGB32);
        want.fill(Qt::black);
        QPainter p(&want);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // With a null target, itemTransform() maps the item to the scene, so the positions and
        // scales of its group are included and the reference lands where the item is.
        p.setTransform(iconItem->itemTransform(nullptr, nullptr));
        p.drawImage(QRectF(0, 0, iconItem->width(), iconItem->height()), iconItem->picture());
        return want;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps build on one another: the last one scales the group after both the icon and the
    // group have moved.
    const Step steps[] = {
        {"as first drawn", [] {}},
        {"the picture moved", [&] { icon.setPosition(80.6, 60.2); }},
        {"its group moved", [&] { group.setPosition(13.3, 7.1); }},
        {"its group scaled", [&] { group.setScale(1.5, 1.5); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        passer.setPosition(480, 40);
        const QImage first = rig.view->grab();
        const QRect all = first.rect();
        // A moved or scaled icon may reach past the window's edge, so its box is cut to the image
        // before off() reads pixels from it.
        const QRect iconBox =
            iconItem->itemTransform(nullptr, nullptr).mapRect(iconItem->boundingRect()).toAlignedRect() & all;
        // Checked before anything passes over it. Comparing later frames with first would prove
        // little if the first frame were already wrong.
        EXPECT_EQ(off(iconAlone(first.size()), first, iconBox), 0) << "the icon where its item is";
        // The second pass goes over pixels that the first one has repainted, so an error that
        // appears just then or builds up is caught too.
        for (int pass = 0; pass < 2; ++pass) {
            const QImage again = passOver();
            EXPECT_EQ(off(first, again, all), 0) << "repainted as first drawn, pass " << pass;
            EXPECT_EQ(off(iconAlone(first.size()), again, iconBox), 0) << "the icon, pass " << pass;
        }
    }
}

// A picture scrolled wholly out of its list is not drawn at all (it was drawn unclipped, over the
// tabs below the list and on the next screens).
TEST(ShellRender, APictureWhollyOutsideItsClipIsNotDrawn) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& list = rig.stage.widgets().list({.name = "LST_TILES", .left = 10, .top = 10, .width = 200, .height = 100});
    list.addRow({.text = ""});
    auto& inside = list.rowContent(1).addImage("bg.jpg");
    inside.setScale(0.1, 0.1);
    inside.setPosition(60, 30);
    auto& outside = list.rowContent(1).addImage("bg.jpg");
    outside.setScale(0.2, 0.2);
    // The list spans y from 10 to 110. Content at y 200 lies at 210 in the scene, so no part near
    // that point is inside the clip.
    outside.setPosition(100, 200);
    const QImage shot = rig.view->grab();
    // The list starts at (10, 10), so the picture at (60, 30) in the row is looked for at (70,
    // 40), and the one at (100, 200) at (110, 210).
    const QPoint in = rig.windowPoint(70, 40), out = rig.windowPoint(110, 210);
    // The mask drops the alpha byte, so 0 means that the pixel is plain black, the window's own
    // background.
    EXPECT_NE(shot.pixel(in) & 0xffffff, 0u) << "the picture inside the list is drawn";
    EXPECT_EQ(shot.pixel(out) & 0xffffff, 0u) << "the picture below the list is drawn over what lies there";
}

TEST(ShellRender, PicturesUseTheDisplaysVariantAndGreyscale) {
    ShellRig rig(1024, 640, "@2x");
    ASSERT_TRUE(rig.view->ok());
    auto& bg = rig.stage.sceneLayer().addImage("bg.jpg");
    auto source = [&](engine::Image& image) {
        // Signs such as @ may be percent-encoded in a URL, so the source is decoded before its
        // ending is compared.
        return QUrl::fromPercentEncoding(rig.item(image)->property("source").toUrl().toString().toLatin1());
    };
    EXPECT_TRUE(source(bg).endsWith("bg@2x.jpg")) << source(bg).toStdString();
    bg.setGreyscale(true);
    EXPECT_TRUE(source(bg).startsWith("image://grey/"));
    // A missing variant falls back to the plain picture.
    auto& a = rig.stage.sceneLayer().addImage("images/a.png");
    EXPECT_TRUE(source(a).endsWith("images/a.png")) << source(a).toStdString();
}

TEST(ShellRender, LedTextAndSpriteComeFromTheGeneratedSheets) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& led = rig.stage.sceneLayer().addLedText("12.5", "ledFont");
    QQuickItem* ledItem = rig.item(led);
    ASSERT_NE(ledItem, nullptr);
    const int glyphs = int(ledItem->property("glyphs").toList().size());
    EXPECT_EQ(glyphs, 4) << "one glyph per character of the text";
    const double width = ledItem->width();
    EXPECT_GT(width, 0);
    led.setText("12.55");
    EXPECT_EQ(ledItem->property("glyphs").toList().size(), 5);
    EXPECT_GT(ledItem->width(), width);

    // The glyphs are drawn, and a new text redraws them.
    led.setPosition(100, 100);
    auto lit = [&] {
        const QImage shot = rig.view->grab();
        // The box is worked out again at each call, because the item's width changes with its
        // text.
        const QRect box = rig.contentRect(ledItem).toAlignedRect();
        const QPoint a = rig.windowPoint(box.left(), box.top()), b = rig.windowPoint(box.right(), box.bottom());
        int n = 0;
        for (int y = a.y(); y <= b.y(); ++y)
            for (int x = a.x(); x <= b.x(); ++x)
                if (shot.valid(x, y) && qGray(shot.pixel(x, y)) > 96) ++n;
        return n;
    };
    const int wide = lit();
    led.setVisible(false);
    // A changed item reaches the screen with a later frame, so the count is repeated until it
    // drops or the time is up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit() < wide; }, 2000)) << "the glyphs are drawn";
    led.setVisible(true);
    led.setText("8");
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit() < wide; }, 2000)) << "fewer glyphs, fewer lit pixels";
    const int one = lit();
    led.setText("88");
    // A second 8 should about double the lit pixels. Asking for half as many again leaves a
    // margin, yet still fails if the old single glyph stays on screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit() > one * 3 / 2; }, 2000)) << "a glyph more is drawn: " << one << " " << lit();

    auto& rider = rig.stage.sceneLayer().addSprite("bikeanim", "left");
    QQuickItem* riderItem = rig.item(rider);
    ASSERT_NE(riderItem, nullptr);
    EXPECT_EQ(riderItem->property("frames").toList().size(), 8);
    rider.setSequence("up");
    // The frames belong to the sequence, so switching from left to up replaces the list of 8 by
    // one of 4.
    EXPECT_EQ(riderItem->property("frames").toList().size(), 4);
    rider.play();
    EXPECT_TRUE(riderItem->property("playing").toBool());
    // The rig's loop is not advanced here, so the frames must move on in real time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return riderItem->property("shownFrame").toInt() > 1; }, 3000))
        << "a playing sprite moves on by itself";
}

// One widget to build and what to expect of it. The name has to equal the one that make passes on,
// since the test finds and destroys the widget by it.
struct WidgetCase {
    const char* name;
    std::function<void(engine::Widgets&)> make;
    QRectF box;                // in content coordinates; negative width: not checked
    const char* controlClass;  // a Qt Quick control the widget is drawn with, or null
};

TEST(ShellRender, EveryWidgetKindIsARealControlInItsPlace) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& widgets = rig.stage.widgets();
    const WidgetCase cases[] = {
        {"BTN",
         [](auto& w) {
             // Position is the centre for this kind: left is 200 - 40 = 160 and top is 100 - 15 =
             // 85.
             w.button({.name = "BTN", .label = "Go", .x = 200, .y = 100, .width = 80, .height = 30});
         },
         {160, 85, 80, 30},
         "QQuickButton"},
        {"SLIDER",
         [](auto& w) { w.slider({.name = "SLIDER", .x = 256, .y = 200, .width = 300, .value = 20}); },
         {106, 180, 300, 40},
         "QQuickSlider"},
        {"CHECK",
         [](auto& w) { w.checkbox({.name = "CHECK", .x = 40, .y = 40, .label = "Metric"}); },
         {25, 25, 30, 30},
         "QQuickCheckBox"},
        {"BAR",
         [](auto& w) {
             w.iconBar({.name = "BAR",
                        .x = 256,
                        .y = 20,
                        .width = 300,
                        .height = 40,
                        .entries = {{"A", ""}, {"B", ""}}});
         },
         {106, 0, 300, 40},
         "QQuickTabBar"},
        {"LST",
         [](auto& w) {
             // A list is placed by its left and top edges, so its box repeats the numbers given
             // here with no centring.
             auto& l = w.list({.name = "LST", .left = 10, .top = 50, .width = 200, .height = 200});
             // The delegate named below is drawn for a row, so an empty list would not show one.
             l.addRow({.text = "first"});
         },
         {10, 50, 200, 200},
         "QQuickItemDelegate"},
        {"DRAG",
         [](auto& w) { w.dragValue({.name = "DRAG", .x = 400, .y = 100, .width = 60, .height = 40}); },
         {370, 80, 60, 40},
         nullptr},
        {"DATE",
         [](auto& w) { w.datePicker({.name = "DATE", .x = 256, .y = 160, .width = 300, .height = 300}); },
         {106, 10, 300, 300},
         "QQuickMonthGrid"},
        {"AREA",
         [](auto& w) { w.scrollArea({.name = "AREA", .left = 0, .top = 40, .width = 512, .height = 280}); },
         {0, 40, 512, 280},
         nullptr},
        {"FIELD",
         [](auto& w) {
             w.textField({.name = "FIELD", .x = 256, .y = 100, .width = 180, .height = 30, .secure = true});
         },
         {166, 85, 180, 30},
         "QQuickTextField"},
        {"LABEL",
         [](auto& w) { w.label({.name = "LABEL", .x = 100, .y = 100, .text = "hi"}); },
         {0, 0, -1, -1},
         "QQuickLabel"},
        {"PROG",
         [](auto& w) {
             w.progressBar({.name = "PROG", .x = 50, .y = 150, .width = 10, .height = 100, .vertical = true});
         },
         {45, 100, 10, 100},
         nullptr},
        {"WIN",
         [](auto& w) {
             // No size is given, yet the expected box is the full 512 by 320 content: the item
             // covers everything behind it, not just its panel.
             w.window({.name = "WIN", .title = "T", .text = "Sure?", .buttons = {"Yes", "No"}});
         },
         {0, 0, 512, 320},
         "QQuickButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(widgets);
        QQuickItem* item = rig.widget(c.name);
        ASSERT_NE(item, nullptr) << rig.view->errors().toStdString();
        EXPECT_TRUE(item->isVisible());
        if (c.box.width() >= 0) expectRect(rig.contentRect(item), c.box);
        if (c.controlClass) {
            EXPECT_TRUE(drawsWith(item, c.controlClass)) << "drawn with " << c.controlClass;
        }
        widgets.destroy(c.name);
        // Looked up with no settle() before it, so the name must be free as soon as destroy()
        // returns, even if the item is deleted later.
        EXPECT_EQ(rig.widget(c.name), nullptr);
    }
    EXPECT_TRUE(rig.view->renderer().errors().isEmpty()) << rig.view->errors().toStdString();
}

TEST(ShellRender, ModalWindowsAlertsAndLocksCoverTheContent) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& w = rig.stage.widgets();
    w.lockWindow({.name = "WIN_LOCK", .label = "Please Wait..."});
    expectRect(rig.contentRect(rig.widget("WIN_LOCK")), {0, 0, 512, 320});
    w.destroy("WIN_LOCK");

    // An alert is given no name of its own. alert() returns the one to use for finding the item
    // and pressing its buttons.
    const std::string first = w.alert({.title = "oVY", .message = "one"});
    const std::string second = w.alert({.title = "oVY", .message = "two"});
    EXPECT_TRUE(rig.widget(first)->isVisible());
    EXPECT_FALSE(rig.widget(second)->isVisible()) << "alerts wait their turn";
    w.pressButton(first, 1);
    // The next alert is shown only after the event loop has run, so the check below would come too
    // early without this.
    ShellRig::settle();
    EXPECT_TRUE(rig.widget(second)->isVisible());
}

TEST(ShellRender, AWidgetFollowsItsUpdates) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& w = rig.stage.widgets();
    auto& slider = w.slider({.name = "SLIDER_SPEED", .x = 256, .y = 200, .min = 0, .max = 20, .value = 5});
    QQuickItem* item = rig.widget("SLIDER_SPEED");
    // Takes the first item found below the widget, which has to be the control that carries the
    // value. An item placed before it in the widget would break the lookup.
    auto* control = item->findChild<QQuickItem*>();
    ASSERT_NE(control, nullptr);
    EXPECT_DOUBLE_EQ(control->property("value").toDouble(), 5);
    slider.setValue(12);
    EXPECT_DOUBLE_EQ(control->property("value").toDouble(), 12);
    slider.setVisible(false);
    EXPECT_FALSE(item->isVisible());
    slider.setPosition(100, 100);
    // No width was given, and the slider is 300 wide by default, so its left edge lies 150 before
    // the centre. The move also arrives while the slider is hidden.
    EXPECT_NEAR(item->x(), 100 - 150, 0.01);
}

TEST(ShellRender, ListContentIsDrawnInsideTheListAndWidgetsInsideTheirHost) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& host = rig.stage.sceneLayer().addGroup("host");
    host.setPosition(20, 10);
    auto& list = rig.stage.widgets().list(
        {.name = "LST_HISTORY", .left = 10, .top = 50, .width = 200, .height = 200, .host = &host});
    list.addRow({.text = "a"});
    auto& cell = list.rowContent(1).addRect(30, 10);
    cell.setAnchor(0, 0);
    QQuickItem* listItem = rig.widget("LST_HISTORY");
    QQuickItem* cellItem = rig.item(cell);
    ASSERT_TRUE(listItem && cellItem);
    EXPECT_TRUE(listItem->isAncestorOf(cellItem)) << "clipped by the list";
    // The offsets add up: host 20 plus list 10 gives 30 across, and host 10 plus list 50 gives 60
    // down. The cell sits in the row's corner because its anchor is (0, 0).
    expectRect(rig.contentRect(cellItem), {30, 60, 30, 10});
    // Scrolling by 5 lifts the content by 5, from 60 to 55, while the list itself stays put.
    list.scrollTo(5);
    expectRect(rig.contentRect(cellItem), {30, 55, 30, 10});
    // A hosted widget moves with its host.
    host.setX(120);
    expectRect(rig.contentRect(listItem), {130, 60, 200, 200});
}

TEST(ShellRender, SceneTransitionsAnimateBothScenes) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& from = rig.stage.sceneLayer().addGroup("from");
    auto& to = rig.stage.sceneLayer().addGroup("to");
    struct Case {
        engine::Effect effect;
        const char* property;
        // The slides start one full content width or height away, 512 or 320, with the sign giving
        // the side. The fade starts at 0, fully transparent.
        double toStart;  // where the new scene starts
    };
    const Case cases[] = {{engine::Effect::SlideLeft, "slideX", 512},
                          {engine::Effect::SlideRight, "slideX", -512},
                          {engine::Effect::SlideUp, "slideY", 320},
                          {engine::Effect::Fade, "fade", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(engine::effectName(c.effect));
        rig.view->renderer().sceneTransition({"scene.a", "scene.b", from.id(), to.id(), c.effect, 200});
        // Read before the event loop runs again, so the new scene must be put at its start at once
        // and not at the first animation step.
        EXPECT_NEAR(rig.item(to)->property(c.property).toDouble(), c.toStart, 1);
        const double end = c.effect == engine::Effect::Fade ? 1 : 0;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::abs(rig.item(to)->property(c.property).toDouble() - end) < 0.001; }, 3000));
        // The old scene leaves on the side opposite to where the new one came from: for SlideLeft
        // the new one goes from 512 to 0 and the old one ends at -512. The wait above watched the
        // new scene alone, so the old one must be finished by the same moment.
        const double fromEnd = c.effect == engine::Effect::Fade ? 0 : -c.toStart;
        EXPECT_NEAR(rig.item(from)->property(c.property).toDouble(), fromEnd, 0.001);
    }
}

}  // namespace

TEST(ShellRender, APolylineIsDrawnAsOneItemAlongItsPointsWithItsGaps) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok()) << rig.view->errors().toStdString();
    auto& line = rig.stage.sceneLayer().addPolyline(200, 100);
    line.setPosition(100, 100);
    line.setFill({1, 0, 0, 1});
    line.setLineWidth(4);
    // A point with NaN coordinates marks a gap and is not drawn itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A rising stroke on the left half, a gap, then a flat one along the top of the right half.
    line.setPoints({{0, 100}, {80, 20}, {nan, nan}, {120, 10}, {200, 10}});
    QQuickItem* item = rig.item(line);
    ASSERT_NE(item, nullptr);
    expectRect(rig.contentRect(item), {100, 100, 200, 100});
    EXPECT_EQ(item->property("runs").toList().size(), 2) << "the NaN point breaks the line in two";

    // Looks for red in a square of 5 by 5 window pixels, so that smoothed edges and rounding don't
    // decide the result. One red pixel is enough.
    auto red = [&](double cx, double cy) {
        const QImage shot = rig.view->grab();
        const QPoint p = rig.windowPoint(cx, cy);
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                // A pixel outside the window becomes an invalid QColor, whose red is 0, so it is
                // never counted.
                const QColor c = shot.valid(p.x() + dx, p.y() + dy) ? shot.pixelColor(p.x() + dx, p.y() + dy) : QColor();
                if (c.red() > 150 && c.green() < 100) ++n;
            }
        return n > 0;
    };
    // Points are relative to the item's corner at (100, 100). This one is (40, 60) there, on the
    // stroke from (0, 100) to (80, 20), where y is 100 - x.
    EXPECT_TRUE(QTest::qWaitFor([&] { return red(140, 160); }, 2000)) << "on the rising stroke";
    EXPECT_TRUE(red(260, 110)) << "on the flat stroke";
    // The exact middle between (80, 20) and (120, 10), the ends on both sides of the gap. A line
    // joining them would pass through here.
    EXPECT_FALSE(red(200, 115)) << "nothing drawn in the gap";
    EXPECT_FALSE(red(260, 180)) << "a line, not an area";

    // The point tested is the one that was empty just before, 70 units below the flat stroke, so a
    // filled area alone can turn it red.
    line.setArea(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return red(260, 180); }, 2000)) << "an area fills under its line";
}
