/*
 * Runs scripts line by line against one table of commands. The constructor copies the built-in
 * rows into commands_ and binds each row's member function to this runner; addCommand may then
 * replace or append rows. runLine finds the row by the first word, splits the line again by that
 * row's word count and calls its handler. Errors go through fail, which prints a line and gives
 * false, so run can carry on and still return a failed result.
 */
#include "Script.h"

#include <istream>
#include <ostream>

#include "ScriptWords.h"

namespace {

constexpr int kUsageColumn = 34;  // where the help text starts, so the list reads as a table

}  // namespace

std::span<const ScriptRunner::Info> ScriptRunner::builtins() {
    using R = ScriptRunner;
    // The number in a row counts the command's own name: "touch" takes three arguments and has 4.
    // The last word takes the rest of the line, so "type" with 3 keeps spaces in its text and
    // "timed" with 2 keeps a whole nested command together.
    static const Info table[] = {
        {"wait", "MS", "lets MS milliseconds pass (virtual or real time)", 2, &R::wait},
        {"log", "", "the debug log since the last call", 1, &R::log},
        {"dump", "", "the visible tree as text", 1, &R::dump},
        {"dashboard", "", "the LED readouts on one line", 1, &R::dashboard},
        {"scene", "", "the navigation key of the screen shown", 1, &R::scene},
        {"tap", "NAME", "taps a node or widget by name, or a tab or segment by its label's string key", 2,
         &R::tap},
        {"touch", "X Y began|moved|ended|cancelled", "a touch at content coordinates", 4, &R::touch},
        {"slide", "NAME VALUE", "moves a slider to VALUE", 3, &R::slide},
        {"choose", "NAME N", "entry N of an icon bar, or row N of a list", 3, &R::choose},
        {"drag", "NAME VALUE", "moves a drag-to-change control to VALUE and lets go", 3, &R::drag},
        {"pickday", "NAME YYYY-MM-DD", "picks a day in a month-calendar picker", 3, &R::pickday},
        {"type", "NAME TEXT", "types TEXT into a text field and submits it", 3, &R::type},
        {"press", "NAME|alert BUTTON", "presses a window's or the shown alert's button (caption or number)",
         3, &R::press},
        {"key", "down|up NAME", "a hardware key event", 3, &R::key},
        {"event", "start|exit|suspend|resume|backPrevScene", "an application event", 2, &R::event},
        {"devices", "", "the consoles in the device list", 1, &R::devices},
        {"pick", "N", "picks console N of the device list", 2, &R::pick},
        {"route", "N|FILE", "picks demo route N, or a route file (directions JSON or GPX), on the route map",
         2, &R::route},
        {"maps", "", "what the map stand-in was asked", 1, &R::maps},
        {"console", "FAULT",
         "a fault at the demo console (key-out, key-in, pause, resume, drop, silent N, ...)", 2, &R::console},
        {"strap", "demo|none|bpm N|silent MS|short|flags|no-contact|flood N|drop",
         "chooses the demo heart-rate strap (or none), sets its rate, makes it fail", 2, &R::strap},
        {"bridge", "write UUID HEX|read UUID|notes [UUID]|connect|disconnect",
         "a training app's request to the bridge, in-process (virtual time)", 2, &R::bridge},
        {"login", "USER PASSWORD", "the cloud login; its outcome is printed during a later wait", 3,
         &R::login},
        {"history", "", "the current user's stored workouts and whether each was uploaded", 1, &R::history},
        {"platformKey", "ATHLETE KEY", "sets up the key platform with an athlete id and an API key", 3,
         &R::platformKey},
        {"signIn", "",
         "signs in to the OAuth platform in the browser; its outcome is printed during a later wait", 1,
         &R::signIn},
        {"upload", "ID key|oauth",
         "uploads stored workout ID to a training platform; its outcome is printed during a later wait", 3,
         &R::upload},
        {"screenshot", "FILE", "saves what the window shows", 2, &R::screenshot},
        {"timed", "COMMAND", "runs COMMAND, then prints the time until the window's next frame", 2,
         &R::timed},
        {"memory", "", "the process's resident memory and heap in use", 1, &R::memory},
        {"help", "", "this list", 1, &R::help},
    };
    return table;
}

