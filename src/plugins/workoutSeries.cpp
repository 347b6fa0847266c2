/*
 * Builds a workout's columns over time from per-second samples or from the text log, then derives
 * the map track, heart-rate figures and zone times from them. Both builders drop moments that run
 * backwards and append one value to each column they fill, so an index means the same moment in
 * all of those. The text log fills no position, elevation, incline or cadence column, which stay
 * empty. Missing readings are NaN, and the heart-rate and track functions skip them instead of
 * counting them as zero.
 */
#include "plugins/workoutSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Clock.h"
#include "engine/NumberText.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Runs one past the end so the last field is pushed too. Empty fields are kept: "a,,b" gives
    // three, and an empty line gives one.
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',') {
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::optional<int> twoDigits(std::string_view text, std::size_t at, std::size_t width = 2) {
    if (at + width > text.size()) return {};
    const auto v = engine::parseInt(text.substr(at, width));
    if (!v) return {};
    return static_cast<int>(*v);
}

// "%m/%d/%Y" and "%H:%M:%S" as seconds on a calendar of their own (the zone does not matter: only
// the differences are used).
std::optional<std::int64_t> lineMoment(std::string_view date, std::string_view time) {
    // The fixed sizes checked here keep the digit positions below within the text.
    if (date.size() != 10 || date[2] != '/' || date[5] != '/' || time.size() != 8 || time[2] != ':' ||
        time[5] != ':')
        return {};
    const auto mo = twoDigits(date, 0), d = twoDigits(date, 3), y = twoDigits(date, 6, 4);
    const auto h = twoDigits(time, 0), mi = twoDigits(time, 3), s = twoDigits(time, 6);
    if (!mo || !d || !y || !h || !mi || !s) return {};
    return engine::epochFromCivil({*y, *mo, *d, *h, *mi, *s});
}

double reading(std::string_view text) {
    const auto v = engine::parseNumber(text);
    // Infinite values become NaN as well, because later code tests for NaN alone.
    return v && std::isfinite(*v) ? *v : kNaN;
}

}  // namespace

std::optional<WorkoutSeries> seriesFromSamples(const std::vector<exporting::Sample>& samples, char device) {
    if (samples.empty()) return {};
    WorkoutSeries s;
    s.device = device;
    auto opt = [](const auto& v) { return v ? static_cast<double>(*v) : kNaN; };
    const std::int64_t first = samples.front().utc;
    for (const auto& x : samples) {
        const double t = static_cast<double>(x.utc - first);
        // Compared with the last kept time: after 100, 101, 91 the samples are dropped until 101
        // is reached again. Equal times stay.
        if (!s.t.empty() && t < s.t.back()) continue;
        s.t.push_back(t);
        s.speed.push_back(x.speedKmh);
        s.distance.push_back(x.distanceM / 1000);
        s.heart.push_back(x.heart && *x.heart > 0 ? *x.heart : kNaN);
        s.calories.push_back(opt(x.calories));
        s.steps.push_back(opt(x.steps));
        s.watts.push_back(opt(x.power));
        s.cadence.push_back(opt(x.cadence));
        // Incline and level share one column; level is used when there is no incline.
        s.incline.push_back(x.incline ? *x.incline : opt(x.level));
        // A position needs both halves, so lat and lng are NaN together.
        s.lat.push_back(x.lat && x.lng ? *x.lat : kNaN);
        s.lng.push_back(x.lat && x.lng ? *x.lng : kNaN);
        s.elevation.push_back(opt(x.elevationM));
        s.pausedAt.push_back(x.paused);
    }
    return s;
}

std::optional<WorkoutSeries> seriesFromDetail(std::string_view detail) {
    WorkoutSeries s;
    std::optional<std::int64_t> first;
    std::size_t start = 0;
    while (start < detail.size()) {
        std::size_t end = detail.find('\n', start);
        if (end == std::string_view::npos) end = detail.size();
        std::string_view line = detail.substr(start, end - start);
        // Moved on before the checks below, so a line skipped with continue cannot be read again.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto f = fields(line);
        if (f.size() != 11) continue;
        const auto at = lineMoment(f[0], f[1]);
        if (!at) continue;
        // The first line with a readable date and time sets the origin: lines at 10:00:05 and
        // 10:00:10 become t = 5 and t = 10.
        if (!first) first = *at;
        // The first line is written five seconds after the start.
        const double t = static_cast<double>(*at - *first) + 5;
        if (!s.t.empty() && t < s.t.back()) continue;  // a clock set back: keep time rising
        s.t.push_back(t);
        const double heart = reading(f[3]);
        s.heart.push_back(heart > 0 ? heart : kNaN);
        s.calories.push_back(reading(f[4]));
        s.steps.push_back(reading(f[5]));
        s.speed.push_back(reading(f[6]));
        s.distance.push_back(reading(f[7]));
        s.watts.push_back(reading(f[8]));
        s.pausedAt.push_back(f[9] == "P");
        // Device and unit are overwritten by each kept line, so the last one decides.
        if (!f[2].empty()) s.device = f[2][0];
        s.metric = f[10] != "E";
    }
    if (s.t.empty()) return {};
    return s;
}

