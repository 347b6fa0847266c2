#pragma once
// The per-second record of a workout, kept beside its history row as one blob: what the exports
// are written from. Numbers are stored in fixed units (metres, km/h), not the console's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exporting {

struct Sample {
    std::int64_t utc = 0;       // epoch seconds
    std::uint32_t elapsed = 0;  // the console's workout time, seconds
    double distanceM = 0;       // running total
    double speedKmh = 0;
    std::optional<double> incline;       // percent (treadmill)
    std::optional<int> level;            // resistance level (bike, elliptical)
    std::optional<int> heart;            // absent when the console reported none
    std::optional<int> cadence;          // rpm
    std::optional<std::uint32_t> steps;  // running total
    std::optional<int> power;            // watts
    std::optional<int> calories;         // running total, kcal
    bool paused = false;
    // Route rides: the point on the route and its height.
    std::optional<double> lat, lng, elevationM;
};

// One blob: a small header and a fixed-size entry per sample (42 bytes, 151 KB an hour), built as the
// workout goes, so a long workout holds its record packed. Values out of an entry's range are clamped.
class SampleLog {
  public:
    SampleLog();
    void add(const Sample& s);
    void clear();
    std::size_t size() const { return count_; }
    const std::string& blob() const { return blob_; }

  private:
    std::string blob_;
    std::int64_t first_ = 0;
    std::uint32_t count_ = 0;
};
std::string packSamples(const std::vector<Sample>& samples);
// Absent when the blob is not one of ours or is cut short.
std::optional<std::vector<Sample>> unpackSamples(std::string_view blob);

}  // namespace exporting
