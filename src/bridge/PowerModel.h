#pragma once
// Target power on a bike: which resistance level gives the watts asked at the rider's cadence. The
// model starts from a guess of watts per revolution for each level and corrects itself from what
// the console reports: each reading at a level refines that level, and the levels not ridden yet
// follow the nearest level that was.

#include <map>
#include <optional>

namespace bridge {

class PowerModel {
  public:
    PowerModel(int minLevel, int maxLevel)
        : min_(minLevel), max_(maxLevel < minLevel ? minLevel : maxLevel) {}

    // Watts at a level and cadence, as the model thinks now.
    double watts(int level, double rpm) const;
    // The level whose watts at this cadence come nearest the target.
    int levelFor(double targetWatts, double rpm) const;
    // A reading: the console said `watts` at this level and cadence.
    void learn(int level, double rpm, double watts);
    // The most the model thinks the bike gives at a brisk cadence: the top of its power range.
    double topWatts() const { return watts(max_, 100); }

  private:
    double guess(int level) const;  // watts per rpm before any reading
    double correction(int level) const;

    int min_, max_;
    std::map<int, double> corrections_;  // learnt factor on the guess, per level ridden
};

}  // namespace bridge
