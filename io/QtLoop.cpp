#include "QtLoop.h"

#include <QTimerEvent>

QtLoop::QtLoop() {
    clock_.start();
}

QtLoop::~QtLoop() {
    for (const auto& [qtId, p] : byQtId_) timers_.killTimer(qtId);
}

engine::TimerId QtLoop::after(std::int64_t ms, std::function<void()> fn) {
    const engine::TimerId id = nextId_++;
    // Precise timers keep zero- and short-delay frames in the order they were scheduled.
    const int qtId = timers_.startTimer(static_cast<int>(std::max<std::int64_t>(ms, 0)), Qt::PreciseTimer);
    if (qtId == 0) return id;  // no timer to be had: the delay never ends, as with a lost QTimer
    byId_.emplace(id, qtId);
    byQtId_.emplace(qtId, Pending{id, std::move(fn)});
    return id;
}

void QtLoop::cancel(engine::TimerId id) {
    const auto it = byId_.find(id);
    if (it == byId_.end()) return;
    timers_.killTimer(it->second);
    byQtId_.erase(it->second);
    byId_.erase(it);
}

void QtLoop::fire(int qtId) {
    const auto it = byQtId_.find(qtId);
    timers_.killTimer(qtId);  // one shot
    if (it == byQtId_.end()) return;
    const auto fn = std::move(it->second.fn);
    byId_.erase(it->second.id);
    byQtId_.erase(it);
    fn();
}

void QtLoop::Timers::timerEvent(QTimerEvent* event) {
    loop_.fire(event->timerId());
}
