// The workout's record: the five-second detail log, the per-second samples and the history row
// stored when it ends.

#include <algorithm>
#include <cmath>

#include "device/DeviceTraits.h"
#include "engine/NumberText.h"
#include "plugins/PlayDelegate.h"
#include "plugins/tools.h"

namespace {

constexpr std::int64_t kDetailMs = 5000;
constexpr std::int64_t kSampleMs = 1000;
constexpr double kKmPerMile = 1.609344;

// Rounded to tenths, halves up, with a "0" in front when the value was below 10 before rounding.
std::string tenthsField(double v) {
    // Integer division drops the last digit after 5 is added: 5.25 gives 525, then 530 / 10 = 53,
    // so the field reads "05.3".
    const long long hundredths = std::llround(v * 100);
    const double tenths = static_cast<double>((hundredths + 5) / 10) / 10;
    return (v < 10 ? "0" : "") + tools::numText(tenths);
}

std::string twoDigits(int v) {
    return engine::paddedInt(v, 2);
}

}  // namespace

void PlayDelegate::armDetailLog() {
    if (detailArmed_) return;
    detailArmed_ = true;
    app_.loop.after(kDetailMs, [this, workout = workout_] { detailStep(workout); });
    app_.loop.after(kSampleMs, [this, workout = workout_] { sampleStep(workout); });
}

void PlayDelegate::sampleStep(std::uint64_t workout) {
    if (workout != workout_ || app_.state.isEnd) return;
    const auto& s = app_.state;
    // From the first second the console counts (the countdown is not the workout), through pauses.
    if (samples_.size() > 0 || (s.isStart && (s.time > 0 || s.isCanLoopAskBT))) samples_.add(currentSample());
    app_.loop.after(kSampleMs, [this, workout] { sampleStep(workout); });
}

exporting::Sample PlayDelegate::currentSample() const {
    const auto& s = app_.state;
    const double toKm = s.setting.isMetric == 1 ? 1 : kKmPerMile;
    const auto reported = [](const std::optional<double>& v) -> std::optional<int> {
        // The console sends 0 for a sensor it does not have.
        if (!v || *v <= 0) return std::nullopt;
        return static_cast<int>(std::lround(*v));
    };
    exporting::Sample out;
    out.utc = app_.clock.epochSeconds();
    out.elapsed = static_cast<std::uint32_t>(std::max(0.0, s.time));
    out.distanceM = s.distance.value_or(0) * toKm * 1000;
    out.speedKmh = s.speed * toKm;
    if (device::traitsOf(s.device).samplesIncline) {
        out.incline = s.cmdIncline;
    } else {
        out.level = static_cast<int>(std::lround(s.cmdResistance));
    }
    out.heart = reported(s.heart);
    out.cadence = reported(s.rpm);
    if (const auto steps = reported(s.step)) out.steps = static_cast<std::uint32_t>(*steps);
    out.power = reported(s.watt);
    out.calories = reported(s.cal);
    out.paused = s.isPause;
    if (app_.hooks.routePoint) {
        if (const auto at = app_.hooks.routePoint()) {
            out.lat = at->lat;
            out.lng = at->lng;
            out.elevationM = at->elevationM;
        }
    }
    return out;
}

void PlayDelegate::detailStep(std::uint64_t workout) {
    // A screen built since then has a workout of its own.
    if (workout != workout_ || app_.state.isEnd) return;
    addCurrentStatusToDetailString();
    app_.loop.after(kDetailMs, [this, workout] { detailStep(workout); });
}

void PlayDelegate::addCurrentStatusToDetailString() {
    const auto& s = app_.state;
    const engine::CivilTime now = app_.clock.localNow();
    const char type = device::traitsOf(s.device).detailLetter;
    std::string line;
    line.reserve(64);
    line += twoDigits(now.month) + "/" + twoDigits(now.day) + "/" + engine::intText(now.year);
    line += "," + twoDigits(now.hour) + ":" + twoDigits(now.minute) + ":" + twoDigits(now.second);
    line += ",";
    line += type;
    line += "," + tools::numText(s.heart.value_or(0));
    line += "," + tools::numText(s.cal.value_or(0));
    line += "," + tools::numText(s.step.value_or(0));
    line += "," + tenthsField(s.speed);
    line += "," + tenthsField(s.distance.value_or(0));
    line += "," + tools::numText(s.watt.value_or(0) + 1000).substr(1);
    line += ",";
    line += s.isPause ? "P" : s.isEnd ? "S" : "";
    line += ",";
    line += s.setting.isMetric == 1 ? "M" : "E";
    app_.state.detail += line;
    app_.state.detail += "\r\n";
}

void PlayDelegate::saveGameData() {
    stopGame();
    auto& s = app_.state;
    if (s.time <= 10) return;
    const double km = s.setting.isMetric == 1 ? s.distance.value_or(0) : s.distance.value_or(0) * kKmPerMile;
    const double average = km / (s.time / 3600);
    addCurrentStatusToDetailString();
    samples_.add(currentSample());  // the end, as the row has it

    const auto user = app_.db.getCurrentUser();
    History row;
    row.programeName = s.programeName;
    row.distance = tools::numText(km);
    row.time = tools::numText(s.time);
    row.calories = tools::numText(s.cal.value_or(0));
    row.speed = tools::numText(average);
    row.step = tools::numText(s.step.value_or(0));
    row.rpm = tools::numText(s.rpm.value_or(0));
    row.watt = tools::numText(s.watt.value_or(0));
    row.heart = tools::numText(s.heart.value_or(0));
    row.detail = s.detail;
    row.currentUserId = engine::intText(user ? user->id : s.user.id);
    const auto id = app_.db.insertHistory(row);
    storedId_ = id;
    app_.reportStorageProblem();  // a workout kept for the next start, when it did not reach the file
    // Without its samples a row still exports, from its detail log.
    if (id) app_.db.insertSamples(*id, samples_.blob());
    if (id && user && !user->ovyUserId.empty()) callHook(app_.hooks.uploadAfterWorkout, *id);
}
