#pragma once
// A real-time loop over poll(): one-shot timers on the steady clock, plus file descriptors to watch.
// Single-threaded, for the simulator's servers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/Loop.h"

namespace sim {

class PollLoop final : public engine::Loop {
  public:
    using FdFn = std::function<void(short revents)>;

    PollLoop() : start_(std::chrono::steady_clock::now()) {}

    engine::TimerId after(std::int64_t ms, std::function<void()> fn) override;
    void cancel(engine::TimerId id) override;
    std::int64_t nowMs() const override;

    // Calls fn whenever poll() reports one of events on fd; a second watch of fd replaces the first.
    void watch(int fd, short events, FdFn fn);
    void unwatch(int fd);

    // Runs until quit(); false when poll() itself fails.
    bool run();
    void quit() { quit_ = true; }

  private:
    struct Watch {
        std::uint64_t id;
        short events;
        FdFn fn;
    };
    void runDueTimers();

    std::chrono::steady_clock::time_point start_;
    engine::TimerId nextTimer_ = 1;
    std::map<std::pair<std::int64_t, engine::TimerId>, std::function<void()>> timers_;
    std::unordered_map<engine::TimerId, std::int64_t> dueOf_;
    std::uint64_t nextWatch_ = 1;
    std::map<int, Watch> watches_;
    bool quit_ = false;
};

}  // namespace sim
