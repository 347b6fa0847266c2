// The built-in script commands, one handler each; their names, usages and help are the table in
// Script.cpp.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>

#include "App.h"
#include "Script.h"
#include "ScriptWords.h"
#include "engine/Widgets.h"
#include "route/Route.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#endif

using script::number;

namespace {

// Walks the tree depth first and appends the name and text of each LED node in child order. A
// hidden group ends the descent, so its children are left out even when they are visible
// themselves. The kind check must come before the cast, which is valid for groups alone.
void collectLed(const engine::Node& node, std::vector<std::pair<std::string, std::string>>& out) {
    if (!node.visible()) return;
    if (node.kind() == engine::NodeKind::LedText) out.emplace_back(node.name(), node.state().text);
    if (node.kind() != engine::NodeKind::Group) return;
    const auto& group = static_cast<const engine::Group&>(node);
    for (std::size_t i = 0; i < group.size(); ++i) collectLed(group.child(i), out);
}

// An LED text without the spaces the LED form puts before each "1" (they only align the narrow glyph).
std::string plainText(std::string_view led) {
    std::string out;
    for (std::size_t i = 0; i < led.size(); ++i) {
        // Just the blank directly before a "1" goes: " 12: 10" becomes "12:10", while " 5" keeps
        // its blank. The length test comes before the look at the next character, so a blank at
        // the end is kept.
        if (led[i] == ' ' && i + 1 < led.size() && led[i + 1] == '1') continue;
        out += led[i];
    }
    return out;
}

// Resident memory and heap in use (kB), where the system says.
std::optional<std::pair<long, long>> processMemory() {
#if defined(__linux__) && defined(__GLIBC__)
    std::ifstream status("/proc/self/status");
    std::string key;
    // Stays -1 when the status text has no such entry, which the caller then sees as no figures.
    long rss = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> rss;
            break;
        }
        // Skips the rest of the line, so that the next read starts at a key again and not at a
        // value.
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (rss < 0) return std::nullopt;
    const struct mallinfo2 heap = mallinfo2();
    // The resident figure is already in kB, but the allocator counts bytes, hence the division.
    return std::pair<long, long>{rss, static_cast<long>(heap.uordblks / 1024)};
#else
    return std::nullopt;
#endif
}

