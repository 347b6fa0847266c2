#pragma once
// After start-up: runs a script against the live window (real time) and saves a screenshot, then
// quits; or saves a screenshot after a second when no script was given.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class App;
class DevicePicker;
class ShellView;
namespace engine {
class MemoryRenderer;
}

struct ScriptJob {
    QString script, screenshot;
    std::function<void(const std::string& json)> pickRoute;  // the script's `route`, as the route map
    std::function<std::optional<std::string>(std::string_view line)> strap;  // the script's `strap`
};

// For the start-up benchmark: with TRELVO_QUIT_AFTER_FIRST_FRAME set, the app quits as soon as
// its first frame is on screen.
void quitAfterFirstFrameWhenAsked(ShellView& view);

// Schedules the job on the event loop; the application quits with the script's result. The mirror
// (what the script's dump prints) is there only when a script runs.
void scheduleJob(App& app, ShellView& view, DevicePicker& picker, engine::MemoryRenderer* mirror,
                 ScriptJob job);