std::vector<engine::Vec2> trackPoints(const WorkoutSeries& s, double width, double height) {
    constexpr double kPi = 3.14159265358979323846;
    const std::size_t n = std::min(s.lat.size(), s.lng.size());
    double south = 90, north = -90, sumLat = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(s.lat[i]) || std::isnan(s.lng[i])) continue;
        south = std::min(south, s.lat[i]);
        north = std::max(north, s.lat[i]);
        sumLat += s.lat[i];
        ++kept;
    }
    if (kept < 2 || width <= 0 || height <= 0) return {};
    // A ride that crosses the antimeridian is measured from its first point, so it stays in one piece.
    double firstLng = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(s.lat[i]) && !std::isnan(s.lng[i])) {
            firstLng = s.lng[i];
            break;
        }
    auto eastOf = [&](double lng) {
        // Brings the difference into -180 to 180. From a first point at 179, a longitude of -179
        // gives -358, then 2 degrees east.
        double d = std::fmod(lng - firstLng, 360.0);
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        return d;
    };
    // Zero is the first point's own offset, so it is a valid start for both bounds.
    double west = 0, east = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(s.lat[i]) || std::isnan(s.lng[i])) continue;
        west = std::min(west, eastOf(s.lng[i]));
        east = std::max(east, eastOf(s.lng[i]));
    }
    // A degree of longitude narrows with latitude, to half its equator length at 60 degrees; the
    // mean latitude serves for the whole ride.
    const double shrink = std::cos(sumLat / static_cast<double>(kept) * kPi / 180);
    const double spanX = (east - west) * shrink, spanY = north - south;
    // The smaller scale fits both ways, and a zero span sets no bound. In a 100 x 50 box, spans of
    // 2 and 0.5 give 50 and 100, so 50 is used and the track is 25 high, with 12.5 left above and
    // below.
    const double scale = std::min(spanX > 0 ? width / spanX : 1e300, spanY > 0 ? height / spanY : 1e300);
    if (!(scale < 1e300)) return {};  // every position the same
    const double offX = (width - spanX * scale) / 2, offY = (height - spanY * scale) / 2;
    std::vector<engine::Vec2> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(s.lat[i]) || std::isnan(s.lng[i])) continue;
        const engine::Vec2 p{static_cast<float>(offX + (eastOf(s.lng[i]) - west) * shrink * scale),
                             static_cast<float>(offY + (north - s.lat[i]) * scale)};
        // Measured from the last point kept, so slow movement adds up until it shows.
        if (!out.empty() && std::hypot(p.x - out.back().x, p.y - out.back().y) < 0.5) continue;
        out.push_back(p);
    }
    return out;
}

WorkoutTotals totalsOf(const History& row, const WorkoutSeries* series) {
    // Text that is no number counts as 0.
    auto num = [](const std::string& text) { return engine::parseNumber(text).value_or(0); };
    WorkoutTotals t{num(row.time), num(row.distance), num(row.speed), num(row.calories),
                    num(row.step), num(row.rpm),      num(row.watt)};
    if (!series) return t;
    double sum = 0, n = 0;
    for (double h : series->heart) {
        if (std::isnan(h)) continue;
        sum += h;
        ++n;
        // The first reading seeds the maximum, so topHeart stays absent without one.
        t.topHeart = std::max(t.topHeart.value_or(h), h);
    }
    if (n > 0) t.avgHeart = sum / n;
    return t;
}

std::array<HeartZone, 5> heartZones(int age) {
    // At age 40 the maximum is 180, so zone 1 is 90 to 108 and zone 5 is 162 to 180.
    const double top = 220.0 - age;
    std::array<HeartZone, 5> z{};
    for (int i = 0; i < 5; ++i)
        z[static_cast<std::size_t>(i)] = {top * (50 + 10 * i) / 100, top * (60 + 10 * i) / 100};
    return z;
}

std::array<double, 5> secondsInZones(const WorkoutSeries& s, int age, double seconds) {
    std::array<double, 5> share{};
    const auto zones = heartZones(age);
    auto zoneOf = [&](double hr) {
        std::size_t z = 0;
        while (z + 1 < zones.size() && hr >= zones[z + 1].low) ++z;
        return z;
    };
    // Each reading stands for the stretch since the one before; paused stretches are not workout
    // time. The workout's own time is then shared out in those proportions, so the zones add up to
    // it wherever a heart rate was read, whatever the log's clock says of the countdown.
    double covered = 0, before = 0;
    for (std::size_t i = 0; i < s.t.size(); ++i) {
        // Samples start at t = 0, so the first reading gets at least one second; otherwise a lone
        // reading would cover no time.
        const double span = i == 0 ? std::max(1.0, s.t[0]) : s.t[i] - before;
        // Updated before the pause check, so the reading after a pause is not charged for the
        // paused stretch.
        before = s.t[i];
        if (s.paused(i)) continue;
        // Time without a heart rate counts here but in no zone. With 300 s covered, 150 s in one
        // zone and 600 s of workout, that zone gets 300 s.
        covered += span;
        if (!std::isnan(s.heart[i])) share[zoneOf(s.heart[i])] += span;
    }
    std::array<double, 5> out{};
    if (covered <= 0) return out;
    for (std::size_t z = 0; z < out.size(); ++z) out[z] = seconds * share[z] / covered;
    return out;
}
