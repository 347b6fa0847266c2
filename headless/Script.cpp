/*
 * Runs a test script against the live app, one command a line. runLine() splits off the command
 * word, splits the line again with the word limit that command needs, and then acts through the
 * stage and its widgets, the app's own calls, or the hooks in driver_. Most hooks are tested
 * before use, and a command whose hook is empty fails with a message. Errors go through fail()
 * into the same stream as the results, and run() carries on after them, so one bad line does not
 * hide later ones. Time passes for the app where a command such as wait asks the driver for it.
 */
#include "Script.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>

#include "App.h"
#include "engine/Widgets.h"
#include "scene/mapsRoute.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Splits at blanks into at most max words, the last of which keeps its inner spaces. With max 3,
// "type nick Ann Lee" gives "type", "nick" and "Ann Lee", so typed text and file names need no
// quotes.
std::vector<std::string> words(std::string_view line, std::size_t max) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size() && out.size() < max) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Only trailing blanks were left; going on would add an empty word and upset the callers'
        // word counts.
        if (i >= line.size()) break;
        if (out.size() + 1 == max) {  // the last word takes the rest of the line
            std::string rest(line.substr(i));
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.pop_back();
            out.push_back(rest);
            break;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        out.emplace_back(line.substr(start, i - start));
    }
    return out;
}

