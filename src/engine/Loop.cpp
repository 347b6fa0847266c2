/*
 * Runs timers in simulated time: timers_ orders them by due time and id, and dueOf_ finds that key
 * from the id alone, so both maps must gain and lose entries together.
 */
#include "engine/Loop.h"

#include <algorithm>

namespace engine {

TimerId VirtualLoop::after(std::int64_t ms, std::function<void()> fn) {
    const TimerId id = nextId_++;
    const std::int64_t due = now_ + std::max<std::int64_t>(ms, 0);
    timers_.emplace(Key{due, id}, std::move(fn));
    dueOf_.emplace(id, due);
    return id;
}

void VirtualLoop::cancel(TimerId id) {
    const auto it = dueOf_.find(id);
    if (it == dueOf_.end()) return;
    timers_.erase(Key{it->second, id});
    dueOf_.erase(it);
}

bool VirtualLoop::runNext(std::int64_t limit) {
    if (timers_.empty()) return false;
    auto first = timers_.begin();
    if (first->first.first > limit) return false;
    const auto [due, id] = first->first;
    auto fn = std::move(first->second);
    // The timer leaves both maps before fn runs, because fn may schedule or cancel timers, its own
    // included.
    timers_.erase(first);
    dueOf_.erase(id);
    now_ = std::max(now_, due);
    fn();
    return true;
}

void VirtualLoop::advance(std::int64_t ms) {
    const std::int64_t target = now_ + std::max<std::int64_t>(ms, 0);
    while (runNext(target)) {
    }
    // With one timer due at 40, advance(100) from 0 runs it at 40 and still ends at 100.
    now_ = target;
}

bool VirtualLoop::runUntilIdle(std::size_t maxEvents) {
    for (std::size_t i = 0; i < maxEvents; ++i) {
        if (!runNext(INT64_MAX)) return true;
    }
    return timers_.empty();
}

}  // namespace engine
