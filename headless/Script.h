#pragma once
// The script commands that drive the app without a display (the headless runner, and the Qt app's
// --script option): one command per line, "#" starts a comment.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Render.h"

class App;

class ScriptRunner {
public:
    struct Driver {
        std::function<void(std::int64_t ms)> wait;  // lets time pass: virtual or real
        std::function<bool(int index)> pick;        // picks a console from the device list (1-based)
        std::function<std::vector<std::string>()> deviceList;
        std::function<void(const std::string& json)> pickRoute;  // a route picked on the native map
        std::function<std::string()> mapsSeen;                   // what the map stand-in was asked
        std::function<bool(const std::string& file)> screenshot;  // saves what the window shows
        // A fault at the console simulator ("console ..."); an error text, or absent when done.
        std::function<std::optional<std::string>(std::string_view line)> console;
        // A training app's request to the bridge ("bridge ..."); an error text, or absent when done.
        std::function<std::optional<std::string>(std::string_view line, std::ostream& out)> bridge;
        // Waits for the window's next frame; false without a window or when none came. For the
        // benchmarks' "timed" command.
        std::function<bool()> nextFrame;
        // Lets the window finish what it leaves for later (objects it deletes once the running
        // handler returns, the QML engine's garbage), so "memory" reads what is really held.
        std::function<void()> settle;
    };

    ScriptRunner(App& app, engine::MemoryRenderer* renderer, Driver driver, std::ostream& out)
        : app_(app), renderer_(renderer), driver_(std::move(driver)), out_(out) {}

    // Runs every line; false when a command failed (the script still went on).
    bool run(std::istream& in);
    // One line; false and an error line on output when it failed.
    bool runLine(std::string_view line, int lineNumber = 0);

private:
    bool tap(std::string_view name);
    bool press(std::string_view name, std::string_view button);
    bool pickRoute(const std::string& which, std::string& error);
    bool fail(int lineNumber, const std::string& why);

    App& app_;
    engine::MemoryRenderer* renderer_;
    Driver driver_;
    std::ostream& out_;
};
