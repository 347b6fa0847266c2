// Hardware keys reach the App, and the ones it handled go no further: the back key never quits.

#include "Lifecycle.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

#include "App.h"
#include "QtLoop.h"
#include "ShellView.h"

namespace {

// The key filter is called directly with hand-built events, so its return value can be checked:
// true means the event is swallowed, false that it goes on to the window. Control runs from the
// filter into the App, which leaves a line in the log the test shares with it. The same filter
// object sees one key before start() and the rest after it, so the order of those calls decides
// the answers.
TEST(ShellLifecycle, KeysGoToTheAppAndAreSwallowedOnceItHandlesThem) {
    QtLoop loop;
    engine::SystemClock clock;
    engine::Log log;
    engine::RecordingPlatform platform;
    engine::NullBridge bridge;
    App app(AppEnv{loop, clock, log, platform, bridge, "", {}});
    ShellView view(app.stage, {TRELVO_BINARY_DIR "/assets", "", nullptr, 512, 320});
    ASSERT_TRUE(view.ok());
    Lifecycle lifecycle(app);
    view.window()->installEventFilter(&lifecycle);

    struct Case {
        Qt::Key key;
        const char* line;
    };
    // Escape maps to the same name as Back, so a desktop keyboard can drive the back key; a letter
    // is handled under its own lower-case name.
    const Case cases[] = {{Qt::Key_Back, "down back"},
                          {Qt::Key_Escape, "down back"},
                          {Qt::Key_Menu, "down menu"},
                          {Qt::Key_A, "down a"}};
    QKeyEvent before(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    EXPECT_FALSE(lifecycle.eventFilter(view.window(), &before)) << "before start-up nothing handles keys";
    app.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        EXPECT_TRUE(lifecycle.eventFilter(view.window(), &press));
        EXPECT_TRUE(log.contains(c.line));
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier);
        EXPECT_TRUE(lifecycle.eventFilter(view.window(), &release));
    }
    EXPECT_TRUE(log.contains("up back"));
    EXPECT_TRUE(view.window()->isVisible()) << "the back key did not close the window";
}

}  // namespace
