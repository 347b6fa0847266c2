/*
 * Converts between epoch seconds and calendar fields with integer arithmetic, and supplies the
 * time from either the loop or the system. Both conversions count years from 1 March, which puts
 * the leap day at the year's end, and group them in eras of 400 years, or 146097 days.
 * Clock::localNow joins a clock's seconds and its UTC offset into local fields.
 */
#include "engine/Clock.h"

#include <cstdio>
#include <ctime>

#include "engine/Loop.h"

namespace engine {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (after H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0: 1 March gives 0 and 1 April gives 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, so that the epoch's date gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

CivilTime civilFromEpoch(std::int64_t epochSeconds, std::int32_t offsetSeconds) {
    const std::int64_t s = epochSeconds + offsetSeconds;
    std::int64_t days = s / 86400;
    std::int64_t rest = s % 86400;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 becomes day -1 with
    // 86399 seconds left, 23:59:59 on 1969-12-31.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CivilTime t;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    // Sunday is 0. Adding 11 keeps the sum positive for negative days, and day 0 gives 4.
    t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday

    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365, so the last day of a leap year stays in its
    // year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    return t;
}

// Reads the fields as UTC and ignores the weekday; for local fields the caller has to subtract the
// offset.
std::int64_t epochFromCivil(const CivilTime& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

std::string formatDateTime(const CivilTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

CivilTime Clock::localNow() const {
    // Read once, so that the offset belongs to the same instant as the fields.
    const std::int64_t now = epochSeconds();
    return civilFromEpoch(now, utcOffsetSeconds(now));
}

std::int64_t LoopClock::epochSeconds() const {
    return start_ + loop_.nowMs() / 1000;
}

std::int64_t SystemClock::epochSeconds() const {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::int32_t SystemClock::utcOffsetSeconds(std::int64_t epochSeconds) const {
    const auto t = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    // The offset in force at the given time, daylight saving included, in seconds east of UTC.
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

}  // namespace engine