ScriptRunner::ScriptRunner(App& app, engine::MemoryRenderer* renderer, Driver driver, std::ostream& out)
    : app_(app), renderer_(renderer), driver_(std::move(driver)), out_(out) {
    for (const auto& b : builtins()) {
        auto run = b.run;
        // The handler captures this, so the runner must stay at its address for as long as its
        // commands are used.
        commands_.push_back({std::string(b.name), std::string(b.usage), std::string(b.help), b.words,
                             [this, run](const Words& w, int n) { return (this->*run)(w, n); }});
    }
}

// A replaced command keeps its place in the list, and names stay unique, which runLine relies on
// because it stops at the first match.
void ScriptRunner::addCommand(Command command) {
    for (auto& c : commands_) {
        if (c.name == command.name) {
            c = std::move(command);
            return;
        }
    }
    commands_.push_back(std::move(command));
}

void ScriptRunner::printLine(std::ostream& out, std::string_view name, std::string_view usage,
                             std::string_view help) {
    std::string head = "  " + std::string(name);
    if (!usage.empty()) head += " " + std::string(usage);
    out << head;
    // For "wait" the head "  wait MS" is 9 characters long, so 25 blanks follow. A head of 34 or
    // more gets no padding, just the two blanks before the help.
    for (int pad = kUsageColumn - static_cast<int>(head.size()); pad > 0; --pad) out << ' ';
    out << "  " << help << "\n";
}

// Needs no runner, so it knows the built-in rows alone; the help command reads commands_ and lists
// added ones too.
void ScriptRunner::printHelp(std::ostream& out) {
    for (const auto& b : builtins()) printLine(out, b.name, b.usage, b.help);
}

bool ScriptRunner::help(const Words&, int) {
    for (const auto& c : commands_) printLine(out_, c.name, c.usage, c.help);
    return true;
}

bool ScriptRunner::run(std::istream& in) {
    bool ok = true;
    std::string line;
    // runLine stands left of && so that it still runs after an earlier line has failed. Blank and
    // comment lines are counted too, which keeps n equal to the line's place in the input.
    for (int n = 1; std::getline(in, line); ++n) ok = runLine(line, n) && ok;
    return ok;
}

bool ScriptRunner::fail(int lineNumber, const std::string& why) {
    out_ << "error: line " << lineNumber << ": " << why << "\n";
    return false;
}

bool ScriptRunner::usage(int n, std::string_view name) {
    // Searched in commands_, not in the built-in table, so a replaced command shows its own usage.
    for (const auto& c : commands_)
        if (c.name == name) return fail(n, "usage: " + c.name + (c.usage.empty() ? "" : " " + c.usage));
    return fail(n, "usage: " + std::string(name));
}

bool ScriptRunner::notHere(int n, const std::string& what) {
    return fail(
        n, "not on this link: " + what + (driver_.missingWhy.empty() ? "" : " (" + driver_.missingWhy + ")"));
}

bool ScriptRunner::runLine(std::string_view line, int n) {
    const auto head = script::words(line, 2);
    // Blank lines and comments count as success. Only a "#" that begins the first word makes a
    // comment; later ones are passed on as text.
    if (head.empty() || head[0][0] == '#') return true;
    const std::string& name = head[0];
    for (const auto& c : commands_) {
        if (c.name != name) continue;
        // The handler runs from inside commands_, so it must not call addCommand: a growing vector
        // would move the function being run. A nested runLine, as in timed, only reads the table.
        return c.run(script::words(line, c.words), n);
    }
    return fail(n, "unknown command '" + name + "'");
}
