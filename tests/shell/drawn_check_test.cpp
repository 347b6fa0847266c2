// The drawn check's eye for pictures: a card drawn over another's icon is seen, what merely lies
// near it or is part of it is not.

#include <gtest/gtest.h>

#include "DrawnCheck.h"
#include "ShellRig.h"

namespace {

struct Cover {
    const char* what;
    const char* picture;  // drawn after the card "under"
    double x, y, scale;
    bool seen;
};

// "under" is a menu card of 160 drawn at 0.5 about (200, 160): its card spans 164..236, its
// middle three fifths about 178..222.
const Cover kCovers[] = {
    {"a card over its icon", "menu/game.png", 240, 180, 0.7, true},
    {"a card over its icon from above", "menu/game.png", 200, 100, 0.6, true},
    {"a card over its transparent margin and a corner", "menu/game.png", 262, 222, 0.5, false},
    {"a card beside it", "menu/game.png", 300, 160, 0.7, false},
    {"a small picture drawn on it", "images/go.png", 200, 160, 0.2, false},
    {"a card of the same name (a chart's next point)", "menu/program.png", 215, 165, 0.5, false},
};

TEST(ShellDrawnCheck, SeesACardDrawnOverAnIcon) {
    for (const Cover& c : kCovers) {
        SCOPED_TRACE(c.what);
        ShellRig rig;
        ASSERT_TRUE(rig.view->ok());
        auto& root = rig.stage.root();
        auto& under = root.addImage("menu/program.png");
        under.setName("under");
        under.setScale(0.5, 0.5);
        under.setPosition(200, 160);
        auto& over = root.addImage(c.picture);
        over.setName(std::string(c.picture) == "menu/program.png" ? "under" : "over");
        over.setScale(c.scale, c.scale);
        over.setPosition(c.x, c.y);
        ShellRig::settle();
        const QStringList faults = DrawnCheck{}.faults(rig.view->content());
        const bool seen = std::any_of(faults.begin(), faults.end(), [](const QString& f) {
            return f.startsWith(QLatin1String("the middle of 'under'"));
        });
        EXPECT_EQ(seen, c.seen) << faults.join('\n').toStdString();
    }
}

}  // namespace
