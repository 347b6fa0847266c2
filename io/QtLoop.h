#pragma once
// The real-time event loop: one-shot timers on the Qt event loop of the calling thread.

#include <QElapsedTimer>
#include <QObject>
#include <unordered_map>

#include "engine/Loop.h"

class QtLoop final : public engine::Loop {
  public:
    QtLoop();
    ~QtLoop() override;
    engine::TimerId after(std::int64_t ms, std::function<void()> fn) override;
    void cancel(engine::TimerId id) override;
    std::int64_t nowMs() const override { return clock_.elapsed(); }
    std::size_t pending() const { return byId_.size(); }

  private:
    // Qt's own timers of one object: a running workout asks for a hundred delays a second, and a
    // QTimer each (an object, a connection, a deferred delete) costs several times as much.
    class Timers final : public QObject {
      public:
        explicit Timers(QtLoop& loop) : loop_(loop) {}

      protected:
        void timerEvent(QTimerEvent* event) override;

      private:
        QtLoop& loop_;
    };
    struct Pending {
        engine::TimerId id;
        std::function<void()> fn;
    };
    void fire(int qtId);

    Timers timers_{*this};
    QElapsedTimer clock_;
    engine::TimerId nextId_ = 1;
    std::unordered_map<engine::TimerId, int> byId_;  // our id to Qt's
    std::unordered_map<int, Pending> byQtId_;
};
