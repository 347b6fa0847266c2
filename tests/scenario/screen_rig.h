#pragma once
// An App on virtual time with the console simulator and a scripted cloud service, and helpers that
// act and look at a screen as a user does: by widget and node names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App.h"
#include "console/DemoBridge.h"
#include "engine/Widgets.h"
#include "support/FakeHttp.h"

struct ScreenRig {
    // 10 March 2026, 12:00 UTC unless a test pins another moment and zone.
    static constexpr std::int64_t kNow = 1773144000;

    explicit ScreenRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill(),
                       engine::PlatformInfo info = {}, std::int64_t epoch = kNow, std::int32_t offset = 0)
        : clock(loop, epoch, offset),
          bridge(loop, std::move(console)),
          platform(std::move(info)),
          http(loop),
          app(AppEnv{loop, clock, log, platform, bridge, "", {}, &http}) {
        app.start();
        if (app.state.mobileType == "ios") app.bindEntryPoints(bridge);
        loop.advance(1000);
    }

    // Connects the demo console and lets the handshake run.
    void connect() {
        bridge.connect();
        loop.advance(2000);
    }
    // Opens a screen as the menu does and lets it come in.
    void open(const std::string& key) {
        app.hooks.refreshBtnConnect = [] {};
        app.ui.gotoScene(key);
        loop.advance(1500);
    }
    void back() {
        app.ui.backPrevScene();
        loop.advance(1500);
    }
    void advance(std::int64_t ms) { loop.advance(ms); }

    engine::Widgets& widgets() { return app.stage.widgets(); }
    template <class T>
    T& widget(const std::string& name) {
        T* w = widgets().get<T>(name);
        if (!w) throw std::runtime_error("no widget " + name);
        return *w;
    }
    bool exists(const std::string& name) { return widgets().exists(name); }
    engine::Node* find(const std::string& name) { return app.stage.find(name); }
    std::string text(const std::string& name) {
        const engine::Node* n = find(name);
        return n ? n->state().text : "<no " + name + ">";
    }
    // Shown when the node and every group above it are visible.
    bool shown(const std::string& name) {
        const engine::Node* n = find(name);
        if (!n) return false;
        for (; n; n = n->parent())
            if (!n->visible()) return false;
        return true;
    }
    // A finger on the node where the user sees it.
    void tap(const std::string& name) {
        const engine::Node* n = find(name);
        ASSERT_NE(n, nullptr) << name;
        const auto p = engine::visiblePoint(app.stage.root(), *n).value_or(engine::toContent(*n));
        app.stage.fingerTap(p.x, p.y);
    }
    // Press and release, as a finger on a button.
    bool click(const std::string& name) { return widgets().press(name) && widgets().release(name); }
    // Types into a field and presses its return key.
    bool type(const std::string& name, const std::string& text) {
        return widgets().focus(name) && widgets().type(name, text) && widgets().submit(name);
    }
    // Moves a drag control to value and lets go.
    bool dragTo(const std::string& name, double value) {
        const auto& d = widget<engine::DragValue>(name);
        return widgets().drag(name, (value - d.value()) / d.sensitivity()) && widgets().release(name);
    }
    // The title of the modal window or alert on top, or "" for none.
    std::string windowTitle(const std::string& name) {
        if (auto* w = widgets().get<engine::Window>(name)) return w->title();
        return "";
    }

    std::vector<std::string> framesFrom(std::size_t mark) {
        const auto& all = bridge.console().framesReceived();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
    }
    std::size_t mark() { return bridge.console().framesReceived().size(); }

    engine::VirtualLoop loop;
    engine::LoopClock clock;
    engine::Log log;
    sim::DemoBridge bridge;
    engine::RecordingPlatform platform;
    FakeHttp http;
    App app;
};
