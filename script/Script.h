#pragma once
// The script commands that drive the app without a display (the headless runner, and the Qt app's
// --script option): one command per line, "#" starts a comment. Every command is a row of one
// table (name, usage, help, handler), so --help, the README and the dispatcher cannot disagree.

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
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
        std::function<void(const std::string& json)> pickRoute;   // a route picked on the native map
        std::function<std::string()> mapsSeen;                    // what the map stand-in was asked
        std::function<bool(const std::string& file)> screenshot;  // saves what the window shows
        // A fault at the console simulator ("console ..."); an error text, or absent when done.
        std::function<std::optional<std::string>(std::string_view line)> console;
        // The demo heart-rate strap's doing ("strap bpm 120", "strap silent 8000"...); an error text,
        // or absent when done.
        std::function<std::optional<std::string>(std::string_view line)> strap;
        // A training app's request to the bridge ("bridge ..."); an error text, or absent when done.
        std::function<std::optional<std::string>(std::string_view line, std::ostream& out)> bridge;
        // Waits for the window's next frame; false without a window or when none came. For the
        // benchmarks' "timed" command.
        std::function<bool()> nextFrame;
        // Lets the window finish what it leaves for later (objects it deletes once the running
        // handler returns, the QML engine's garbage), so "memory" reads what is really held.
        std::function<void()> settle;
        // Why a driver hook is absent on this link, for the error line ("not on this link: ...").
        std::string missingWhy;
    };

    // The words of a command's line: the name, then its arguments; the last takes the rest of the
    // line when the command asks for fewer words than the line has.
    using Words = std::vector<std::string>;
    using Handler = std::function<bool(const Words& words, int lineNumber)>;

    struct Command {
        std::string name;
        std::string usage;  // the arguments after the name; empty for none
        std::string help;
        std::size_t words = 1;  // the name and up to words - 1 arguments
        Handler run;
    };

    ScriptRunner(App& app, engine::MemoryRenderer* renderer, Driver driver, std::ostream& out);

    // Runs every line; false when a command failed (the script still went on).
    bool run(std::istream& in);
    // One line; false and an error line on output when it failed.
    bool runLine(std::string_view line, int lineNumber = 0);
    // A front end's or a test's own command, in the same table (a later one of the same name wins).
    void addCommand(Command command);
    const std::vector<Command>& commands() const { return commands_; }

    // One indented line per built-in command: its name, its usage, its help.
    static void printHelp(std::ostream& out);
    // An error line for lineNumber; always false, so a handler can return it.
    bool fail(int lineNumber, const std::string& why);

  private:
    struct Info {
        std::string_view name, usage, help;
        std::size_t words;
        bool (ScriptRunner::*run)(const Words&, int);
    };
    static std::span<const Info> builtins();
    static void printLine(std::ostream& out, std::string_view name, std::string_view usage,
                          std::string_view help);

    // The built-in commands, one handler each (in ScriptCommands.cpp).
    bool wait(const Words& w, int n);
    bool console(const Words& w, int n);
    bool bridge(const Words& w, int n);
    bool strap(const Words& w, int n);
    bool log(const Words& w, int n);
    bool timed(const Words& w, int n);
    bool memory(const Words& w, int n);
    bool dump(const Words& w, int n);
    bool tap(const Words& w, int n);
    bool touch(const Words& w, int n);
    bool slide(const Words& w, int n);
    bool type(const Words& w, int n);
    bool press(const Words& w, int n);
    bool choose(const Words& w, int n);
    bool drag(const Words& w, int n);
    bool pickday(const Words& w, int n);
    bool pick(const Words& w, int n);
    bool devices(const Words& w, int n);
    bool maps(const Words& w, int n);
    bool route(const Words& w, int n);
    bool key(const Words& w, int n);
    bool event(const Words& w, int n);
    bool dashboard(const Words& w, int n);
    bool login(const Words& w, int n);
    bool history(const Words& w, int n);
    bool platformKey(const Words& w, int n);
    bool signIn(const Words& w, int n);
    bool upload(const Words& w, int n);
    bool screenshot(const Words& w, int n);
    bool scene(const Words& w, int n);
    bool help(const Words& w, int n);

    bool tapNamed(std::string_view name);
    bool pressButton(std::string_view name, std::string_view button);
    bool pickRoute(const std::string& which, std::string& error);
    bool notHere(int n, const std::string& what);
    bool usage(int n, std::string_view name);

    App& app_;
    engine::MemoryRenderer* renderer_;
    Driver driver_;
    std::ostream& out_;
    std::vector<Command> commands_;
};