// Matches the exact lower-case name; phase is left as it was when nothing matches.
bool phaseOf(std::string_view name, engine::Phase& phase) {
    static const std::pair<std::string_view, engine::Phase> phases[] = {
        {"began", engine::Phase::Began},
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

bool ScriptRunner::wait(const Words& w, int n) {
    std::int64_t ms = 0;
    // The word count is tested first, so w[1] is read only when it exists. Zero is allowed, a
    // negative time is not.
    if (w.size() != 2 || !number(w[1], ms) || ms < 0) return usage(n, "wait");
    // This hook is called without a check, so a driver has to supply it.
    driver_.wait(ms);
    return true;
}

bool ScriptRunner::console(const Words& w, int n) {
    if (!driver_.console) return notHere(n, "no console simulator to act on");
    // A missing argument reaches the hook as an empty line, and the hook decides whether that is
    // an error. A returned text means failure; an absent one means done.
    if (auto error = driver_.console(w.size() == 2 ? w[1] : "")) return fail(n, "console: " + *error);
    return true;
}

bool ScriptRunner::bridge(const Words& w, int n) {
    if (!driver_.bridge) return notHere(n, "no training-app bridge (virtual time only)");
    if (auto error = driver_.bridge(w.size() == 2 ? w[1] : "", out_)) return fail(n, "bridge: " + *error);
    return true;
}

bool ScriptRunner::strap(const Words& w, int n) {
    const std::string line = w.size() == 2 ? w[1] : "";
    // "none" and "demo" change the app's own choice and so work without a strap hook. Every other
    // line is for the hook.
    if (line == "none") return app_.chooseStrap(std::nullopt), true;
    if (line == "demo") {
        app_.chooseStrap(StrapChoice{"demo", app_.strings.str("pickerDemoStrap").value_or("demo strap")});
        return true;
    }
    if (!driver_.strap) return notHere(n, "no demo strap");
    if (auto error = driver_.strap(line)) return fail(n, "strap: " + *error);
    return true;
}

bool ScriptRunner::log(const Words&, int) {
    for (const auto& l : app_.log().takeNew()) out_ << l << "\n";
    return true;
}

bool ScriptRunner::timed(const Words& w, int n) {
    if (w.size() != 2) return usage(n, "timed");
    if (!driver_.nextFrame) return fail(n, "no window to time");
    const auto t0 = std::chrono::steady_clock::now();
    // The nested command gets the same line number, so its error points at the right script line.
    // When it fails it has printed that error already, and no frame is waited for.
    if (!runLine(w[1], n)) return false;
    if (!driver_.nextFrame()) return fail(n, "no frame came");
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    // Cut to a tenth of a millisecond, not rounded: 12345 us gives 12345 / 1000 = 12 and 12345 /
    // 100 % 10 = 3, printed as 12.3.
    out_ << "timed: " << us.count() / 1000 << "." << us.count() / 100 % 10 << " ms\n";
    return true;
}

bool ScriptRunner::memory(const Words&, int n) {
    // The log lines kept for this script to read back go first: the app keeps none without a script.
    app_.log().clear();
    // Must come before the figures are read, or objects waiting to be deleted would be counted as
    // held.
    if (driver_.settle) driver_.settle();
    const auto m = processMemory();
    if (!m) return fail(n, "memory figures are not known on this system");
    out_ << "memory: rss " << m->first << " kB heap " << m->second << " kB\n";
    return true;
}

bool ScriptRunner::dump(const Words&, int n) {
    if (!renderer_) return fail(n, "no renderer to dump");
    out_ << renderer_->dump();
    return true;
}

bool ScriptRunner::tap(const Words& w, int n) {
    if (w.size() != 2) return usage(n, "tap");
    // fail always gives false, so the error line is printed just when the tap did not work, and
    // the whole expression is still the command's result. Other handlers here use the same form.
    return tapNamed(w[1]) || fail(n, "nothing named '" + w[1] + "' to tap");
}

bool ScriptRunner::touch(const Words& w, int n) {
    double x = 0, y = 0;
    engine::Phase phase{};
    // A wrong word count, a coordinate that is no number and an unknown phase all end in the usage
    // line, before the stage sees a touch.
    if (w.size() != 4 || !number(w[1], x) || !number(w[2], y) || !phaseOf(w[3], phase))
        return usage(n, "touch");
    app_.stage.touch(x, y, phase);
    return true;
}

bool ScriptRunner::slide(const Words& w, int n) {
    double v = 0;
    if (w.size() != 3 || !number(w[2], v)) return usage(n, "slide");
    return app_.stage.widgets().slide(w[1], v) || fail(n, "no slider '" + w[1] + "' to slide");
}

bool ScriptRunner::type(const Words& w, int n) {
    if (w.size() < 2) return usage(n, "type");
    auto& widgets = app_.stage.widgets();
    // Without TEXT an empty string is typed and submitted.
    const std::string text = w.size() == 3 ? w[2] : "";
    // The order matters and the chain stops at the first step that refuses, so nothing is
    // submitted unless focus and typing worked.
    return (widgets.focus(w[1]) && widgets.type(w[1], text) && widgets.submit(w[1])) ||
           fail(n, "no text field '" + w[1] + "'");
}

bool ScriptRunner::press(const Words& w, int n) {
    if (w.size() != 3) return usage(n, "press");
    return pressButton(w[1], w[2]) || fail(n, "no window or alert '" + w[1] + "' with button '" + w[2] + "'");
}

bool ScriptRunner::choose(const Words& w, int n) {
    int index = 0;
    if (w.size() != 3 || !number(w[2], index)) return usage(n, "choose");
    auto& widgets = app_.stage.widgets();
    // An icon bar of that name is tried first; the list row is tried only when that gives false.
    return widgets.choose(w[1], index) || widgets.chooseRow(w[1], index) ||
           fail(n, "no entry " + w[2] + " of '" + w[1] + "' to choose");
}

bool ScriptRunner::drag(const Words& w, int n) {
    // Moved to VALUE and let go, as a finger would.
    double value = 0;
    if (w.size() != 3 || !number(w[2], value)) return usage(n, "drag");
    auto& widgets = app_.stage.widgets();
    auto* d = widgets.get<engine::DragValue>(w[1]);
    // The wanted change is turned into a finger distance: from 10 to 20 at a sensitivity of 0.5 it
    // is 10 / 0.5 = 20. The sensitivity is tested first, which also rules out a division by zero,
    // and the control is released only after a drag that worked.
    return (d && d->sensitivity() > 0 && widgets.drag(w[1], (value - d->value()) / d->sensitivity()) &&
            widgets.release(w[1])) ||
           fail(n, "no drag control '" + w[1] + "'");
}

bool ScriptRunner::pickday(const Words& w, int n) {
    int y = 0, m = 0, d = 0;
    const auto parts = w.size() == 3 ? w[2] : "";
    // The length is tested before the dashes are indexed. "2024-03-09" is cut into 2024, 03 and
    // 09; a form such as "2024-3-9" is refused.
    const bool ok = parts.size() == 10 && parts[4] == '-' && parts[7] == '-' &&
                    number(parts.substr(0, 4), y) && number(parts.substr(5, 2), m) &&
                    number(parts.substr(8, 2), d);
    if (!ok) return usage(n, "pickday");
    auto& widgets = app_.stage.widgets();
    auto* p = widgets.get<engine::DatePicker>(w[1]);
    // Pages by the difference in months: from December 2023 to March 2024 it is 1 * 12 + 3 - 12 =
    // 3. This must come before pickDay, which gets only the day number and so depends on the month
    // shown.
    return (p && widgets.page(w[1], (y - p->pageYear()) * 12 + m - p->pageMonth()) &&
            widgets.pickDay(w[1], d)) ||
           fail(n, "no date picker '" + w[1] + "' showing " + parts);
}

bool ScriptRunner::pick(const Words& w, int n) {
    int index = 0;
    if (w.size() != 2 || !number(w[1], index)) return usage(n, "pick");
    if (!driver_.pick) return notHere(n, "no device list");
    return driver_.pick(index) || fail(n, "no console " + w[1] + " in the device list");
}

bool ScriptRunner::devices(const Words&, int n) {
    if (!driver_.deviceList) return notHere(n, "no device list");
    int i = 1;
    // Numbered from 1, to match what pick takes.
    for (const auto& d : driver_.deviceList()) out_ << "  " << i++ << " " << d << "\n";
    return true;
}

bool ScriptRunner::maps(const Words&, int n) {
    if (!driver_.mapsSeen) return fail(n, "no map stand-in here");
    out_ << driver_.mapsSeen() << "\n";
    return true;
}

bool ScriptRunner::route(const Words& w, int n) {
    if (w.size() != 2) return usage(n, "route");
    // Checked here because pickRoute calls the hook without a check of its own.
    if (!driver_.pickRoute) return notHere(n, "no route map");
    std::string error;
    return pickRoute(w[1], error) || fail(n, error);
}

bool ScriptRunner::key(const Words& w, int n) {
    if (w.size() != 3) return usage(n, "key");
    // Both words are passed on as they are, and the command succeeds whatever they say.
    app_.keyEvent(w[1], w[2]);
    return true;
}

bool ScriptRunner::event(const Words& w, int n) {
    if (w.size() != 2) return usage(n, "event");
    app_.applicationEvent(w[1]);
    return true;
}

bool ScriptRunner::dashboard(const Words&, int) {
    // What a user glances at.
    std::vector<std::pair<std::string, std::string>> leds;
    collectLed(app_.stage.root(), leds);
    std::string readouts;
    for (const auto& [name, text] : leds) readouts += name + "=" + plainText(text) + "  ";
    out_ << (readouts.empty() ? "(no readouts on this screen)" : readouts) << "\n";
    return true;
}

// Returning true means that the login was handed over, not that it worked. The callback holds this
// and writes to out_, so the runner and its stream must outlive the exchange.
bool ScriptRunner::login(const Words& w, int n) {
    if (w.size() != 3) return usage(n, "login");
    // The outcome is printed when the exchange completes, during a later wait.
    app_.cloud.login(w[1], w[2], [this](const LoginOutcome& o) {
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
    return true;
}

bool ScriptRunner::history(const Words&, int) {
    // Newest first, without their dates, one a line.
    const auto user = app_.db.getCurrentUser();
    // Falls back to the user in the app's state when the database names no current one. The bounds
    // run from year 0000 to 9999, so that the date does not narrow the search.
    const auto rows = app_.db.searchHistory(user ? user->id : app_.state.user.id, "0000-01-01 00:00:00",
                                            "9999-12-31 23:59:59");
    if (rows.empty()) out_ << "(no workouts stored)\n";
    for (const auto& r : rows)
        out_ << r.programeName << " time=" << r.time << " distance=" << r.distance
             << " calories=" << r.calories << " speed=" << r.speed << " heart=" << r.heart
             << " detail lines=" << std::count(r.detail.begin(), r.detail.end(), '\n')
             << (r.isUploaded ? " uploaded" : " not uploaded") << "\n";
    return true;
}

bool ScriptRunner::screenshot(const Words& w, int n) {
    if (w.size() != 2) return usage(n, "screenshot");
    if (!driver_.screenshot) return fail(n, "no window to take a screenshot of");
    return driver_.screenshot(w[1]) || fail(n, "cannot save the screenshot " + w[1]);
}

bool ScriptRunner::scene(const Words&, int) {
    out_ << app_.composer.currentKey() << "\n";
    return true;
}

bool ScriptRunner::tapNamed(std::string_view name) {
    auto& widgets = app_.stage.widgets();
    // A widget of that name decides the result: if it refuses the press, no node or tab is tried.
    // A checkbox is toggled, while other widgets need both the press and the release to work.
    if (auto* w = widgets.find(name)) {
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
            // Entries are indexed from 0 here but chosen from 1, so the first one is choice 1.
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].key == name) return widgets.choose(barName, static_cast<int>(i) + 1);
        }
        return false;
    }
    // Where the user sees it; a node wholly covered is tapped where it lies.
    const auto p = engine::visiblePoint(app_.stage.root(), *node).value_or(engine::toContent(*node));
    // A node that was found counts as tapped, whatever the touch then sets off.
    app_.stage.fingerTap(p.x, p.y);
    return true;
}

bool ScriptRunner::pressButton(std::string_view name, std::string_view button) {
    auto& widgets = app_.stage.widgets();
    std::string target(name);
    // The word "alert" stands for whichever alert is shown, so a script need not know its name.
    // With none shown the command fails.
    if (name == "alert") {
        const auto shown = widgets.shownAlert();
        if (!shown) return false;
        target = *shown;
    }
    int index = 0;
    // A number is taken as the button's place and never compared with the captions, so a button
    // captioned "2" cannot be picked by that caption unless it is also the second.
    if (number(std::string(button), index)) return widgets.pressButton(target, index);
    std::vector<std::string> captions;
    if (auto* a = widgets.get<engine::Alert>(target)) captions = a->buttons();
    if (auto* win = widgets.get<engine::Window>(target)) captions = win->buttons();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // The caption must match exactly, and the first match wins. Its index is raised by one
        // because buttons are counted from 1.
        if (captions[i] == button) return widgets.pressButton(target, static_cast<int>(i) + 1);
    }
    return false;
}

// A demo route by its number, or a route file: directions JSON, or a GPX track made into the same shape.
bool ScriptRunner::pickRoute(const std::string& which, std::string& error) {
    const auto& demos = route::demoRoutes();
    std::size_t index = 0;
    // Numbers are tried before files, so a route file named "3" has to be given as "./3".
    if (number(which, index)) {
        // Zero must be refused here: index is unsigned, and index - 1 below would wrap round to a
        // huge value.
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
    // Skips white space and the three bytes of a UTF-8 byte order mark, so the first character
    // that matters decides the format. The bytes are treated as a set, in whatever order they
    // come.
    const auto first = content.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    // The npos test must come first, since an empty or blank file has no character to look at. A
    // "<" means XML and is read as GPX.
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
    // Everything else goes on unparsed as directions JSON, even an empty file, so the command
    // reports success without having looked at the content.
    driver_.pickRoute(content);
    return true;
}
