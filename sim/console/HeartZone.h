#pragma once
// How the stand-in console runs a heart-rate program: every few seconds of running it nudges one
// set-point (speed, incline or resistance, by the program type) to bring the pulse into the band.

#include <cstdint>

namespace sim {

class HeartZone {
  public:
    static constexpr std::int64_t kStepMs = 5000;
    // A band narrower than this (the constant program sends upper = lower) is widened around its middle.
    static constexpr int kMinWidth = 10;

    HeartZone(int upper, int lower);
    int lower() const { return lower_; }
    int upper() const { return upper_; }

    // Running time until the set-point is next reconsidered.
    std::int64_t untilStep() const { return kStepMs - sinceStep_; }
    // Running time passed, at most untilStep(); true when the step is due now.
    bool due(std::int64_t ms);
    // The next set-point for the pulse, within [min, max]. Far from the band the steps are coarse;
    // while the pulse still moves towards the band by itself, the set-point is left alone.
    double steer(double pulse, double value, double min, double max, double fine, double coarse);

  private:
    int upper_, lower_;
    double lastPulse_ = -1;
    std::int64_t sinceStep_ = 0;
};

}  // namespace sim
