/*
 * Runs callbacks on one thread from two sources, one-shot timers and watched file descriptors, by
 * waiting in poll() no longer than the next timer allows. Timers sit in a map ordered by due time
 * and then id, and a second map from id to due time lets cancel() rebuild that key. Each round of
 * run() fires the due timers, then polls a snapshot of the watches and calls those with events.
 * Callbacks may change timers and watches or call quit() meanwhile.
 */
#include "console/PollLoop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace sim {

engine::TimerId PollLoop::after(std::int64_t ms, std::function<void()> fn) {
    const engine::TimerId id = nextTimer_++;
    // A negative delay counts as zero. Ids grow, so timers due in the same millisecond fire in the
    // order they were set.
    const std::int64_t due = nowMs() + std::max<std::int64_t>(ms, 0);
    timers_.emplace(std::pair{due, id}, std::move(fn));
    dueOf_.emplace(id, due);
    return id;
}

void PollLoop::cancel(engine::TimerId id) {
    const auto it = dueOf_.find(id);
    if (it == dueOf_.end()) return;
    timers_.erase(std::pair{it->second, id});
    dueOf_.erase(it);
}

std::int64_t PollLoop::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
        .count();
}

void PollLoop::watch(int fd, short events, FdFn fn) {
    // The fresh id, even for the same fd, lets run() recognise a watch replaced during a round.
    watches_[fd] = Watch{nextWatch_++, events, std::move(fn)};
}

void PollLoop::unwatch(int fd) {
    watches_.erase(fd);
}

void PollLoop::runDueTimers() {
    // Bounded, so a chain of zero-delay timers cannot starve the sockets.
    for (int i = 0; i < 10000 && !quit_ && !timers_.empty(); ++i) {
        auto first = timers_.begin();
        if (first->first.first > nowMs()) return;
        // The callback is moved out and both entries go before the call, so it can set timers, and
        // cancelling its own id does nothing.
        auto fn = std::move(first->second);
        dueOf_.erase(first->first.second);
        timers_.erase(first);
        fn();
    }
}

bool PollLoop::run() {
    quit_ = false;
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    while (!quit_) {
        runDueTimers();
        if (quit_) break;
        // With no timers, poll() waits for a descriptor without limit.
        int timeout = -1;
        if (!timers_.empty())
            timeout =
                static_cast<int>(std::clamp<std::int64_t>(timers_.begin()->first.first - nowMs(), 0, 60000));
        fds.clear();
        ids.clear();
        for (const auto& [fd, w] : watches_) {
            fds.push_back(pollfd{fd, w.events, 0});
            ids.push_back(w.id);
        }
        const int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0) {
            // A signal only interrupts the wait, so the round starts again.
            if (errno == EINTR) continue;
            return false;
        }
        for (std::size_t i = 0; i < fds.size() && !quit_; ++i) {
            if (fds[i].revents == 0) continue;
            // A watch removed or replaced by an earlier callback of this round is not called.
            const auto it = watches_.find(fds[i].fd);
            if (it == watches_.end() || it->second.id != ids[i]) continue;
            // A copy, since the callback may unwatch its own fd and destroy the stored function
            // while it runs.
            const FdFn fn = it->second.fn;
            fn(fds[i].revents);
        }
    }
    return true;
}

}  // namespace sim
