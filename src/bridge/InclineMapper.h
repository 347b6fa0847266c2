#pragma once
// Turns a road's grade into what the machine is set to: incline on a treadmill, a level on a bike.
// The target is gain × grade + offset between floor and ceiling, averaged over the last few
// seconds, and the output follows it by at most a fixed change per second, so a motor never jerks
// on a noisy or steep road. Stepped once a second by its owner.

#include <deque>
#include <optional>

namespace bridge {

struct MapperSettings {
    double gain = 1;
    double offset = 0;
    std::optional<double> floor, ceiling;  // none: the machine's own limits hold
    double maxChangePerSecond = 1;         // 0: no limit
    int smoothingSeconds = 3;              // samples averaged; 1: none
    bool operator==(const MapperSettings&) const = default;
};

class InclineMapper {
  public:
    explicit InclineMapper(MapperSettings settings = {}) : settings_(settings) {}
    const MapperSettings& settings() const { return settings_; }

    // The machine's value now: where the output starts from.
    void reset(double current);
    void setGrade(double gradePct) { grade_ = gradePct; }
    // Back to no grade: a direct target took over.
    void clear() { grade_.reset(); }
    bool active() const { return grade_.has_value(); }
    // One second on: the value to set, or absent before any grade came.
    std::optional<double> step();

  private:
    MapperSettings settings_;
    std::optional<double> grade_;
    std::optional<double> out_;
    std::deque<double> window_;
};

}  // namespace bridge
