/*
 * Decodes ten-digit hex frames into commands and queries, and runs a small workout model behind
 * the answers. receive() checks a frame and passes it to handle(), which changes state or asks
 * query() for a reading; answer() then queues the reply on the loop. No timer drives the model:
 * sync() integrates the time since lastSync_ using the state as it stands, so a change to speed,
 * status or cadence has to come after it. status_ and keyOut_ decide whether that time counts as
 * running, and an optional preset or heart-rate program moves the set-points along the way.
 */
#include "console/Console.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "device/DeviceTraits.h"

namespace sim {
namespace {

constexpr double kKmPerMile = 1.609344;
constexpr double kLbPerKg = 2.20462262;

std::string hex2(long v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Clamping keeps each value to exactly two digits, so a frame never changes length: 300
    // becomes "FF" and -1 becomes "00".
    const auto b = static_cast<unsigned>(std::clamp(v, 0L, 255L));
    return {kDigits[b >> 4], kDigits[b & 15]};
}

std::string word(double v) {
    // Drops the fraction and sends the high byte first: 300.7 becomes 300, written "012C".
    const long w = std::clamp(static_cast<long>(std::floor(v)), 0L, 65535L);
    return hex2(w >> 8) + hex2(w & 255);
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string value(std::string_view bytes345) {
    return "A1AA" + std::string(bytes345);
}
const std::string kNoValue = "A1FF000000";

// The limits are read as byte 3, ".", byte 4 in decimal: a fraction needs one or two digits without
// a leading zero. Hundredths 01..09 cannot be written that way and round to the nearest tenth.
std::string dotDigits(double v) {
    // The small addition keeps a value such as 7.9999999999, meant as 8, from losing a whole unit
    // to the floor.
    long whole = static_cast<long>(std::floor(v + 1e-9));
    long h = std::lround((v - static_cast<double>(whole)) * 100);
    // 7.04 goes out as 7.0 and 7.07 as 7.1, because a 4 drops to 0 and a 7 rises to 10.
    if (h >= 1 && h <= 9) h = h < 5 ? 0 : 10;
    // Rounding can reach a full unit: 7.996 gives 100 hundredths, which carries to 8 and 0.
    if (h >= 100) {
        ++whole;
        h = 0;
    }
    return value(hex2(whole) + hex2(h) + "00");
}

// Sends the magnitude first and the sign as its own byte, 01 for negative: -3 becomes "030100". D2
// reads a negative incline the same way.
std::string signedValue(int v) {
    return value(hex2(std::abs(v)) + (v < 0 ? "01" : "00") + "00");
}

}  // namespace

struct Console::Frame {
    // The array has an unused slot 0 so that an index equals the byte's number in the frame; b[1]
    // repeats the code as a number.
    std::string code;  // byte 1
    int b[6] = {};     // b[1]..b[5]
};

ConsoleConfig ConsoleConfig::treadmill() {
    return {};
}

ConsoleConfig ConsoleConfig::bike() {
    ConsoleConfig c;
    c.deviceType = "22";
    c.modelId = "1A";
    c.metricSpeed = {0.5, 60.0};
    c.imperialSpeed = {0.3, 37.0};
    c.maxResistance = 16;
    // With no stopping time motorStopping() is false straight after a halt, so E1 can follow at
    // once.
    c.motorStopMs = 0;
    return c;
}

ConsoleConfig ConsoleConfig::elliptical() {
    // Takes the bike's resistance range but keeps the default incline range, and since
    // hasIncline() is true for this kind, both channels work.
    ConsoleConfig c = bike();
    c.deviceType = "44";
    c.cadenceRpm = 55;
    return c;
}

ConsoleConfig ConsoleConfig::unknown() {
    ConsoleConfig c = bike();
    c.deviceType = "33";
    c.modelId = "01";
    return c;
}

std::optional<ConsoleConfig> ConsoleConfig::forDevice(std::string_view name) {
    if (name == "treadmill") return treadmill();
    if (name == "bike") return bike();
    if (name == "elliptical") return elliptical();
    if (name == "unknown") return unknown();
    return std::nullopt;
}

DeviceKind ConsoleConfig::kind() const {
    const std::string t = upper(deviceType);
    if (t == "11") return DeviceKind::Treadmill;
    if (t == "22") return DeviceKind::Bike;
    if (t == "44") return DeviceKind::Elliptical;
    // An unlisted type still gets a working console: it is driven like a bike, with resistance
    // reported in place of incline.
    return DeviceKind::Unknown;
}

// Members are initialised in the order the class declares them, so config_ and metric_ must stay
// declared ahead of speedSetPoint_, whose speedLimits() call reads both. The inner std::max gives
// std::clamp a valid range even when a configured maximum lies below its minimum.
Console::Console(engine::Loop& loop, ConsoleConfig config, AnswerFn answer)
    : loop_(loop),
      config_(std::move(config)),
      answerFn_(std::move(answer)),
      metric_(config_.metric),
      speedSetPoint_(speedLimits().min),
      incline_(std::clamp(0, config_.minIncline, std::max(config_.minIncline, config_.maxIncline))),
      resistance_(config_.maxResistance > 0 ? config_.minResistance : 0),
      cadence_(config_.cadenceRpm),
      lastSync_(loop.nowMs()),
      pulse_(config_.restingHeartRate) {}

void Console::receive(std::string_view text) {
    if (config_.recordFrames) received_.emplace_back(text);
    if (text.size() != 10 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return;
    const std::string hex = upper(text);
    Frame f;
    f.code = hex.substr(0, 2);
    for (int i = 1; i <= 5; ++i) f.b[i] = std::stoi(hex.substr(2 * (i - 1), 2), nullptr, 16);
    // A query is matched by the code it asks for, a command by its own: "A182000000" is looked up
    // as "82", "E100000000" as "E1".
    const std::string key = f.code == "A1" ? hex.substr(2, 2) : f.code;
    if (config_.ignore.count(key)) return;
    // Time up to this frame has to be counted under the old state before the command changes it.
    // An ignored frame loses nothing by returning earlier, as the next sync() covers the same
    // span.
    sync();
    if (config_.refuse.count(key)) {
        answer(f.code == "A1" ? kNoValue : f.code + "FF000000");
        return;
    }
    if (auto a = handle(f)) answer(std::move(*a));
}

// Returns the answer to send, or nullopt for the disconnect command, which is met with silence. A
// command is acknowledged with its own code and AA, and refused with FF, as are codes not known
// here.
std::optional<std::string> Console::handle(const Frame& f) {
    const std::string& c = f.code;
    const std::string ok = c + "AA000000", refused = c + "FF000000";
    if (c == "04" || c == "C2" || c == "EC") return ok;
    if (c == "66") {
        programKind_ = f.b[2];
        return ok;
    }
    if (c == "67") {
        programLevel_ = f.b[2];
        return ok;
    }
    if (c == "02") return "02AA" + upper(config_.deviceType) + upper(config_.modelId) + "00";
    if (c == "05") {
        disconnectRequested_ = true;
        return std::nullopt;
    }
    if (c == "E9") {
        if (f.b[2] != 0xAA && f.b[2] != 0xFF) return refused;
        switchUnits(f.b[2] == 0xAA);
        return ok;
    }
    if (c == "E4") {
        weight_ = f.b[2] * 256 + f.b[3];
        // The unit is stored with the number so that a later E9 does not turn 70 kg into 70 lb.
        weightMetric_ = metric_;
        return ok;
    }
    if (c == "E6") {
        age_ = f.b[2];
        return ok;
    }
    if (c == "61") {
        program_ = f.b[2];
        return ok;
    }
    if (c == "62") {
        // High byte first: 07 08 is 7 * 256 + 8 = 1800 seconds. A workout already under way keeps
        // its planned time.
        pendingSeconds_ = f.b[2] * 256 + f.b[3];
        return ok;
    }
    if (c == "65") {
        heartZone_ = std::pair{f.b[2], f.b[3]};
        return ok;
    }
    if (c == "E1") {
        // Only a start from idle clears the counters and picks up a program; from pause the same
        // command just continues.
        if (keyOut_ || motorStopping()) return refused;
        if (status_ == ConsoleStatus::Idle) startWorkout();
        status_ = ConsoleStatus::Run;
        return ok;
    }
    if (c == "E0") {
        if (status_ == ConsoleStatus::Run) halt(ConsoleStatus::Pause);
        return ok;
    }
    if (c == "E2") {
        // Stopping forgets the time, program and zone that were set up, but leaves time, distance
        // and calories readable until the next start clears them.
        halt(ConsoleStatus::Idle);
        pendingSeconds_ = 0;
        program_.reset();
        preset_.reset();
        heartZone_.reset();
        heartProgram_.reset();
        return ok;
    }
    if (c == "D0") {
        if (config_.kind() != DeviceKind::Treadmill || f.b[3] > 99) return refused;
        const SpeedRange r = speedLimits();
        // Whole units and hundredths come in separate bytes: 08 32 is 8 + 50 / 100 = 8.5, then
        // held within the limits of the current unit.
        speedSetPoint_ = std::clamp(f.b[2] + f.b[3] / 100.0, r.min, std::max(r.min, r.max));
        // Remembers the shift against the profile, not the speed itself: 7.5 set where the profile
        // says 6.0 stores 1.5, and a next segment of 8.0 then runs at 9.5.
        if (preset_) preset_->speedOffset = speedSetPoint_ - preset_->profiles.speed[preset_->segment];
        return ok;
    }
    if (c == "D2") {
        if (hasIncline()) {
            const int v = f.b[3] == 1 ? -f.b[2] : f.b[2];
            incline_ = std::clamp(v, config_.minIncline, std::max(config_.minIncline, config_.maxIncline));
            if (preset_) preset_->inclineOffset = incline_ - preset_->profiles.incline[preset_->segment];
        } else {
            resistance_ = std::clamp(f.b[2], config_.minResistance,
                                     std::max(config_.minResistance, config_.maxResistance));
            // The bike's levels travel on the incline channel, and so does its profile.
            if (preset_) {
                const bool bike = config_.kind() == DeviceKind::Bike;
                const auto& profile = bike ? preset_->profiles.incline : preset_->profiles.resistance;
                (bike ? preset_->inclineOffset : preset_->resistanceOffset) =
                    resistance_ - profile[preset_->segment];
            }
        }
        return ok;
    }
    if (c == "D3") {
        if (config_.maxResistance <= 0) return refused;
        resistance_ =
            std::clamp(f.b[2], config_.minResistance, std::max(config_.minResistance, config_.maxResistance));
        if (preset_) preset_->resistanceOffset = resistance_ - preset_->profiles.resistance[preset_->segment];
        return ok;
    }
    if (c == "A1") return query(hex2(f.b[2]));
    return refused;
}

std::string Console::query(std::string_view code) {
    const DeviceKind kind = config_.kind();
    const bool treadmill = kind == DeviceKind::Treadmill;
    // readings() syncs first, so the members read directly below are current too. A code that
    // matches nothing falls through to kNoValue.
    const Readings r = readings();
    if (code == "81") return value(metric_ ? "AA0000" : "FF0000");
    if (code == "72") return dotDigits(speedLimits().min);
    if (code == "71") return dotDigits(speedLimits().max);
    if (code == "74")
        return config_.maxResistance > 0 ? value(hex2(config_.maxResistance) + "0000") : kNoValue;
    if (code == "75")
        return value(hex2(resistanceOnIncline() ? config_.maxResistance : config_.maxIncline) + "0000");
    if (code == "76")
        return resistanceOnIncline() ? signedValue(config_.minResistance) : signedValue(config_.minIncline);
    if (code == "82") {
        // Rounds before splitting so that a carry reaches the whole part: 9.996 becomes 1000
        // hundredths, sent as 10 and 0 instead of 9 and 100.
        const long h = std::lround(r.speed * 100);
        return value(hex2(h / 100) + hex2(h % 100) + "00");
    }
    if (code == "83") return resistanceOnIncline() ? signedValue(resistance_) : signedValue(incline_);
    if (code == "84") return treadmill ? kNoValue : value(word(r.watts) + "00");
    if (code == "85") {
        // Distance is cut, not rounded, so it never shows ahead of the model; the small addition
        // lets 12.339999999 still read 12.34. The cap, 255.99, is the most the two bytes can
        // carry.
        const long h = std::min(25599L, static_cast<long>(std::floor(r.distance * 100 + 1e-6)));
        return value(hex2(h / 100) + hex2(h % 100) + "00");
    }
    if (code == "86") return value(hex2(r.heartRate) + "0000");
    if (code == "87") return value(word(r.calories) + "00");
    if (code == "88") return kind == DeviceKind::Bike ? kNoValue : value(word(r.steps) + "00");
    if (code == "89") {
        const int t = r.timeSeconds;
        // 3725 seconds becomes 1 hour, 2 minutes and 5 seconds, sent as "010205".
        return value(hex2(t / 3600) + hex2(t % 3600 / 60) + hex2(t % 60));
    }
    if (code == "8A") return treadmill ? kNoValue : value(word(std::round(r.cadence)) + "00");
    if (code == "8C") return config_.maxResistance > 0 ? value(hex2(resistance_) + "0000") : kNoValue;
    if (code == "91") return value(hex2(static_cast<int>(status())) + "0000");
    return kNoValue;
}

void Console::answer(std::string frame) {
    // A silenced frame returns before the repeat and late counters are touched, so those faults
    // wait for answers that really go out.
    if (silentFrames_ > 0) {
        --silentFrames_;
        return;
    }
    const int copies = repeatAnswers_ > 0 ? 2 : 1;
    if (repeatAnswers_ > 0) --repeatAnswers_;
    std::int64_t delay = config_.answerDelayMs;
    if (lateAnswers_ > 0) {
        --lateAnswers_;
        delay = lateMs_;
    }
    const std::int64_t now = loop_.nowMs();
    for (int i = 0; i < copies; ++i) {
        // Five bytes on a serial line take a few milliseconds: an answer leaves after the one before
        // it has, and a copy without a gap of its own goes out with the answer it repeats.
        const std::int64_t after = i > 0 && repeatGapMs_ == 0 ? lastAnswerDue_ : lastAnswerDue_ + kLineMs;
        // Two frames arriving at 100 ms with a 20 ms delay are answered at 120 and 122. An answer
        // made late by a fault holds back the ones behind it in the same way, so order is kept.
        const std::int64_t due = std::max(now + delay + i * repeatGapMs_, after);
        lastAnswerDue_ = due;
        // The callback may fire after the console is destroyed, so it must lock the token before
        // it touches this.
        loop_.after(due - now, [alive = std::weak_ptr<bool>(alive_), this, frame] {
            const auto a = alive.lock();
            if (a && answerFn_) answerFn_(frame);
        });
    }
}

// Goes around answer(), so silence, delays and the answer queue do not apply to these frames.
void Console::flood(const std::string& frame, int count) {
    for (int i = 0; i < count; ++i) {
        loop_.after(i / 10, [alive = std::weak_ptr<bool>(alive_), this, frame] {  // ten a millisecond
            const auto a = alive.lock();
            if (a && answerFn_) answerFn_(frame);
        });
    }
}

void Console::pullSafetyKey() {
    sync();
    if (keyOut_) return;
    // Pausing before the key is marked out means that putting it back leaves the workout paused;
    // someone must then resume it.
    if (status_ == ConsoleStatus::Run) halt(ConsoleStatus::Pause);
    keyOut_ = true;
}

void Console::insertSafetyKey() {
    sync();
    keyOut_ = false;
}

void Console::pauseFromConsole() {
    sync();
    if (status_ == ConsoleStatus::Run) halt(ConsoleStatus::Pause);
}

void Console::resumeFromConsole() {
    sync();
    if (status_ == ConsoleStatus::Pause && !keyOut_) status_ = ConsoleStatus::Run;
}

void Console::dropPendingAnswers() {
    // Swapping the token expires the weak pointers held by callbacks already queued, while answers
    // made from now on hold the new one.
    alive_ = std::make_shared<bool>(true);
}

void Console::setCadence(double rpm) {
    sync();
    cadence_ = std::max(0.0, rpm);
}

void Console::holdHeartRate(std::optional<int> bpm) {
    sync();
    heldPulse_ = bpm;
}

ConsoleStatus Console::status() {
    sync();
    return keyOut_ ? ConsoleStatus::SafeKeyLost : status_;
}

Readings Console::readings() {
    sync();
    Readings r;
    const int elapsed = static_cast<int>(elapsedMs_ / 1000);
    // With 600 seconds planned and 90.5 run, the display counts whole seconds and shows 600 - 90 =
    // 510.
    r.timeSeconds = plannedSeconds_ > 0 ? std::max(0, plannedSeconds_ - elapsed) : elapsed;
    r.speed = beltSpeed();
    r.distance = distance_;
    r.calories = calories_;
    r.heartRate = heldPulse_ ? *heldPulse_ : static_cast<int>(std::lround(pulse_));
    r.steps = steps_;
    r.cadence = cadenceNow();
    r.watts = static_cast<int>(std::lround(wattsNow()));
    return r;
}

bool Console::motorStopping() const {
    return loop_.nowMs() < motorStopUntil_;
}

// Calling this again within the same millisecond does nothing, which is why each accessor may call
// it freely. A long gap gives the planned end and segment changes their proper times: with 20
// segments in 600 seconds, 45 seconds from the start become 30 in segment 0 and 15 in segment 1.
void Console::sync() {
    const std::int64_t now = loop_.nowMs();
    std::int64_t dt = now - lastSync_;
    if (dt <= 0) return;
    lastSync_ = now;
    // In steps that end where the planned time runs out and, in a preset program, at each segment's end.
    while (dt > 0) {
        const bool running = status_ == ConsoleStatus::Run && !keyOut_;
        if (!running || plannedSeconds_ <= 0) {
            integrate(dt, running);
            return;
        }
        const std::int64_t planned = std::int64_t{plannedSeconds_} * 1000;
        std::int64_t step = std::min(dt, planned - elapsedMs_);
        if (preset_) step = std::min(step, segmentEndMs() - elapsedMs_);
        integrate(step, true);
        dt -= step;
        if (elapsedMs_ >= planned) {
            // What is left of dt lies after the planned end, so the motor's stopping time is dated
            // from that end and not from this call. The remainder is then integrated as rest,
            // letting the pulse fall.
            finish(now - dt);
            integrate(dt, false);
            return;
        }
        if (preset_ && elapsedMs_ >= segmentEndMs()) applySegment(preset_->segment + 1);
    }
}

// A heart-rate program reconsiders its set-point every few seconds of running, however rarely the
// console is asked for anything.
void Console::integrate(std::int64_t ms, bool running) {
    // Cuts the span at each point where the program is due, so that steering sees the pulse of
    // that moment and the new set-point applies to the time after it.
    while (running && heartProgram_ && ms >= heartProgram_->untilStep()) {
        const std::int64_t step = heartProgram_->untilStep();
        integrateModel(step, running);
        heartProgram_->due(step);
        steerHeartRate();
        ms -= step;
    }
    integrateModel(ms, running);
    if (running && heartProgram_) heartProgram_->due(ms);
}

void Console::integrateModel(std::int64_t ms, bool running) {
    if (ms <= 0) return;
    const double minutes = static_cast<double>(ms) / 60000.0;
    double target = config_.restingHeartRate;
    if (running) {
        elapsedMs_ += ms;
        distance_ += beltSpeed() * minutes / 60.0;
        // At 35 ml/kg/min and 70 kg this adds 35 * 70 / 200 = 12.25 a minute.
        calories_ += oxygenUse() * weightKg() / 200.0 * minutes;
        const double kmh = metric_ ? beltSpeed() : beltSpeed() * kKmPerMile;
        switch (config_.kind()) {
            case DeviceKind::Treadmill:
                steps_ += kmh > 0 ? (90 + 7 * kmh) * minutes : 0;
                break;
            case DeviceKind::Bike:
                break;
            default:
                steps_ += 2 * cadenceNow() * minutes;
                break;
        }
        // Ten times the resting oxygen use, 35 against 3.5, raises a resting pulse of 72 by 90 to
        // a target of 162.
        target = std::min(195.0, target + (oxygenUse() / 3.5 - 1) * 10);
    }
    // The pulse follows effort with a lag of about twenty seconds.
    pulse_ = target + (pulse_ - target) * std::exp(-static_cast<double>(ms) / 20000.0);
}

void Console::steerHeartRate() {
    // A pinned pulse steers the program as well as showing on the display, so both follow the same
    // number.
    const double pulse = heldPulse_ ? *heldPulse_ : pulse_;
    if (config_.kind() == DeviceKind::Treadmill && programKind_ == 2) {
        const SpeedRange r = speedLimits();
        speedSetPoint_ = heartProgram_->steer(pulse, speedSetPoint_, r.min, r.max, 0.1, 0.5);
    } else if (config_.kind() == DeviceKind::Treadmill) {
        incline_ = static_cast<int>(
            heartProgram_->steer(pulse, incline_, config_.minIncline, config_.maxIncline, 1, 2));
    } else if (config_.maxResistance > 0) {
        resistance_ = static_cast<int>(
            heartProgram_->steer(pulse, resistance_, config_.minResistance, config_.maxResistance, 1, 2));
    }
}

void Console::halt(ConsoleStatus next) {
    // Only leaving Run starts the stopping time, so a stop sent after a pause does not extend it.
    if (status_ == ConsoleStatus::Run) motorStopUntil_ = loop_.nowMs() + config_.motorStopMs;
    status_ = next;
}

// Ends a workout whose time ran out. Unlike E2 it keeps the program and pending time, so another
// E1 starts the same workout again.
void Console::finish(std::int64_t at) {
    status_ = ConsoleStatus::Idle;
    preset_.reset();
    motorStopUntil_ = at + config_.motorStopMs;
}

void Console::startWorkout() {
    elapsedMs_ = 0;
    distance_ = calories_ = steps_ = 0;
    plannedSeconds_ = pendingSeconds_;
    // A belt always starts at its slowest speed.
    speedSetPoint_ = speedLimits().min;
    preset_.reset();
    heartProgram_.reset();
    // A heart-rate program needs its zone and wins over a preset. A preset needs a planned time,
    // since its segments are shares of it; program numbers count from 1 and profile ids from 0,
    // hence the subtraction.
    if (program_ && (*program_ == 0x14 || *program_ == 0x15) && heartZone_) {
        heartProgram_.emplace(heartZone_->first, heartZone_->second);
    } else if (plannedSeconds_ > 0 && program_ && profiles::validProgram(*program_ - 1)) {
        startPreset();
    }
}

void Console::startPreset() {
    const DeviceKind kind = config_.kind();
    // The app's kind of the type byte this console names itself with: its programs are the app's.
    const std::string_view key = device::traitsOfType(config_.deviceType).key;
    Preset p;
    // "66" 02 is the treadmill's speed program; an elliptical is told 01 whatever is run, so it runs
    // its resistance program.
    profiles::lookup(p.profiles, {.device = key,
                                  .id = *program_ - 1,
                                  .level = programLevel_,
                                  .levelType = kind == DeviceKind::Treadmill && programKind_ != 2 ? 2 : 1,
                                  .metric = metric_,
                                  .minSpeed = speedLimits().min,
                                  .minResistance = static_cast<double>(config_.minResistance)});
    preset_ = p;
    // Replaces the slowest speed set by startWorkout() with the first segment's values. The
    // offsets in a new Preset are zero, so shifts from an earlier run do not carry over.
    applySegment(0);
}

std::optional<int> Console::presetSegment() {
    // Must run before the test, because catching up can end the program and clear preset_.
    sync();
    if (!preset_) return std::nullopt;
    return preset_->segment;
}

std::int64_t Console::segmentEndMs() const {
    const int next = std::min(preset_->segment + 1, profiles::kSegments);
    // Multiplying before dividing avoids adding up rounding errors, and the last segment ends
    // exactly at the planned time. For 600 seconds in 20 segments, segment 2 ends at 600000 * 3 /
    // 20 = 90000 ms.
    return std::int64_t{plannedSeconds_} * 1000 * next / profiles::kSegments;
}

// Sets the profile's values plus the user's offsets, rounding levels and inclines to whole steps
// and keeping every result within the console's limits. Needs preset_ to be set.
void Console::applySegment(int segment) {
    auto& p = *preset_;
    p.segment = std::min(segment, profiles::kSegments - 1);
    const auto at = static_cast<std::size_t>(p.segment);
    const auto level = [&](double v) {
        return std::clamp(static_cast<int>(std::lround(v)), config_.minResistance,
                          std::max(config_.minResistance, config_.maxResistance));
    };
    const auto incline = [&](double v) {
        return std::clamp(static_cast<int>(std::lround(v)), config_.minIncline,
                          std::max(config_.minIncline, config_.maxIncline));
    };
    switch (config_.kind()) {
        case DeviceKind::Treadmill: {
            const SpeedRange r = speedLimits();
            speedSetPoint_ = std::clamp(p.profiles.speed[at] + p.speedOffset, r.min, std::max(r.min, r.max));
            incline_ = incline(p.profiles.incline[at] + p.inclineOffset);
            break;
        }
        case DeviceKind::Bike:
            // Reads the incline profile because D2 stores a bike's shift against that one; the two
            // places have to agree.
            resistance_ = level(p.profiles.incline[at] + p.inclineOffset);
            break;
        case DeviceKind::Elliptical:
            resistance_ = level(p.profiles.resistance[at] + p.resistanceOffset);
            incline_ = incline(p.profiles.incline[at] + p.inclineOffset);
            break;
        case DeviceKind::Unknown:
            resistance_ = level(p.profiles.resistance[at] + p.resistanceOffset);
            break;
    }
}

void Console::switchUnits(bool metric) {
    // Repeating the current unit must change nothing, or speed and distance would be converted
    // twice.
    if (metric == metric_) return;
    const double f = metric ? kKmPerMile : 1 / kKmPerMile;
    // Set before speedLimits() is called, so the converted speed is held to the new unit's range:
    // 10 km/h becomes 6.2 mph after rounding to tenths.
    metric_ = metric;
    const SpeedRange r = speedLimits();
    speedSetPoint_ = std::clamp(std::round(speedSetPoint_ * f * 10) / 10, r.min, std::max(r.min, r.max));
    distance_ *= f;
}

bool Console::hasIncline() const {
    const DeviceKind k = config_.kind();
    return k == DeviceKind::Treadmill || k == DeviceKind::Elliptical;
}

bool Console::resistanceOnIncline() const {
    return !hasIncline();
}

double Console::beltSpeed() const {
    // Everything derived from movement drops to zero here while paused, idle or without the key,
    // though the set-point itself is kept.
    if (status_ != ConsoleStatus::Run || keyOut_) return 0;
    double kmh = 0;
    switch (config_.kind()) {
        case DeviceKind::Treadmill:
            return speedSetPoint_;
        case DeviceKind::Elliptical:
            // Pedalled machines get their speed from cadence in km/h, so only they need converting
            // below: 55 rpm here gives 8.25 km/h.
            kmh = cadence_ * 0.15;
            break;
        default:
            kmh = cadence_ * 0.35;
            break;
    }
    return metric_ ? kmh : kmh / kKmPerMile;
}

double Console::cadenceNow() const {
    if (status_ != ConsoleStatus::Run || keyOut_ || config_.kind() == DeviceKind::Treadmill) return 0;
    return cadence_;
}

double Console::wattsNow() const {
    // 60 rpm at level 5 is one turn a second times 8 * 5 + 10, so 50 watts.
    return cadenceNow() / 60.0 * (8.0 * resistance_ + 10.0);
}

double Console::oxygenUse() const {
    if (status_ != ConsoleStatus::Run || keyOut_) return 3.5;
    if (config_.kind() != DeviceKind::Treadmill)
        return cadenceNow() > 0 ? 7 + 10.8 * wattsNow() / weightKg() : 3.5;
    const double kmh = metric_ ? speedSetPoint_ : speedSetPoint_ * kKmPerMile;
    const double v = kmh * 1000 / 60;  // m/min
    // A downhill belt counts as flat, so a negative incline never lowers the effort.
    const double grade = std::max(incline_, 0) / 100.0;
    const double walking = 3.5 + 0.1 * v + 1.8 * v * grade, running = 3.5 + 0.2 * v + 0.9 * v * grade;
    // Between a brisk walk and a run the gait changes over a few km/h, not at one speed, so the
    // pulse can be held anywhere in between.
    const double t = std::clamp((kmh - 8) / 2, 0.0, 1.0);
    return walking + t * (running - walking);
}

double Console::weightKg() const {
    // A missing or zero weight becomes 70 kg, which also keeps the division by weight in
    // oxygenUse() away from zero.
    if (!weight_ || *weight_ <= 0) return 70;
    return weightMetric_ ? *weight_ : *weight_ / kLbPerKg;
}

}  // namespace sim
