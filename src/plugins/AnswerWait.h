#pragma once
// The one frame of an exchange that waits for its answer. On a radio link an answer can be lost, and
// an exchange that only moves on answers would then stand still for good: after kWaitMs without one,
// what stands in for the frame is sent again, at most kResends times; then the link counts as lost.

#include <cstdint>
#include <functional>

#include "engine/Loop.h"

class AnswerWait {
  public:
    static constexpr std::int64_t kWaitMs = 1000;
    static constexpr int kResends = 3;

    explicit AnswerWait(engine::Loop& loop) : loop_(loop) {}
    ~AnswerWait() { cancel(); }
    AnswerWait(const AnswerWait&) = delete;
    AnswerWait& operator=(const AnswerWait&) = delete;

    // A frame goes out in delayMs. again() sends it (or what stands in for it) once more; lost() runs
    // when the last resend has had no answer either.
    void sent(std::int64_t delayMs, std::function<void()> again, std::function<void()> lost) {
        cancel();
        again_ = std::move(again);
        lost_ = std::move(lost);
        resends_ = 0;
        arm(delayMs + kWaitMs);
    }
    // An answer came; true when one was awaited.
    bool answered() {
        const bool was = waiting();
        cancel();
        return was;
    }
    bool waiting() const { return timer_ != 0; }
    // How often the frame has gone out, the first time included; an answer to each may still come.
    int sends() const { return resends_ + 1; }
    void cancel() {
        loop_.cancel(timer_);
        timer_ = 0;
    }

  private:
    void arm(std::int64_t ms) {
        timer_ = loop_.after(ms, [this] {
            timer_ = 0;
            if (resends_ == kResends) {
                if (auto lost = std::move(lost_)) lost();
                return;
            }
            ++resends_;
            arm(kWaitMs);
            if (again_) again_();
        });
    }

    engine::Loop& loop_;
    std::function<void()> again_, lost_;
    int resends_ = 0;
    engine::TimerId timer_ = 0;
};