// True only if the whole text is a number that fits T: an empty text, "12x", a leading blank or a
// plus sign all fail. Use out only on success, as "12x" still stores 12 in it before returning
// false.
template <class T>
bool number(const std::string& text, T& out) {
    const auto* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// Walks the tree depth first in child order. A hidden group ends the walk there, so visible
// readouts inside it are left out too.
void collectLed(const engine::Node& node, std::vector<std::pair<std::string, std::string>>& out) {
    if (!node.visible()) return;
    if (node.kind() == engine::NodeKind::LedText) out.emplace_back(node.name(), node.state().text);
    // The cast below is valid only because every other kind of node has returned here.
    if (node.kind() != engine::NodeKind::Group) return;
    const auto& group = static_cast<const engine::Group&>(node);
    for (std::size_t i = 0; i < group.size(); ++i) collectLed(group.child(i), out);
}

// An LED text without the spaces the LED form puts before each "1" (they only align the narrow glyph).
std::string plainText(std::string_view led) {
    std::string out;
    for (std::size_t i = 0; i < led.size(); ++i) {
        // Drops a blank only when a "1" follows: " 1 12" becomes "112", while "5 2" stays as it
        // is. A real space before a "1" is lost as well.
        if (led[i] == ' ' && i + 1 < led.size() && led[i + 1] == '1') continue;
        out += led[i];
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ledReadouts(const engine::Group& root) {
    std::vector<std::pair<std::string, std::string>> out;
    collectLed(root, out);
    return out;
}

// Resident memory and heap in use (kB), where the system says.
std::optional<std::pair<long, long>> processMemory() {
#if defined(__linux__) && defined(__GLIBC__)
    std::ifstream status("/proc/self/status");
    std::string key;
    // Still negative after the loop if the VmRSS line was not found, which then gives no figures
    // at all.
    long rss = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> rss;
            break;
        }
        // Skips the rest of the line so that the next word read is again a key and not a value.
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (rss < 0) return std::nullopt;
    const struct mallinfo2 heap = mallinfo2();
    // The resident size is already in kB, while mallinfo2 counts bytes, hence the division.
    return std::pair<long, long>{rss, static_cast<long>(heap.uordblks / 1024)};
#else
    return std::nullopt;
#endif
}

// Names must match exactly, in lower case; for an unknown one phase is left untouched and the
// result is false.
bool phaseOf(std::string_view name, engine::Phase& phase) {
    static const std::pair<std::string_view, engine::Phase> phases[] = {{"began", engine::Phase::Began},
                                                                        {"moved", engine::Phase::Moved},
                                                                        {"ended", engine::Phase::Ended},
                                                                        {"cancelled", engine::Phase::Cancelled}};
    for (const auto& [n, p] : phases) {
        if (n == name) {
            phase = p;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ScriptRunner::run(std::istream& in) {
    bool ok = true;
    std::string line;
    // The call stands left of the && so that it runs even when ok is already false. The other way
    // round, the first error would skip the rest of the script.
    for (int n = 1; std::getline(in, line); ++n) ok = runLine(line, n) && ok;
    return ok;
}

// Returns false every time, so callers can both report and leave in one statement, as in "return
// done || fail(n, why)".
bool ScriptRunner::fail(int lineNumber, const std::string& why) {
    out_ << "error: line " << lineNumber << ": " << why << "\n";
    return false;
}

bool ScriptRunner::runLine(std::string_view line, int n) {
    const auto head = words(line, 2);
    // Blank lines and comments count as success but still have their number, so error messages
    // match the script file.
    if (head.empty() || head[0][0] == '#') return true;
    const std::string& cmd = head[0];
    auto& widgets = app_.stage.widgets();

    if (cmd == "wait") {
        const auto w = words(line, 2);
        std::int64_t ms = 0;
        if (w.size() != 2 || !number(w[1], ms) || ms < 0) return fail(n, "usage: wait MS");
        driver_.wait(ms);
        return true;
    }
    if (cmd == "console") {
        if (!driver_.console) return fail(n, "no console simulator to act on here");
        // The hook gets the rest of the line unsplit, or an empty text if there is none, and
        // answers with an error text or nothing.
        if (auto error = driver_.console(head.size() == 2 ? head[1] : "")) return fail(n, "console: " + *error);
        return true;
    }
    if (cmd == "bridge") {
        if (!driver_.bridge) return fail(n, "no training-app bridge here (virtual time only)");
        if (auto error = driver_.bridge(head.size() == 2 ? head[1] : "", out_)) return fail(n, "bridge: " + *error);
        return true;
    }
    if (cmd == "log") {
        for (const auto& l : app_.log().takeNew()) out_ << l << "\n";
        return true;
    }
    if (cmd == "timed") {
        // For the benchmarks: a command, then the time until the window's next frame.
        const auto w = words(line, 2);
        if (w.size() != 2) return fail(n, "usage: timed COMMAND");
        if (!driver_.nextFrame) return fail(n, "no window to time");
        // Started before the inner command is parsed, so the figure covers its whole run and the
        // wait for the frame.
        const auto t0 = std::chrono::steady_clock::now();
        // The inner line has already reported its own error under the same number, so only the
        // result is passed on.
        if (!runLine(w[1], n)) return false;
        if (!driver_.nextFrame()) return fail(n, "no frame came");
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        // Milliseconds with one decimal, cut off and not rounded: 12,380 us gives 12380 / 1000 =
        // 12 and 12380 / 100 % 10 = 3, printed as 12.3 ms.
        out_ << "timed: " << us.count() / 1000 << "." << us.count() / 100 % 10 << " ms\n";
        return true;
    }
    if (cmd == "memory") {
        // For the benchmarks: the process's resident memory and the heap in use, in kB. The log
        // lines kept for this script to read back go first: the app keeps none without a script.
        app_.log().clear();
        // Runs after the log is cleared and before the figures are read, so that both are in
        // effect when memory is measured.
        if (driver_.settle) driver_.settle();
        const auto m = processMemory();
        if (!m) return fail(n, "memory figures are not known on this system");
        out_ << "memory: rss " << m->first << " kB heap " << m->second << " kB\n";
        return true;
    }
    if (cmd == "dump") {
        if (!renderer_) return fail(n, "no renderer to dump");
        out_ << renderer_->dump();
        return true;
    }
    if (cmd == "tap") {
        const auto w = words(line, 2);
        if (w.size() != 2) return fail(n, "usage: tap NAME");
        return tap(w[1]) || fail(n, "nothing named '" + w[1] + "' to tap");
    }
    if (cmd == "touch") {
        const auto w = words(line, 4);
        double x = 0, y = 0;
        engine::Phase phase{};
        // The word count is tested first; the || stops there on a short line, before w[1] to w[3]
        // are read.
        if (w.size() != 4 || !number(w[1], x) || !number(w[2], y) || !phaseOf(w[3], phase))
            return fail(n, "usage: touch X Y began|moved|ended|cancelled");
        app_.stage.touch(x, y, phase);
        return true;
    }
    if (cmd == "slide") {
        const auto w = words(line, 3);
        double v = 0;
        if (w.size() != 3 || !number(w[2], v)) return fail(n, "usage: slide NAME VALUE");
        return widgets.slide(w[1], v) || fail(n, "no slider '" + w[1] + "' to slide");
    }
    if (cmd == "type") {
        const auto w = words(line, 3);
        if (w.size() < 2) return fail(n, "usage: type NAME TEXT");
        // Without a text the field is submitted empty, which lets a script clear it.
        const std::string text = w.size() == 3 ? w[2] : "";
        // Focus, typing and submitting go in this order, and the first step that fails ends the
        // chain.
        return (widgets.focus(w[1]) && widgets.type(w[1], text) && widgets.submit(w[1])) ||
               fail(n, "no text field '" + w[1] + "'");
    }
    if (cmd == "press") {
        const auto w = words(line, 3);
        if (w.size() != 3) return fail(n, "usage: press NAME|alert BUTTON");
        return press(w[1], w[2]) || fail(n, "no window or alert '" + w[1] + "' with button '" + w[2] + "'");
    }
    if (cmd == "choose") {
        // An icon bar's entry or a list's row, counted from 1.
        const auto w = words(line, 3);
        int index = 0;
        if (w.size() != 3 || !number(w[2], index)) return fail(n, "usage: choose NAME N");
        // An icon bar is tried before a list. Both take the number as the script wrote it, counted
        // from 1.
        return widgets.choose(w[1], index) || widgets.chooseRow(w[1], index) ||
               fail(n, "no entry " + w[2] + " of '" + w[1] + "' to choose");
    }
    if (cmd == "drag") {
        // A drag-to-change control moved to VALUE and let go, as a finger would.
        const auto w = words(line, 3);
        double value = 0;
        if (w.size() != 3 || !number(w[2], value)) return fail(n, "usage: drag NAME VALUE");
        auto* d = widgets.get<engine::DragValue>(w[1]);
        // Turns the wanted value into the finger travel that produces it: from 5 to 8 at
        // sensitivity 0.5 is (8 - 5) / 0.5 = 6. The test for a positive sensitivity also keeps the
        // division from being by zero.
        return (d && d->sensitivity() > 0 && widgets.drag(w[1], (value - d->value()) / d->sensitivity()) &&
                widgets.release(w[1])) ||
               fail(n, "no drag control '" + w[1] + "'");
    }
    if (cmd == "pickday") {
        const auto w = words(line, 3);
        int y = 0, m = 0, d = 0;
        const auto parts = w.size() == 3 ? w[2] : "";
        // The length is checked first, so the substr calls stay within the text. Two-digit fields
        // such as "02" are read as plain decimal numbers.
        const bool ok = parts.size() == 10 && parts[4] == '-' && parts[7] == '-' && number(parts.substr(0, 4), y) &&
                        number(parts.substr(5, 2), m) && number(parts.substr(8, 2), d);
        if (!ok) return fail(n, "usage: pickday NAME YYYY-MM-DD");
        auto* p = widgets.get<engine::DatePicker>(w[1]);
        // The picker is paged first because pickDay() takes only a day number. The distance is in
        // months: from a page at 2024-11 to 2025-02 it is 1 * 12 + 2 - 11 = 3, and it is negative
        // for earlier months.
        return (p && widgets.page(w[1], (y - p->pageYear()) * 12 + m - p->pageMonth()) && widgets.pickDay(w[1], d)) ||
               fail(n, "no date picker '" + w[1] + "' showing " + parts);
    }
    if (cmd == "pick") {
        const auto w = words(line, 2);
        int index = 0;
        if (w.size() != 2 || !number(w[1], index)) return fail(n, "usage: pick N");
        // A missing hook and a number the hook turns down give the same message.
        return (driver_.pick && driver_.pick(index)) || fail(n, "no console " + w[1] + " in the device list");
    }
    if (cmd == "devices") {
        if (!driver_.deviceList) return fail(n, "no device list here");
        int i = 1;
        for (const auto& d : driver_.deviceList()) out_ << "  " << i++ << " " << d << "\n";
        return true;
    }
    if (cmd == "maps") {
        if (!driver_.mapsSeen) return fail(n, "no map stand-in here");
        out_ << driver_.mapsSeen() << "\n";
        return true;
    }
    if (cmd == "route") {
        const auto w = words(line, 2);
        if (w.size() != 2) return fail(n, "usage: route N|FILE");
        std::string error;
        // The left side of the || finishes first, so error is filled in by the time fail() reads
        // it.
        return pickRoute(w[1], error) || fail(n, error);
    }
    if (cmd == "key") {
        const auto w = words(line, 3);
        if (w.size() != 3) return fail(n, "usage: key down|up NAME");
        app_.keyEvent(w[1], w[2]);
        return true;
    }
    if (cmd == "event") {
        const auto w = words(line, 2);
        if (w.size() != 2) return fail(n, "usage: event start|exit|suspend|resume|backPrevScene");
        app_.applicationEvent(w[1]);
        return true;
    }
    if (cmd == "dashboard") {
        // The LED readouts of the screen, on one line: what a user glances at.
        std::string readouts;
        for (const auto& [name, text] : ledReadouts(app_.stage.root())) readouts += name + "=" + plainText(text) + "  ";
        out_ << (readouts.empty() ? "(no readouts on this screen)" : readouts) << "\n";
        return true;
    }
    if (cmd == "login") {
        const auto w = words(line, 3);
        if (w.size() != 3) return fail(n, "usage: login USER PASSWORD");
        // The outcome is printed when the exchange completes, during a later wait.
        app_.cloud.login(w[1], w[2], [this](const LoginOutcome& o) {
            // The callback keeps a pointer to this runner, so the runner must outlive the
            // exchange.
            switch (o.result) {
                case LoginResult::Success:
                    out_ << "login: linked to account " << o.accountId << " as "
                         << (o.profile ? o.profile->nickname : std::string()) << "\n";
                    break;
                case LoginResult::Rejected:
                    out_ << "login: rejected\n";
                    break;
                case LoginResult::EmptyProfile:
                    out_ << "login: empty profile\n";
                    break;
                case LoginResult::TransportFailure:
                    out_ << "login: no reply from the service\n";
                    break;
            }
        });
        // The line succeeds whatever the outcome: a rejected login shows up in the output but does
        // not fail the script.
        return true;
    }
    if (cmd == "history") {
        // The current user's stored workouts, newest first, without their dates, one a line.
        const auto user = app_.db.getCurrentUser();
        // Falls back to the user in the app's state when the database has no current one. The two
        // bounds span all four-digit years, so no date is meant to be filtered out.
        const auto rows = app_.db.searchHistory(user ? user->id : app_.state.user.id, "0000-01-01 00:00:00",
                                                "9999-12-31 23:59:59");
        if (rows.empty()) out_ << "(no workouts stored)\n";
        for (const auto& r : rows)
            out_ << r.programeName << " time=" << r.time << " distance=" << r.distance << " calories=" << r.calories
                 << " speed=" << r.speed << " heart=" << r.heart
                 << " detail lines=" << std::count(r.detail.begin(), r.detail.end(), '\n')
                 << (r.isUploaded ? " uploaded" : " not uploaded") << "\n";
        return true;
    }
    if (cmd == "screenshot") {
        const auto w = words(line, 2);
        if (w.size() != 2) return fail(n, "usage: screenshot FILE");
        if (!driver_.screenshot) return fail(n, "no window to take a screenshot of");
        return driver_.screenshot(w[1]) || fail(n, "cannot save the screenshot " + w[1]);
    }
    if (cmd == "scene") {
        out_ << app_.composer.currentKey() << "\n";
        return true;
    }
    return fail(n, "unknown command '" + cmd + "'");
}

// Looks for the name among the widgets first, then the scene's nodes, and last the entries of the
// icon bars, so a widget hides a node of the same name.
bool ScriptRunner::tap(std::string_view name) {
    auto& widgets = app_.stage.widgets();
    if (auto* w = widgets.find(name)) {
        // A checkbox has a single toggle step; other widgets need both press and release, and the
        // release is skipped if the press fails.
        if (w->kind() == engine::WidgetKind::Checkbox) return widgets.toggle(name);
        return widgets.press(name) && widgets.release(name);
    }
    const auto* node = app_.stage.find(name);
    if (!node) {
        // A tab or segment by the string key of its label.
        for (const auto& barName : widgets.names()) {
            const auto* bar = widgets.get<engine::IconBar>(barName);
            if (!bar) continue;
            const auto& entries = bar->entries();
            // The first entry with this key wins, over all bars in the order names() gives them;
            // choose() counts from 1, hence the + 1.
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].key == name) return widgets.choose(barName, static_cast<int>(i) + 1);
        }
        return false;
    }
    // Where the user sees it; a node wholly covered is tapped where it lies.
    const auto p = engine::visiblePoint(app_.stage.root(), *node).value_or(engine::toContent(*node));
    app_.stage.fingerTap(p.x, p.y);
    return true;
}

// The word alert stands for whichever alert is showing, so a script need not know its name; with
// none showing the press fails.
bool ScriptRunner::press(std::string_view name, std::string_view button) {
    auto& widgets = app_.stage.widgets();
    std::string target(name);
    if (name == "alert") {
        const auto shown = widgets.shownAlert();
        if (!shown) return false;
        target = *shown;
    }
    int index = 0;
    // A number is taken as the button's position, so a caption made only of digits cannot be
    // matched by its text. The range is not checked here but left to pressButton().
    if (number(std::string(button), index)) return widgets.pressButton(target, index);
    // Stays empty if the target is neither an alert nor a window, and the search below then ends
    // in false.
    std::vector<std::string> captions;
    if (auto* a = widgets.get<engine::Alert>(target)) captions = a->buttons();
    if (auto* win = widgets.get<engine::Window>(target)) captions = win->buttons();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (captions[i] == button) return widgets.pressButton(target, static_cast<int>(i) + 1);
    }
    return false;
}

// A demo route by its number, or a route file: directions JSON, or a GPX track made into the same shape.
bool ScriptRunner::pickRoute(const std::string& which, std::string& error) {
    if (!driver_.pickRoute) {
        error = "no route map here";
        return false;
    }
    const auto& demos = route::demoRoutes();
    std::size_t index = 0;
    // A plain number means a demo route, so a file named "3" has to be given as "./3". Text such
    // as "-1" does not parse as unsigned and is taken as a file name.
    if (number(which, index)) {
        if (index < 1 || index > demos.size()) {
            error = "no route " + which + " in the route map";
            return false;
        }
        driver_.pickRoute(route::routeJson(demos[index - 1].points));
        return true;
    }
    std::ifstream in(which, std::ios::binary);
    if (!in) {
        error = "cannot read route file " + which;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    // Finds the first byte that is neither white space nor part of a UTF-8 byte order mark. If it
    // is "<" the file is taken as GPX, whatever its extension.
    const auto first = content.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    // An empty or all-blank file has no such byte; the npos test keeps content from being indexed
    // there.
    if (first != std::string::npos && content[first] == '<') {
        std::string why;
        const auto points = route::parseGpx(content, &why);
        if (!points) {
            error = "GPX file " + which + " cannot be read: " + why;
            return false;
        }
        driver_.pickRoute(route::routeJson(*points));
        return true;
    }
    // Other content is handed over unparsed, so success here means only that the file was read and
    // passed on.
    driver_.pickRoute(content);
    return true;
}
