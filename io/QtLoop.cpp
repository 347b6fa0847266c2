#include "QtLoop.h"

#include <QTimer>

QtLoop::QtLoop() { clock_.start(); }

QtLoop::~QtLoop() {
    for (auto& [id, timer] : timers_) delete timer;
}

engine::TimerId QtLoop::after(std::int64_t ms, std::function<void()> fn) {
    const engine::TimerId id = nextId_++;
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(true);
    // Precise timers keep zero- and short-delay frames in the order they were scheduled.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id, fn = std::move(fn)] {
        const auto it = timers_.find(id);
        if (it == timers_.end()) return;
        it->second->deleteLater();
        timers_.erase(it);
        fn();
    });
    timers_.emplace(id, timer);
    timer->start(static_cast<int>(std::max<std::int64_t>(ms, 0)));
    return id;
}

void QtLoop::cancel(engine::TimerId id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}
