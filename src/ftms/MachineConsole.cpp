/*
 * Makes a fitness machine behind a MachineClient answer as a console that speaks frames of ten hex
 * digits. speakString() checks a frame, sync() brings the workout up to the present, and handle()
 * answers from the state kept here or sends an op through command(). Answers wait in answers_ and
 * leave in order through flush(). Data and status from the machine update latest_ and status_,
 * while sync() adds up time, distance and steps and drives presets, heart programs and the planned
 * end. alive_ is replaced with each link, so callbacks holding the old one do nothing.
 */
#include "ftms/MachineConsole.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "device/DeviceTraits.h"

namespace ftms {
namespace {

constexpr double kKmPerMile = 1.609344;

std::string hex2(long v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Saturates instead of wrapping: 300 gives "FF" and -5 gives "00".
    const auto b = static_cast<unsigned>(std::clamp(v, 0L, 255L));
    return {kDigits[b >> 4], kDigits[b & 15]};
}

std::string word(double v) {
    // The fraction is cut off and the high byte goes first: 300.7 gives 300, "012C".
    const long w = std::clamp(static_cast<long>(std::floor(v)), 0L, 65535L);
    return hex2(w >> 8) + hex2(w & 255);
}

std::string value(const std::string& bytes345) {
    return "A1AA" + bytes345;
}
const std::string kNoValue = "A1FF000000";

// Limits travel as byte 3 "." byte 4 in decimal: hundredths 01..09 cannot be written that way.
std::string dotDigits(double v) {
    // The small addition keeps 12 from turning into 11 when a conversion leaves it a hair short.
    // 12.07 has h = 7, which becomes 10 and is sent as 0C 0A; 19.997 has h = 100, which carries to
    // 20 and 0.
    long whole = static_cast<long>(std::floor(v + 1e-9));
    long h = std::lround((v - static_cast<double>(whole)) * 100);
    if (h >= 1 && h <= 9) h = h < 5 ? 0 : 10;
    if (h >= 100) {
        ++whole;
        h = 0;
    }
    return value(hex2(whole) + hex2(h) + "00");
}

// Magnitude, then a sign byte: -3 gives "A1AA030100".
std::string signedValue(long v) {
    return value(hex2(std::labs(v)) + (v < 0 ? "01" : "00") + "00");
}

}  // namespace

MachineConsole::MachineConsole(engine::Loop& loop, Central& central)
    : loop_(loop),
      client_(loop, central,
              {
                  .ready =
                      [this](const MachineInfo& info) {
                          // No set-point has been sent yet, so these start at the bottom of their
                          // ranges, the incline at 0 or the nearest value allowed.
                          speedSet_ = speedRange().min;
                          inclineSet_ = std::clamp(0.0, inclineRange().min, inclineRange().max);
                          levelSet_ = levelRange().min;
                          (void)info;
                          // Control first; the app's handshake may read the machine either way.
                          client_.send({Op::RequestControl, {}}, [this](Result) {
                              if (up_) return;
                              up_ = true;
                              // The clock starts here, so the first sync() does not count time
                              // before the link.
                              lastSync_ = loop_.nowMs();
                              deliverConnecting();
                          });
                      },
                  .data = [this](const MachineData& d) { onData(d); },
                  .status = [this](const ftms::Status& s) { onStatus(s); },
                  .notice =
                      [this](const std::string& text) {
                          if (onNotice) onNotice(text);
                      },
                  .log =
                      [this](const std::string& line) {
                          if (onLog) onLog(line);
                      },
                  .failed =
                      [this] {
                          if (!up_) {
                              deliverDisconnecting();
                              return;
                          }
                          up_ = false;
                          deliverDisconnecting();
                      },
              }) {}

MachineConsole::~MachineConsole() = default;

void MachineConsole::connect() {
    alive_ = std::make_shared<bool>(true);  // answers of an earlier link stay unsaid
    forgetAnswers();
    up_ = false;
    status_ = Status::Idle;
    keyOut_ = false;
    latest_ = {};
    metric_ = true;
    program_.reset();
    preset_.reset();
    heartZone_.reset();
    // Comes last because open() fails the ops left from an earlier link, and their callbacks must
    // find the old alive_ already gone.
    client_.open();
}

void MachineConsole::drop() {
    alive_ = std::make_shared<bool>(true);
    forgetAnswers();
    const bool was = up_;
    up_ = false;
    client_.close();
    if (was) {
        // client_.close() raises no failed event, so the news is sent from here. It goes through
        // the loop so that the caller returns first, and a connect() or close() before then
        // replaces alive_ and silences it.
        loop_.after(0, [alive = std::weak_ptr<bool>(alive_), this] {
            if (alive.lock()) deliverDisconnecting();
        });
    }
}

void MachineConsole::close() {
    alive_ = std::make_shared<bool>(true);
    forgetAnswers();
    up_ = false;
    client_.close();
}

// Takes a place in the line before the answer is known, with the earliest time it may leave.
// forgetAnswers() does not reset the ids, so a late fill() cannot hit a newer slot.
std::uint64_t MachineConsole::reserve() {
    answers_.push_back({++nextAnswer_, std::nullopt, loop_.nowMs() + kAnswerMs});
    return nextAnswer_;
}

void MachineConsole::fill(std::uint64_t id, std::string frame) {
    for (auto& a : answers_)
        if (a.id == id) a.frame = std::move(frame);
    flush();
}

void MachineConsole::flush() {
    // Stops at the first slot still empty, so a filled one behind it waits and answers keep the
    // order in which their slots were taken.
    while (!answers_.empty() && answers_.front().frame && !flushTimer_) {
        const std::int64_t wait = answers_.front().notBefore - loop_.nowMs();
        if (wait > 0) {
            flushTimer_ = loop_.after(wait, [alive = std::weak_ptr<bool>(alive_), this] {
                if (!alive.lock()) return;
                // Must be 0 before flush(), whose loop does not run while a timer is set.
                flushTimer_ = 0;
                flush();
            });
            return;
        }
        const std::string frame = std::move(*answers_.front().frame);
        // Removed before delivery, since the receiver may speak again and come back into flush().
        // Without a link the frame is dropped.
        answers_.pop_front();
        if (up_) deliverFrame(frame);
    }
}

void MachineConsole::forgetAnswers() {
    answers_.clear();
    if (flushTimer_) loop_.cancel(flushTimer_);
    flushTimer_ = 0;
}

void MachineConsole::speakString(const std::string& text) {
    // Text that is not ten hex digits is ignored without an answer.
    if (!up_ || text.size() != 10 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return;
    std::string hex = text;
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto bytes = parseHex(hex);
    int b[6] = {};
    // Counted from 1, so b[1] is the code itself: "D00C320000" gives b[2] = 12 and b[3] = 50.
    for (int i = 1; i <= 5; ++i) b[i] = (*bytes)[static_cast<std::size_t>(i - 1)];
    // Time up to now is counted under the old status before the command can change it.
    sync();
    handle(hex.substr(0, 2), b);
}

// The slot is taken before the op goes out, so the answer keeps its place however long the machine
// takes. onSuccess runs before fill(), so the state is already updated when the app hears back.
void MachineConsole::command(const std::string& code, const Request& r, std::function<void()> onSuccess) {
    const std::uint64_t slot = reserve();
    client_.send(r, [alive = std::weak_ptr<bool>(alive_), this, code, slot,
                     onSuccess = std::move(onSuccess)](Result res) {
        if (!alive.lock()) return;
        if (res == Result::Success && onSuccess) onSuccess();
        fill(slot, code + (res == Result::Success ? "AA000000" : "FF000000"));
    });
}

void MachineConsole::handle(const std::string& c, const int (&b)[6]) {
    const std::string ok = c + "AA000000", refused = c + "FF000000";
    const MachineKind kind = client_.info().kind;
    if (c == "04" || c == "C2" || c == "EC") return answerLater(ok);
    if (c == "02") {
        const char* type = kind == MachineKind::Treadmill    ? "11"
                           : kind == MachineKind::IndoorBike ? "22"
                                                             : "44";
        return answerLater(std::string("02AA") + type + "0000");
    }
    if (c == "05") return;  // the app leaves; no answer
    if (c == "66") {
        programKind_ = b[2];
        return answerLater(ok);
    }
    if (c == "67") {
        programLevel_ = b[2];
        return answerLater(ok);
    }
    if (c == "E9") {
        if (b[2] != 0xAA && b[2] != 0xFF) return answerLater(refused);
        metric_ = b[2] == 0xAA;
        return answerLater(ok);
    }
    if (c == "E4" || c == "E6") return answerLater(ok);
    if (c == "61") {
        // Only stored, like the time, the level and the heart band; startWorkout() reads them when
        // a fresh workout begins.
        program_ = b[2];
        return answerLater(ok);
    }
    if (c == "62") {
        // High byte first: 07 08 is 7 * 256 + 8 = 1800 seconds.
        pendingSeconds_ = b[2] * 256 + b[3];
        return answerLater(ok);
    }
    if (c == "65") {
        heartZone_ = std::pair{b[2], b[3]};
        return answerLater(ok);
    }
    if (c == "E1") {
        if (keyOut_) return answerLater(refused);
        // Noted before the op is sent, to tell a new workout from a resumed one.
        const bool fresh = status_ == Status::Idle;
        return command(c, {Op::StartOrResume, {}}, [this, fresh] {
            // While the workout is not yet running this only moves lastSync_ on, so the pause and
            // the wait for the machine are not counted as exercise.
            sync();
            if (fresh && status_ != Status::Run) startWorkout();
            status_ = Status::Run;
        });
    }
    if (c == "E0") {
        if (status_ != Status::Run) return answerLater(ok);
        // Closes the running time before the status leaves Run, which happens at once and not on
        // the machine's answer.
        sync();
        status_ = Status::Pause;
        return command(c, {Op::StopOrPause, StopKind::Pause});
    }
    if (c == "E2") {
        sync();
        const bool moving = status_ != Status::Idle;
        status_ = Status::Idle;
        pendingSeconds_ = plannedSeconds_ = 0;
        program_.reset();
        preset_.reset();
        heartZone_.reset();
        heartProgram_ = false;
        if (!moving) return answerLater(ok);
        return command(c, {Op::StopOrPause, StopKind::Stop});
    }
    if (c == "D0") {
        if (!treadmill() || b[3] > 99) return answerLater(refused);
        // b[3] counts hundredths, hence the limit of 99. 06 32 in miles is 6.5, or about 10.46
        // km/h; the clamp and the op work in km/h.
        const double unit = b[2] + b[3] / 100.0;
        const Range r = speedRange();
        const double kmh = std::clamp(metric_ ? unit : unit * kKmPerMile, r.min, std::max(r.min, r.max));
        return command(c, {Op::TargetSpeed, kmh}, [this, kmh] {
            speedSet_ = kmh;
            // A change made by hand is kept as an offset from the profile: 9 asked where the
            // segment says 8 stores +1, and a next segment of 10 then runs at 11.
            if (preset_ && preset_->segment >= 0)
                preset_->speedOffset =
                    kmh - preset_->profiles.speed[static_cast<std::size_t>(preset_->segment)];
        });
    }
    if (c == "D2" && !bike()) {
        const Range r = inclineRange();
        // A 1 in b[3] makes the incline negative: 03 01 is -3. The inner max keeps the clamp's
        // bounds in order even if the rounded range is reversed.
        const double v = std::clamp(double(b[3] == 1 ? -b[2] : b[2]), r.min, std::max(r.min, r.max));
        return command(c, {Op::TargetInclination, v}, [this, v] {
            inclineSet_ = v;
            if (preset_ && preset_->segment >= 0)
                preset_->inclineOffset =
                    v - preset_->profiles.incline[static_cast<std::size_t>(preset_->segment)];
        });
    }
    if (c == "D2" || c == "D3") {
        // The bike's level travels on the incline channel.
        if (!client_.info().resistance && !(client_.info().features.targets & target::Resistance))
            return answerLater(refused);
        const Range r = levelRange();
        const double v = std::clamp(double(b[2]), r.min, std::max(r.min, r.max));
        return command(c, {Op::TargetResistance, v}, [this, v, c] {
            levelSet_ = v;
            if (preset_ && preset_->segment >= 0) {
                const auto at = static_cast<std::size_t>(preset_->segment);
                // applySegment() reads a bike's level from the incline profile, so its offset is
                // kept there too.
                if (bike())
                    preset_->inclineOffset = v - preset_->profiles.incline[at];
                else
                    preset_->resistanceOffset = v - preset_->profiles.resistance[at];
            }
        });
    }
    if (c == "A1") return answerLater(query(hex2(b[2])));
    answerLater(refused);
}

std::string MachineConsole::query(const std::string& code) {
    const bool hasLevel = !treadmill() && (client_.info().resistance || reading(Field::Resistance));
    if (code == "81") return value(metric_ ? "AA0000" : "FF0000");
    if (code == "72") return dotDigits(unitSpeed(speedRange().min));
    if (code == "71") return dotDigits(unitSpeed(speedRange().max));
    if (code == "74") return hasLevel ? value(hex2(std::lround(levelRange().max)) + "0000") : kNoValue;
    if (code == "75")
        return value(hex2(std::lround(bike() ? levelRange().max : inclineRange().max)) + "0000");
    if (code == "76") return signedValue(std::lround(bike() ? levelRange().min : inclineRange().min));
    if (code == "82") {
        // Whole units and hundredths: 10.46 is 1046, sent as 0A 2E. Hundredths of 1 to 9 go out as
        // they are here, unlike in dotDigits().
        const long h = std::lround(unitSpeed(speedNow()) * 100);
        return value(hex2(h / 100) + hex2(h % 100) + "00");
    }
    if (code == "83") {
        if (bike()) return signedValue(std::lround(reading(Field::Resistance).value_or(levelSet_)));
        return signedValue(std::lround(reading(Field::Incline).value_or(inclineSet_)));
    }
    if (code == "84") {
        if (treadmill()) return kNoValue;
        return value(word(status_ == Status::Run ? reading(Field::InstPower).value_or(0) : 0) + "00");
    }
    if (code == "85") {
        const double d = metric_ ? distanceKm() : distanceKm() / kKmPerMile;
        // Rounded down and held at 255.99, the most the two bytes can carry this way.
        const long h = std::min(25599L, static_cast<long>(std::floor(d * 100 + 1e-6)));
        return value(hex2(h / 100) + hex2(h % 100) + "00");
    }
    // No hand on the grips reads 0, as on the console.
    if (code == "86") return value(hex2(std::lround(reading(Field::HeartRate).value_or(0))) + "0000");
    if (code == "87") {
        const double e = reading(Field::TotalEnergy).value_or(0);
        return value(word(std::max(0.0, e - energyBase_.value_or(0))) + "00");
    }
    if (code == "88") return bike() ? kNoValue : value(word(steps_) + "00");
    if (code == "89") {
        const int elapsed = static_cast<int>(elapsedMs_ / 1000);
        // Counts down with a planned time and up without: 1800 planned and 75 gone leave 1725
        // seconds, sent as 0, 28 and 45.
        const int t = plannedSeconds_ > 0 ? std::max(0, plannedSeconds_ - elapsed) : elapsed;
        return value(hex2(t / 3600) + hex2(t % 3600 / 60) + hex2(t % 60));
    }
    if (code == "8A") {
        if (treadmill()) return kNoValue;
        // Without a cadence, two steps are taken as one turn.
        const double rpm = reading(Field::InstCadence).value_or(reading(Field::StepRate).value_or(0) / 2);
        return value(word(status_ == Status::Run ? std::round(rpm) : 0) + "00");
    }
    if (code == "8C")
        return hasLevel ? value(hex2(std::lround(reading(Field::Resistance).value_or(levelSet_))) + "0000")
                        : kNoValue;
    if (code == "91") return value(hex2(static_cast<int>(keyOut_ ? Status::SafeKeyLost : status_)) + "0000");
    return kNoValue;
}

Range MachineConsole::speedRange() const {
    // A range with a top of 0 counts as none, and a default for the kind of machine is used.
    if (const auto& r = client_.info().speed; r && r->max > 0) return *r;
    return treadmill() ? Range{0.8, 20, 0.1} : Range{0.5, 60, 0.1};
}

Range MachineConsole::inclineRange() const {
    // Rounded inwards to whole numbers, as the commands carry them: -2.5 to 12.5 becomes -2 to 12.
    // Without a range, 0 to 0 holds the incline flat.
    if (const auto& r = client_.info().inclination) return {std::ceil(r->min), std::floor(r->max), 1};
    return {0, 0, 1};
}

Range MachineConsole::levelRange() const {
    if (const auto& r = client_.info().resistance) return {std::ceil(r->min), std::floor(r->max), 1};
    return {1, 16, 1};
}

double MachineConsole::unitSpeed(double kmh) const {
    return metric_ ? kmh : kmh / kKmPerMile;
}

double MachineConsole::speedNow() const {
    if (status_ != Status::Run) return 0;
    return reading(Field::InstSpeed).value_or(0);
}

double MachineConsole::distanceKm() const {
    // The machine's own metres since the base when both are known, otherwise the distance sync()
    // adds up from the speed.
    if (const auto d = reading(Field::TotalDistance); d && distanceBase_)
        return std::max(0.0, *d - *distanceBase_) / 1000;
    return ownDistanceKm_;
}

void MachineConsole::onData(const MachineData& d) {
    // Comes before latest_ changes, so the time just passed is counted at the speed that held
    // during it.
    sync();
    // A machine that only streams once it runs, or counts from where it stopped last time.
    if (status_ != Status::Idle) {
        // The first reading becomes the base. One below the base means the counter started over,
        // so the base turns 0: after a base of 500, a reading of 20 counts as 20 m.
        if (const auto m = d.get(Field::TotalDistance); m && (!distanceBase_ || *m < *distanceBase_))
            distanceBase_ = distanceBase_ ? 0.0 : *m;
        if (const auto e = d.get(Field::TotalEnergy); e && (!energyBase_ || *e < *energyBase_))
            energyBase_ = energyBase_ ? 0.0 : *e;
    }
    latest_ = d;
}

void MachineConsole::onStatus(const ftms::Status& s) {
    sync();
    switch (s.code) {
        case StatusCode::StoppedBySafetyKey:
            keyOut_ = true;
            if (status_ == Status::Run) status_ = Status::Pause;
            break;
        case StatusCode::StoppedByUser:
            if (status_ == Status::Run) status_ = Status::Pause;
            break;
        case StatusCode::StartedByUser:
            keyOut_ = false;
            // Resumes only from Pause; a start made at the machine while Idle does not begin a
            // workout here.
            if (status_ == Status::Pause) status_ = Status::Run;
            break;
        default:
            break;
    }
}

void MachineConsole::sync() {
    const std::int64_t now = loop_.nowMs();
    const std::int64_t dt = now - lastSync_;
    // Moved on even when nothing is counted, so that paused time is dropped and not added later.
    lastSync_ = now;
    if (dt <= 0 || status_ != Status::Run || keyOut_) return;
    elapsedMs_ += dt;
    const double minutes = static_cast<double>(dt) / 60000.0;
    ownDistanceKm_ += reading(Field::InstSpeed).value_or(0) * minutes / 60;
    if (treadmill()) {
        const double kmh = reading(Field::InstSpeed).value_or(0);
        // An estimate from the speed: at 10 km/h, 90 + 70 = 160 steps a minute.
        steps_ += kmh > 0 ? (90 + 7 * kmh) * minutes : 0;
    } else if (!bike()) {
        steps_ += reading(Field::StepRate).value_or(2 * reading(Field::InstCadence).value_or(0)) * minutes;
    }
    if (heartProgram_) {
        sinceHeartStep_ += dt;
        if (sinceHeartStep_ >= kHeartStepMs) {
            sinceHeartStep_ = 0;
            steerHeart();
        }
    }
    // Checked before the segment, so the division below stays under kSegments.
    if (plannedSeconds_ > 0 && elapsedMs_ >= std::int64_t{plannedSeconds_} * 1000) {
        finish();
        return;
    }
    if (preset_) {
        const auto planned = std::int64_t{plannedSeconds_} * 1000;
        // planned is above 0 here, since a preset is only made with a planned time and clearing
        // the time clears the preset too. The segment follows the share of time gone: halfway is
        // kSegments / 2.
        const int segment = static_cast<int>(elapsedMs_ * profiles::kSegments / planned);
        if (segment != preset_->segment) applySegment(segment);
    }
}

void MachineConsole::startWorkout() {
    elapsedMs_ = 0;
    ownDistanceKm_ = steps_ = 0;
    sinceHeartStep_ = 0;
    // Empty when the machine has reported none; onData() then takes the first reading that
    // arrives.
    distanceBase_ = reading(Field::TotalDistance);
    energyBase_ = reading(Field::TotalEnergy);
    plannedSeconds_ = pendingSeconds_;
    preset_.reset();
    // A heart program needs a band and comes before a preset. A preset needs a planned time,
    // because its segments divide it; its number counts from 1 here and from 0 in the profiles.
    heartProgram_ = program_ && (*program_ == 0x14 || *program_ == 0x15) && heartZone_;
    if (!heartProgram_ && plannedSeconds_ > 0 && program_ && profiles::validProgram(*program_ - 1)) {
        const MachineKind kind = client_.info().kind;
        Preset p;
        profiles::lookup(p.profiles,
                         {.device = device::traitsPresentedAs(kind).key,
                          .id = *program_ - 1,
                          .level = programLevel_,
                          .levelType = kind == MachineKind::Treadmill && programKind_ != 2 ? 2 : 1,
                          .metric = true,
                          .minSpeed = speedRange().min,
                          .minResistance = levelRange().min});
        preset_ = p;
        applySegment(0);
    }
}

void MachineConsole::finish() {
    status_ = Status::Idle;
    preset_.reset();
    heartProgram_ = false;
    // The answer is not waited for. The chosen program and pendingSeconds_ stay, so the next start
    // repeats the plan.
    client_.send({Op::StopOrPause, StopKind::Stop});
}

// Needs preset_ to be set. An op goes out only for a set-point that differs from the last one, and
// the new value is recorded at once, not on the machine's answer.
void MachineConsole::applySegment(int segment) {
    auto& p = *preset_;
    p.segment = std::clamp(segment, 0, profiles::kSegments - 1);
    const auto at = static_cast<std::size_t>(p.segment);
    const Range speed = speedRange(), incline = inclineRange(), level = levelRange();
    const auto clampTo = [](double v, const Range& r) {
        return std::clamp(v, r.min, std::max(r.min, r.max));
    };
    const auto setSpeed = [&](double v) {
        v = clampTo(v, speed);
        if (v != speedSet_) client_.send({Op::TargetSpeed, v});
        speedSet_ = v;
    };
    const auto setIncline = [&](double v) {
        v = clampTo(std::round(v), incline);
        if (v != inclineSet_) client_.send({Op::TargetInclination, v});
        inclineSet_ = v;
    };
    const auto setLevel = [&](double v) {
        v = clampTo(std::round(v), level);
        if (v != levelSet_) client_.send({Op::TargetResistance, v});
        levelSet_ = v;
    };
    switch (client_.info().kind) {
        case MachineKind::Treadmill:
            setSpeed(p.profiles.speed[at] + p.speedOffset);
            setIncline(p.profiles.incline[at] + p.inclineOffset);
            break;
        case MachineKind::IndoorBike:
            setLevel(p.profiles.incline[at] + p.inclineOffset);
            break;
        case MachineKind::CrossTrainer:
            setLevel(p.profiles.resistance[at] + p.resistanceOffset);
            setIncline(p.profiles.incline[at] + p.inclineOffset);
            break;
    }
}

// Every few seconds of running, one set-point a step towards the band; left alone inside it.
void MachineConsole::steerHeart() {
    const auto pulse = reading(Field::HeartRate);
    if (!pulse || *pulse <= 0 || !heartZone_) return;
    const int upper = std::max(heartZone_->first, heartZone_->second);
    const int lower = std::min(heartZone_->first, heartZone_->second);
    // With a band of 120 to 140, a pulse of 145 lowers a speed of 9.0 to 8.9; at 155, more than 10
    // above the band, it falls to 8.5.
    const double dir = *pulse > upper ? -1 : *pulse < lower ? 1 : 0;
    if (dir == 0) return;
    const bool far = *pulse > upper + 10 || *pulse < lower - 10;
    if (treadmill() && programKind_ == 2) {
        const Range r = speedRange();
        const double v = std::clamp(speedSet_ + dir * (far ? 0.5 : 0.1), r.min, r.max);
        if (v != speedSet_) client_.send({Op::TargetSpeed, v});
        speedSet_ = v;
    } else if (treadmill()) {
        const Range r = inclineRange();
        const double v = std::clamp(inclineSet_ + dir * (far ? 2 : 1), r.min, std::max(r.min, r.max));
        if (v != inclineSet_) client_.send({Op::TargetInclination, v});
        inclineSet_ = v;
    } else {
        const Range r = levelRange();
        const double v = std::clamp(levelSet_ + dir * (far ? 2 : 1), r.min, std::max(r.min, r.max));
        // At the end of the range v stays the same and no op is sent.
        if (v != levelSet_) client_.send({Op::TargetResistance, v});
        levelSet_ = v;
    }
}

}  // namespace ftms
