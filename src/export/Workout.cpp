/*
 * Builds a Workout from a stored history row. Totals are parsed from the row's own text, while the
 * detail log gives the machine type, the time zone and a fallback set of records. The detail log
 * is parsed even when per-second samples are given, because the samples carry neither type nor
 * zone. Samples that unpack to at least one entry supply the records; otherwise the log's lines
 * do, and with neither there is no workout. A returned workout therefore has at least one record,
 * which startUtc and endUtc depend on.
 */
#include "export/Workout.h"

#include <cmath>

#include "engine/Clock.h"
#include "engine/NumberText.h"

namespace exporting {

namespace {

// Empty pieces are kept, so "a,,b" gives three and an empty text gives one; the column count
// checked later relies on this. The pieces point into text, which must outlive them.
std::vector<std::string_view> splitOn(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (true) {
        const auto end = text.find(sep, at);
        out.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return out;
        at = end + 1;
    }
}

std::optional<int> field(std::string_view text, std::size_t from, std::size_t length) {
    if (text.size() < from + length) return std::nullopt;
    const auto v = engine::parseInt(text.substr(from, length));
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

// "MM/DD/YYYY" and "HH:MM:SS" as epoch seconds of that wall-clock time.
std::optional<std::int64_t> wallSeconds(std::string_view date, std::string_view time) {
    // The fixed layout is checked first, so the offsets below fall on the digits. Second 60 is let
    // through for leap seconds.
    if (date.size() != 10 || time.size() != 8 || date[2] != '/' || date[5] != '/' || time[2] != ':' ||
        time[5] != ':')
        return std::nullopt;
    engine::CivilTime t;
    const auto month = field(date, 0, 2), day = field(date, 3, 2), year = field(date, 6, 4);
    const auto hour = field(time, 0, 2), minute = field(time, 3, 2), second = field(time, 6, 2);
    if (!month || !day || !year || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    t.year = *year;
    t.month = *month;
    t.day = *day;
    t.hour = *hour;
    t.minute = *minute;
    t.second = *second;
    return engine::epochFromCivil(t);
}

// Reads digits at the places of "2024-03-05 07:08:09". The separators are not compared, and
// anything after the 19th character is ignored.
std::optional<std::int64_t> savetimeSeconds(std::string_view s) {
    if (s.size() < 19) return std::nullopt;
    const auto v = [&](std::size_t from, std::size_t n) { return field(s, from, n); };
    const auto year = v(0, 4), month = v(5, 2), day = v(8, 2), hour = v(11, 2), minute = v(14, 2),
               second = v(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    return engine::epochFromCivil({*year, *month, *day, *hour, *minute, *second, 0});
}

// Zero or less counts as not reported, so a heart column of 0 becomes absent. The upper limit
// keeps the rounded value within int.
std::optional<int> positive(std::string_view text) {
    const auto v = engine::parseNumber(text);
    if (!v || *v <= 0 || *v > 1e6) return std::nullopt;
    return static_cast<int>(std::lround(*v));
}

struct DetailRecords {
    std::vector<Sample> records;
    char type = 'T';
};

// The five-second lines as records; their times are local, so the row's savetime (UTC, stored with
// the last line) gives the zone.
std::optional<DetailRecords> fromDetailLog(const History& row, std::int32_t* offset) {
    DetailRecords out;
    std::vector<std::int64_t> wall;
    for (std::string_view line : splitOn(row.detail, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const auto f = splitOn(line, ',');
        // Columns in order: date, time, machine type, heart, calories, steps, speed, distance,
        // power, pause mark, unit. A line that does not fit is skipped and the rest still count.
        if (f.size() != 11) continue;
        const auto when = wallSeconds(f[0], f[1]);
        const auto speed = engine::parseNumber(f[6]), distance = engine::parseNumber(f[7]);
        if (!when || !speed || !distance || f[2].size() != 1) continue;
        // Lines marked E are in miles: 3.1 becomes 4.989 km, stored as about 4989 m. Speed is
        // scaled by the same factor.
        const double toKm = f[10] == "E" ? 1.609344 : 1;
        Sample s;
        s.distanceM = std::max(0.0, *distance * toKm * 1000);
        s.speedKmh = std::max(0.0, *speed * toKm);
        s.heart = positive(f[3]);
        s.calories = positive(f[4]);
        if (const auto steps = positive(f[5])) s.steps = static_cast<std::uint32_t>(*steps);
        s.power = positive(f[8]);
        s.paused = f[9] == "P";
        // Overwritten by each accepted line, so the last one decides the type.
        out.type = f[2][0];
        out.records.push_back(s);
        // Kept in step with the records by index; their utc can only be filled in once the zone is
        // known from the last line.
        wall.push_back(*when);
    }
    if (out.records.empty()) return std::nullopt;
    // Zones are whole quarter hours; the last line and the row were written in the same second.
    std::int32_t zone = 0;
    // A last line at 18:00:03 with a savetime of 16:00:01 differs by 7202 s, or 8.002 quarter
    // hours, which rounds to 7200. Without a readable savetime the zone stays 0 and the local
    // times are taken as UTC.
    if (const auto saved = savetimeSeconds(row.savetime)) {
        zone =
            static_cast<std::int32_t>(std::lround(static_cast<double>(wall.back() - *saved) / 900.0) * 900);
    }
    *offset = zone;
    for (std::size_t i = 0; i < wall.size(); ++i) out.records[i].utc = wall[i] - zone;
    // A clock set back while the log ran must not make the records go back in time.
    for (std::size_t i = 1; i < out.records.size(); ++i)
        out.records[i].utc = std::max(out.records[i].utc, out.records[i - 1].utc);
    return out;
}

// Speed matters only for the default, the treadmill. Exactly 6.5 km/h counts as a run.
Kind kindOf(char type, double averageKmh) {
    switch (type) {
        case 'B':
            return Kind::Bike;
        case 'E':
            return Kind::Elliptical;
        case 'S':
            return Kind::Stepper;
        default:
            return averageKmh < kWalkBelowKmh ? Kind::TreadmillWalk : Kind::TreadmillRun;
    }
}

}  // namespace

std::optional<Workout> workoutFromHistory(const History& row, std::optional<std::string_view> samples,
                                          std::string* error) {
    Workout w;
    w.id = row.id;
    w.programeName = row.programeName;
    const double km = engine::parseNumber(row.distance).value_or(0);
    w.distanceM = std::isfinite(km) && km > 0 ? km * 1000 : 0;
    const double time = engine::parseNumber(row.time).value_or(0);
    // Missing, negative or non-finite times become 0. The cap fits a long even where that has 32
    // bits.
    w.timerS = std::isfinite(time) && time > 0
                   ? static_cast<std::uint32_t>(std::min(std::lround(time), 0xFFFFFFFL))
                   : 0;
    const double cal = engine::parseNumber(row.calories).value_or(0);
    w.calories = std::isfinite(cal) && cal > 0 ? static_cast<int>(std::min(std::lround(cal), 65534L)) : 0;
    // In km/h: 5000 m in 3000 s gives 6.0, a walk on a treadmill. With no time the average is 0,
    // also a walk.
    const double average = w.timerS > 0 ? w.distanceM / 1000 / (w.timerS / 3600.0) : 0;

    // The detail log still tells the console's type and the zone when samples exist.
    std::int32_t zone = 0;
    auto detail = fromDetailLog(row, &zone);
    w.utcOffset = zone;
    const char type = detail ? detail->type : 'T';
    w.kind = kindOf(type, average);

    if (samples) {
        // A blob that is damaged or holds no entries is not an error; the detail log's records are
        // used instead.
        if (auto unpacked = unpackSamples(*samples); unpacked && !unpacked->empty()) {
            w.records = std::move(*unpacked);
            return w;
        }
    }
    if (!detail) {
        if (error) *error = "workout " + engine::intText(row.id) + " has no record to export";
        return std::nullopt;
    }
    w.records = std::move(detail->records);
    return w;
}

}  // namespace exporting
