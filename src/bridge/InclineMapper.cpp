/*
 * Keeps the past between steps in window_ (recent targets) and out_ (the last output), so the
 * result of step() depends on how often it is called.
 */
#include "bridge/InclineMapper.h"

#include <algorithm>
#include <numeric>

namespace bridge {

void InclineMapper::reset(double current) {
    out_ = current;
    window_.clear();
}

std::optional<double> InclineMapper::step() {
    if (!grade_) return std::nullopt;
    double target = settings_.gain * *grade_ + settings_.offset;
    if (settings_.floor) target = std::max(target, *settings_.floor);
    if (settings_.ceiling) target = std::min(target, *settings_.ceiling);

    window_.push_back(target);
    while (static_cast<int>(window_.size()) > std::max(1, settings_.smoothingSeconds)) window_.pop_front();
    const double smooth =
        std::accumulate(window_.begin(), window_.end(), 0.0) / static_cast<double>(window_.size());

    if (!out_) out_ = smooth;
    const double limit = settings_.maxChangePerSecond;
    // With a limit of 1 and out_ at 2, a smoothed target of 5 gives 3 now and 4 on the next step.
    out_ = limit > 0 ? std::clamp(smooth, *out_ - limit, *out_ + limit) : smooth;
    return out_;
}

}  // namespace bridge
