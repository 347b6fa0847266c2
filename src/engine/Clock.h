#pragma once
// Wall-clock time, injected so tests can pin "now" and the time zone.

#include <cstdint>
#include <string>

namespace engine {

class Loop;

struct CivilTime {
    int year = 1970, month = 1, day = 1;  // month 1..12
    int hour = 0, minute = 0, second = 0;
    int weekday = 4;  // 0 = Sunday
};

// Calendar fields of epoch seconds shifted by offsetSeconds (0 gives UTC).
CivilTime civilFromEpoch(std::int64_t epochSeconds, std::int32_t offsetSeconds = 0);
// Epoch seconds of a UTC calendar time.
std::int64_t epochFromCivil(const CivilTime& t);
// "YYYY-MM-DD HH:MM:SS", the form SQLite's DATETIME gives.
std::string formatDateTime(const CivilTime& t);

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t epochSeconds() const = 0;
    // Offset of the local zone from UTC at the given moment.
    virtual std::int32_t utcOffsetSeconds(std::int64_t epochSeconds) const = 0;

    CivilTime localNow() const;
    CivilTime utcNow() const { return civilFromEpoch(epochSeconds()); }
};

// A clock pinned to a start moment that follows the loop's time: a 40-minute workout in virtual
// time is also 40 minutes of wall-clock time.
class LoopClock final : public Clock {
  public:
    LoopClock(const Loop& loop, std::int64_t startEpochSeconds, std::int32_t offsetSeconds)
        : loop_(loop), start_(startEpochSeconds), offset_(offsetSeconds) {}
    std::int64_t epochSeconds() const override;
    std::int32_t utcOffsetSeconds(std::int64_t) const override { return offset_; }

  private:
    const Loop& loop_;
    std::int64_t start_;
    std::int32_t offset_;
};

// The machine's clock and time zone.
class SystemClock final : public Clock {
  public:
    std::int64_t epochSeconds() const override;
    std::int32_t utcOffsetSeconds(std::int64_t epochSeconds) const override;
};

}  // namespace engine
