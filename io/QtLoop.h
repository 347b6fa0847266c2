#pragma once
// The real-time event loop: QTimer one-shots on the Qt event loop of the calling thread.

#include <QElapsedTimer>
#include <QObject>
#include <unordered_map>

#include "engine/Loop.h"

class QTimer;

class QtLoop final : public engine::Loop {
public:
    QtLoop();
    ~QtLoop() override;
    engine::TimerId after(std::int64_t ms, std::function<void()> fn) override;
    void cancel(engine::TimerId id) override;
    std::int64_t nowMs() const override { return clock_.elapsed(); }
    std::size_t pending() const { return timers_.size(); }

private:
    QObject context_;
    QElapsedTimer clock_;
    engine::TimerId nextId_ = 1;
    std::unordered_map<engine::TimerId, QTimer*> timers_;
};
