#pragma once
// The one event loop everything runs on. Every delay in the app is a one-shot timer of this loop.

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

namespace engine {

using TimerId = std::uint64_t;

class Loop {
  public:
    virtual ~Loop() = default;
    // Runs fn once, ms milliseconds from now (0: as soon as the current event has been handled).
    virtual TimerId after(std::int64_t ms, std::function<void()> fn) = 0;
    // Cancelling a timer that has fired or was cancelled already is harmless.
    virtual void cancel(TimerId id) = 0;
    virtual std::int64_t nowMs() const = 0;
};

// Deterministic loop for tests and the headless runner: timers run by due time, ties in the order
// they were scheduled, and time only moves when told to.
class VirtualLoop final : public Loop {
  public:
    TimerId after(std::int64_t ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    std::int64_t nowMs() const override { return now_; }

    // Moves time forward by ms, running every timer that falls due on the way, each at its due time.
    void advance(std::int64_t ms);
    // Runs timers until none is left; false when maxEvents ran and timers remain (a chain that never
    // ends, such as a running workout's polling).
    bool runUntilIdle(std::size_t maxEvents = 1'000'000);
    std::size_t pending() const { return timers_.size(); }

  private:
    using Key = std::pair<std::int64_t, TimerId>;  // due time, then scheduling order
    bool runNext(std::int64_t limit);

    std::int64_t now_ = 0;
    TimerId nextId_ = 1;
    std::map<Key, std::function<void()>> timers_;
    std::unordered_map<TimerId, std::int64_t> dueOf_;
};

}  // namespace engine
