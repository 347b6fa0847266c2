// The workout screen's cost per console answer over a long quick start on the simulated treadmill
// (dashboard, heart chart and detail log running, an in-memory renderer attached), and the heap a
// ten-hour workout holds.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "App.h"
#include "console/DemoBridge.h"
#include "engine/Chart.h"
#include "engine/Render.h"
#include "engine/Widgets.h"

namespace {

// Signed and atomic, because blocks may be taken and freed on different threads. It counts the
// sizes malloc really handed out, not the sizes asked for, so a release can subtract the figure
// that was added without storing it beside the block.
std::atomic<long long> liveBytes{0};

void* allocate(std::size_t n) {
    // malloc(0) may return null, which would look like a lack of memory; asking for one byte gives
    // a distinct pointer, as operator new must.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    liveBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    // The size has to be read before the free; afterwards the pointer may no longer be passed to
    // malloc_usable_size.
    liveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

// Replacing the global operators puts ordinary C++ allocations of the whole program, libraries
// included, through the counter. Blocks taken straight from malloc are not counted.
void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
// The size passed in is ignored: it is the size asked for, while allocate added the usable one,
// and the two must cancel out exactly.
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace {

constexpr std::int64_t kMinute = 60'000;

// Passes the change stream on and counts what the screen has to redraw: text changes, and every
// message at all.
class Counting final : public engine::RenderObserver {
  public:
    // Keeps only a reference, so the next observer must outlive this one.
    explicit Counting(engine::RenderObserver& next) : next_(next) {}
    void nodeCreated(const engine::NodeState& n, engine::NodeId p) override {
        ++messages;
        next_.nodeCreated(n, p);
    }
    void nodeChanged(engine::NodeId id, engine::Prop prop, const engine::PropValue& v, std::int64_t ms) override {
        ++messages;
        // A text change counts twice, once among the messages and once here, so texts is never
        // more than messages.
        if (prop == engine::Prop::Text) ++texts;
        next_.nodeChanged(id, prop, v, ms);
    }
    void nodeMoved(engine::NodeId id, const engine::Motion& m, std::int64_t nowMs) override {
        ++messages;
        next_.nodeMoved(id, m, nowMs);
    }
    void nodeRemoved(engine::NodeId id) override {
        ++messages;
        next_.nodeRemoved(id);
    }
    // Passed on uncounted, like the creation and destruction of widgets and scene transitions.
    void nodeReordered(engine::NodeId id, std::size_t i) override { next_.nodeReordered(id, i); }
    void widgetCreated(const engine::WidgetState& w) override { next_.widgetCreated(w); }
    void widgetUpdated(const engine::WidgetState& w) override {
        ++messages;
        next_.widgetUpdated(w);
    }
    void widgetDestroyed(const std::string& n) override { next_.widgetDestroyed(n); }
    void sceneTransition(const engine::SceneTransition& t) override { next_.sceneTransition(t); }

    std::size_t texts = 0, messages = 0;

  private:
    engine::RenderObserver& next_;
};
constexpr std::int64_t kHour = 60 * kMinute;

// A connected app on the quick start with a running workout at 9 km/h.
struct Workout {
    // The observer is set before the app starts, so the renderer hears of the scene from its first
    // node. All waiting is virtual time: each advance lets the app and the simulated console do
    // the work due in those milliseconds before the next step relies on it.
    Workout() {
        app.stage.setObserver(&counting);
        app.start();
        loop.advance(1000);
        bridge.connect();
        loop.advance(2000);
        app.hooks.refreshBtnConnect = [] {};
        app.ui.gotoScene("scene.quick");
        loop.advance(1000);
        auto* start = app.stage.find("startBtn");
        app.stage.fingerTap(start->x(), start->y());
        loop.advance(4100);
        app.stage.fingerTap(20, 200);
        app.stage.widgets().slide("SLIDER_SPEED", 9);
        loop.advance(1000);
    }
    // Members are destroyed in reverse order, so the counter and the renderer go before the app.
    // Detaching first keeps changes made during the app's teardown from reaching destroyed
    // objects.
    ~Workout() { app.stage.setObserver(nullptr); }
    Workout(const Workout&) = delete;
    Workout& operator=(const Workout&) = delete;
    std::size_t answers() { return bridge.console().framesReceived().size(); }
    // The heap the app holds: everything live less what the simulated console keeps of the frames
    // it received (it records every one).
    long long appHeap() {
        const auto& frames = bridge.console().framesReceived();
        // Capacity, not size, since the vector's spare slots take heap as well.
        return liveBytes.load() - static_cast<long long>(frames.capacity() * sizeof(std::string));
    }

    // The order matters: the loop comes first because the clock, bridge, app and renderer refer to
    // it, and the app follows everything its environment refers to.
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    sim::DemoBridge bridge{loop};
    engine::RecordingPlatform platform;
    App app{AppEnv{loop, clock, log, platform, bridge, "", {}}};
    engine::MemoryRenderer renderer{&loop};
    Counting counting{renderer};
};

// Argument 1: the pulse pinned at 40, so no heart chart point is ever drawn. Also says what the
// screen shows meanwhile, for the shell's comparison with a bare window: the points on the chart,
// the lane they cross, how often a text changes and how many changes reach the renderer.
void BM_WorkoutAnswer(benchmark::State& state) {
    Workout w;
    // Pinned before the warm-up, so that those ten minutes add no chart points either.
    if (state.range(0) == 1) w.bridge.console().holdHeartRate(40);
    w.loop.advance(10 * kMinute);
    // Baselines taken after the warm-up; the differences below cover only the measured seconds.
    const std::size_t before = w.answers(), texts = w.counting.texts, messages = w.counting.messages;
    double seconds = 0;
    for (auto _ : state) {
        w.loop.advance(1000);  // one second of workout, about fifty answers
        // Counts virtual seconds, so the per-second figures are rates of the workout, whatever
        // time the machine needed.
        ++seconds;
    }
    const auto n = static_cast<double>(w.answers() - before);
    state.counters["text_changes_per_s"] = static_cast<double>(w.counting.texts - texts) / seconds;
    state.counters["renderer_messages_per_s"] = static_cast<double>(w.counting.messages - messages) / seconds;
    if (const engine::Node* chart = w.app.stage.find("heartBG")) {
        const double width = w.app.stage.imageSize("images/heart/heartBackground.png").width;
        state.counters["chart_lane_left"] = chart->x() + 40;
        state.counters["chart_lane"] = width - 40;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
    state.counters["answers"] = n;
    // The rate divides by the elapsed time and the inversion turns it over, leaving microseconds
    // per answer: 50 answers in 1 ms give 0.00005 / 0.001 = 0.05, inverted 20.
    state.counters["us_per_answer"] =
        benchmark::Counter(n / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heart_points"] = static_cast<double>(w.app.play.heartPoints());
}
BENCHMARK(BM_WorkoutAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A console that costs next to nothing: it answers every frame 20 ms later with a plausible
// treadmill answer, so the time measured is the app's own.
class ScriptedConsole final : public engine::CallbackBridge {
  public:
    explicit ScriptedConsole(engine::Loop& loop) : loop_(loop) {}
    void speakString(const std::string& frame) override {
        ++frames;
        // The answer is worked out when the frame arrives and only delivered 20 ms later, so it
        // carries the time of the question. The callback holds this console, so the loop must not
        // run on after the console is gone.
        loop_.after(20, [this, a = answerFor(frame)] { deliverFrame(a); });
    }
    void up() { deliverConnecting(); }
    std::size_t frames = 0;

  private:
    std::string answerFor(const std::string& frame) {
        // Other frames get their own first two characters back. Past this test the frame has at
        // least two characters, so the substr(2, 2) below cannot throw; a bare "A1" gives an empty
        // code and ends in the last branch.
        if (frame.compare(0, 2, "A1") != 0) return frame.substr(0, 2) + "AA000000";
        const long s = static_cast<long>(loop_.nowMs() / 1000);
        // The remainders keep each field to its width in hex digits, so an answer is ten
        // characters and fits with its terminator.
        char buf[16];
        const std::string code = frame.substr(2, 2);
        if (code == "89") {
            // Hours, minutes and seconds, a byte each: 3725 s gives "A1AA010205".
            std::snprintf(buf, sizeof buf, "A1AA%02lX%02lX%02lX", s / 3600 % 256, s / 60 % 60, s % 60);
        } else if (code == "85") {
            // Goes up by one every 4 s, with the hundreds in the first byte: 1000 s is 250 steps,
            // so 2 and 50, "A1AA023200".
            std::snprintf(buf, sizeof buf, "A1AA%02lX%02lX00", s / 400 % 256, s / 4 % 100);
        } else if (code == "86") {
            // Runs from 120 to 149 and starts again every 30 s, so the value keeps changing; at 45
            // s it is 135, "A1AA870000".
            std::snprintf(buf, sizeof buf, "A1AA%02lX0000", 120 + s % 30);
        } else if (code == "87" || code == "88") {
            // One 16-bit number, high byte first: 3725 gives "A1AA0E8D00".
            std::snprintf(buf, sizeof buf, "A1AA%04lX00", s % 65536);
        } else if (code == "82") {
            return "A1AA090000";
        } else if (code == "91") {
            return "A1AA030000";
        } else {
            return "A1AA000000";
        }
        return buf;
    }
    engine::Loop& loop_;
};

// The same ten-minute warm-up and one-second steps as the benchmark above, but against the
// scripted console and with the renderer attached directly, so neither the simulator nor the
// counting is in the time.
void BM_WorkoutAnswerCore(benchmark::State& state) {
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    ScriptedConsole console(loop);
    engine::RecordingPlatform platform;
    App app{AppEnv{loop, clock, log, platform, console, "", {}}};
    engine::MemoryRenderer renderer{&loop};
    app.stage.setObserver(&renderer);
    app.start();
    loop.advance(1000);
    auto& s = app.state;
    // The connected state is written in by hand before the scene is entered, where Workout goes
    // through the bridge's connect.
    s.isConnected = s.isEndDeviceStatusQuery = true;
    s.queryCmd = "91";
    app.hooks.refreshBtnConnect = [] {};
    app.ui.gotoScene("scene.quick");
    loop.advance(1000);
    auto* start = app.stage.find("startBtn");
    app.stage.fingerTap(start->x(), start->y());
    loop.advance(10 * kMinute);
    const std::size_t before = console.frames;
    for (auto _ : state) loop.advance(1000);
    const auto n = static_cast<double>(console.frames - before);
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
    state.counters["us_per_answer"] =
        benchmark::Counter(n / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heart_points"] = static_cast<double>(app.play.heartPoints());
    // Includes the start and the warm-up, unlike n.
    state.counters["answers_total"] = static_cast<double>(console.frames);  // for instruction counts
    // The renderer is destroyed before the app, so it is detached first.
    app.stage.setObserver(nullptr);
}
BENCHMARK(BM_WorkoutAnswerCore)->Unit(benchmark::kMillisecond);

// Heap growth is measured from a workout that has just started, so the app's fixed cost is left
// out of the samples.
void BM_TenHourWorkoutHeap(benchmark::State& state) {
    for (auto _ : state) {
        Workout w;
        const long long base = w.appHeap();
        std::int64_t done = 0;
        auto runTo = [&](std::int64_t ms) {
            // Takes a time since the start and advances by what is missing: from 1 min to 10 min
            // is 540,000 ms. The samples must therefore be in rising order.
            w.loop.advance(ms - done);
            done = ms;
        };
        struct Sample {
            const char* name;
            std::int64_t at;
        };
        const Sample samples[] = {{"1min", kMinute}, {"10min", 10 * kMinute}, {"1h", kHour},
                                  {"2h", 2 * kHour}, {"5h", 5 * kHour},       {"10h", 10 * kHour}};
        for (const auto& s : samples) {
            runTo(s.at);
            // Capacity is what the detail text takes from the heap; taking it off shows whether
            // anything else grows with the workout.
            const double detail = static_cast<double>(w.app.state.detail.capacity());
            state.counters[std::string("heap_kB_") + s.name] = static_cast<double>(w.appHeap() - base) / 1024;
            state.counters[std::string("heap_less_detail_kB_") + s.name] =
                (static_cast<double>(w.appHeap() - base) - detail) / 1024;
        }
        state.counters["detail_lines"] =
            static_cast<double>(std::count(w.app.state.detail.begin(), w.app.state.detail.end(), '\n'));
        state.counters["detail_kB"] = static_cast<double>(w.app.state.detail.size()) / 1024;
        state.counters["nodes"] = static_cast<double>(w.renderer.nodeCount());
        state.counters["pending_timers"] = static_cast<double>(w.loop.pending());
    }
}
// One iteration, since it already runs through ten virtual hours and a further one would only
// overwrite the counters.
BENCHMARK(BM_TenHourWorkoutHeap)->Iterations(1)->Unit(benchmark::kSecond);

// A ten-hour workout's heart-rate line made into a chart's points: 36,000 samples thinned to a
// 1000-pixel-wide chart (a 2x tablet's workout page).
void BM_PlotTenHours(benchmark::State& state) {
    const std::size_t n = 36000;
    std::vector<double> t(n), hr(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = static_cast<double>(i);
        hr[i] = 120 + 30 * static_cast<double>(i % 97) / 97;
    }
    std::size_t points = 0;
    for (auto _ : state) {
        const auto line = engine::plotSeries(t, hr, {0, 35999}, {60, 200}, 500, 120, 2);
        points = line.size();
        benchmark::DoNotOptimize(line.data());
    }
    state.counters["points"] = static_cast<double>(points);
    // Seconds per chart, in microseconds.
    state.counters["us_per_chart"] =
        benchmark::Counter(1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlotTenHours)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
