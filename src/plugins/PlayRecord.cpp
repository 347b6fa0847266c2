// The workout's record: the five-second detail log and the history row stored when it ends.

#include <cmath>

#include "App.h"
#include "engine/NumberText.h"
#include "plugins/PlayDelegate.h"
#include "plugins/tools.h"

namespace {

constexpr std::int64_t kDetailMs = 5000;
constexpr double kKmPerMile = 1.609344;

// Rounded to tenths, halves up, with a "0" in front when the value was below 10 before rounding.
std::string tenthsField(double v) {
    const long long hundredths = std::llround(v * 100);
    const double tenths = static_cast<double>((hundredths + 5) / 10) / 10;
    return (v < 10 ? "0" : "") + tools::numText(tenths);
}

std::string twoDigits(int v) { return engine::paddedInt(v, 2); }

}  // namespace

void PlayDelegate::armDetailLog() {
    if (detailArmed_) return;
    detailArmed_ = true;
    app_.loop().after(kDetailMs, [this, workout = workout_] { detailStep(workout); });
}

void PlayDelegate::detailStep(std::uint64_t workout) {
    // A screen built since then has a workout of its own.
    if (workout != workout_ || app_.state.isEnd) return;
    addCurrentStatusToDetailString();
    app_.loop().after(kDetailMs, [this, workout] { detailStep(workout); });
}

void PlayDelegate::addCurrentStatusToDetailString() {
    const auto& s = app_.state;
    const engine::CivilTime now = app_.env().clock.localNow();
    const std::string& d = s.device;
    const char* type = d == "DEV_Bike" ? "B" : d == "DEV_Stepper" ? "S" : d == "DEV_Elliptical" ? "E" : "T";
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
    app_.reportStorageProblem();  // a workout kept for the next start, when it did not reach the file
    if (id && user && !user->ovyUserId.empty()) callHook(app_.hooks.uploadAfterWorkout, *id);
}
