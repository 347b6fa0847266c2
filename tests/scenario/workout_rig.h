#pragma once
// A connected App on the quick start screen, with helpers that act and look as a user does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Widgets.h"
#include "support/SimRig.h"

struct WorkoutRig {
    explicit WorkoutRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill(), int isMetric = 1,
                        std::string dataDir = "")
        : sim(std::move(console), std::move(dataDir)) {
        sim.start();
        if (isMetric != 1) {
            sim.app.db.saveSetting(1, isMetric, 0);
            sim.app.state.setting.isMetric = isMetric;
        }
        sim.bridge.connect();
        sim.loop.advance(2000);
    }

    App& app() { return sim.app; }
    AppState& state() { return sim.app.state; }
    sim::Console& console() { return sim.bridge.console(); }
    void advance(std::int64_t ms) { sim.loop.advance(ms); }

    // Opens the quick start as the menu does, and waits until its controls react.
    void openQuick(int calendarRunTime = 0) {
        state().calendarRunTime = calendarRunTime;
        app().hooks.refreshBtnConnect = [] {};  // as the menu does when it opens a screen
        app().ui.gotoScene("scene.quick");
        advance(1000);
    }

    // Opens a program screen as the program chooser does: programData set, then the navigation key.
    void openProgram(const std::string& key, const std::string& name, int id) {
        state().programData = ProgramData{name, id};
        state().calendarRunTime = 0;
        app().hooks.refreshBtnConnect = [] {};
        app().ui.gotoScene(key);
        advance(1000);
    }
    // The current user's age, as the settings screen stores it.
    void setAge(int age) {
        User u = app().db.getCurrentUser().value_or(User{});
        u.age = age;
        app().db.saveUser(u);
        state().user = u;
    }

    engine::Node* find(const std::string& name) { return app().stage.find(name); }
    // Shown when the node and every group above it are visible.
    bool shown(const std::string& name) {
        const engine::Node* n = find(name);
        if (!n) return false;
        for (; n; n = n->parent())
            if (!n->visible()) return false;
        return true;
    }
    std::string text(const std::string& name) {
        const engine::Node* n = find(name);
        return n ? n->state().text : "<no " + name + ">";
    }
    // A finger on the node's position.
    void tap(const std::string& name) {
        const engine::Node* n = find(name);
        ASSERT_NE(n, nullptr) << name;
        double x = n->x(), y = n->y();
        for (const engine::Node* g = n->parent(); g; g = g->parent()) {
            x = g->x() + x * g->scaleX();
            y = g->y() + y * g->scaleY();
        }
        app().stage.fingerTap(x, y);
    }
    // Start pressed; the countdown has run and polling is under way.
    void startWorkout() {
        tap("startBtn");
        advance(4100);
    }

    // Frames the console received from index mark on.
    std::vector<std::string> receivedFrom(std::size_t mark) {
        const auto& all = sim.received();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
    }
    std::size_t mark() { return sim.received().size(); }

    std::vector<History> history() {
        return app().db.searchHistory(1, "0000-01-01 00:00:00", "9999-12-31 23:59:59");
    }
    std::vector<std::string> detailLines() {
        std::vector<std::string> lines;
        const std::string& d = state().detail;
        std::size_t at = 0;
        while (at < d.size()) {
            const auto end = d.find("\r\n", at);
            if (end == std::string::npos) break;
            lines.push_back(d.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    // The eleven fields of a detail line.
    static std::vector<std::string> fields(const std::string& line) {
        std::vector<std::string> out(1);
        for (char c : line) {
            if (c == ',') {
                out.emplace_back();
            } else {
                out.back() += c;
            }
        }
        return out;
    }

    SimRig sim;
};
