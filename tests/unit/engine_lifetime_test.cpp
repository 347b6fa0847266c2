// A screen's visit and the callbacks that outlive it: only those made in the visit that still lasts run.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/Lifetime.h"

namespace {

TEST(Lifetime, OnlyGuardsOfTheVisitThatLastsRun) {
    struct Case {
        const char* name;
        std::function<void(engine::Lifetime&)> after;  // what happens between making the guard and calling it
        bool runs;
    };
    const Case cases[] = {
        {"the visit goes on", [](engine::Lifetime&) {}, true},
        {"the visit ended", [](engine::Lifetime& l) { l.end(); }, false},
        {"a new visit began", [](engine::Lifetime& l) { l.begin(); }, false},
        {"ended, then a new visit", [](engine::Lifetime& l) { l.end(), l.begin(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Lifetime life;
        life.begin();
        int calls = 0;
        std::string got;
        auto plain = life.guard([&] { ++calls; });
        auto withArgs = life.guard([&](const std::string& a, int b) { got = a + std::to_string(b); });
        std::function<void()> copied = plain;  // as a timer or a reply keeps it
        auto live = life.watch();
        c.after(life);
        plain();
        copied();
        withArgs("x", 3);
        EXPECT_EQ(calls, c.runs ? 2 : 0);
        EXPECT_EQ(got, c.runs ? "x3" : "");
        EXPECT_EQ(live(), c.runs);
        EXPECT_EQ(life.live(), c.runs || std::string(c.name).find("new") != std::string::npos);
    }
}

TEST(Lifetime, GuardsOutliveTheirLifetimeSilently) {
    int calls = 0;
    std::function<void()> kept;
    std::function<bool()> live;
    {
        engine::Lifetime life;
        kept = life.guard([&] { ++calls; });
        life.begin();  // a guard made before any visit never runs
        kept();
        kept = life.guard([&] { ++calls; });
        live = life.watch();
        kept();
    }
    kept();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(live());
}

}  // namespace
