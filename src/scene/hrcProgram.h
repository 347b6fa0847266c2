#pragma once
// The heart-rate zone programs: the workout screen with a target heart rate, a duration and (on a
// treadmill) speed or incline as the program type. The console keeps the pulse in the band it is
// sent; the app pushes no set-point until the user moves a slider. With a heart-rate strap the
// console cannot see the pulse the workout goes by: it runs a plain timed workout and the app
// steers the set-point by the workout's heart rate instead.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Composer.h"

struct ScreenServices;

std::unique_ptr<engine::Scene> makeHrcProgramScene(ScreenServices& app);

namespace hrc {

struct Variant {
    bool constant = false;
    int programId = 21;  // 20 constant, 21 interval
    double sliderMin = 50, sliderMax = 160;
};
// A name key with "_hrc_constant" is the constant program; any other the interval program.
Variant variantOf(std::string_view nameKey);

// (220 - age) x 60 / 100, not rounded: age 36 gives 110.4.
double defaultTarget(int age);

struct Band {
    double upper = 0, lower = 0;
};
Band bandOf(const Variant& v, double targetHR);
// "111" on the constant program, "111-131" on the interval program.
std::string targetText(const Variant& v, double targetHR);

// Every few seconds of running, the next set-point for the pulse, within [min, max]: a coarse step
// far from the band, a fine one near it, none inside it or while the pulse already moves towards it.
class Steer {
  public:
    static constexpr std::int64_t kStepMs = 5000;
    static constexpr double kMinWidth = 10;  // the constant program's band (upper = lower) is widened

    explicit Steer(Band band);
    double next(double pulse, double value, double min, double max, double fine, double coarse);

  private:
    double lower_, upper_;
    double lastPulse_ = -1;
};

}  // namespace hrc
