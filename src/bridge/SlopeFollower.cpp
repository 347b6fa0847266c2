#include "bridge/SlopeFollower.h"

#include <cmath>

namespace bridge {

namespace {
constexpr std::int64_t kStepMs = 1000;  // the mapper's step
}

SlopeFollower::SlopeFollower(engine::Loop& loop, MapperSettings settings, std::function<bool()> riding,
                             std::function<void(int level)> set)
    : loop_(loop), mapper_(settings), riding_(std::move(riding)), set_(std::move(set)) {}

SlopeFollower::~SlopeFollower() {
    loop_.cancel(timer_);
}

void SlopeFollower::start(double current) {
    mapper_.reset(current);
    last_ = static_cast<int>(std::lround(current));
    loop_.cancel(timer_);
    timer_ = loop_.after(kStepMs, [this] { tick(); });
}

void SlopeFollower::tick() {
    timer_ = loop_.after(kStepMs, [this] { tick(); });
    // A paused ride (or one still counting in) holds its level; the mapper's seconds stand still.
    if (!riding_()) return;
    const auto v = mapper_.step();
    if (!v) return;
    const int level = static_cast<int>(std::lround(*v));
    if (level == last_) return;
    last_ = level;
    set_(level);
}

}  // namespace bridge
