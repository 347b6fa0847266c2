#pragma once
// A route ride's slope through the incline mapper: the road's grade goes in as it comes, and once a
// second, while the ride runs, the mapper's value goes out, so a motorised incline follows the road
// smoothly and never faster than the mapper's change limit. The console takes whole steps: the
// value out is rounded, and with a whole-number limit it still changes by no more than the limit.

#include <functional>
#include <optional>

#include "bridge/InclineMapper.h"
#include "engine/Loop.h"

namespace bridge {

class SlopeFollower {
  public:
    SlopeFollower(engine::Loop& loop, MapperSettings settings, std::function<bool()> riding,
                  std::function<void(int level)> set);
    ~SlopeFollower();
    SlopeFollower(const SlopeFollower&) = delete;
    SlopeFollower& operator=(const SlopeFollower&) = delete;

    // The ride starts from the machine's value now.
    void start(double current);
    void slope(double grade) { mapper_.setGrade(grade); }

  private:
    void tick();

    engine::Loop& loop_;
    InclineMapper mapper_;
    std::function<bool()> riding_;
    std::function<void(int)> set_;
    std::optional<int> last_;
    engine::TimerId timer_ = 0;
};

}  // namespace bridge
