#pragma once
// A stand-in fitness console: takes command and query frames, keeps a console's state and answers on
// the loop the way a real console does. The inner working (how the belt, pedals and pulse behave) is
// a plausible model of our own; the answer bytes follow the frame layout the app reads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/HeartZone.h"
#include "engine/Loop.h"
#include "plugins/profiles.h"

namespace sim {

enum class DeviceKind { Treadmill, Bike, Elliptical, Unknown };

struct SpeedRange {
    double min = 0;
    double max = 0;
};

struct ConsoleConfig {
    std::string deviceType = "11";        // byte 3 of the identity answer: "11", "22", "44", anything else
    std::string modelId = "2D";           // byte 4 of the identity answer
    bool metric = true;                   // the unit system "81" reports until E9 changes it
    SpeedRange metricSpeed{0.8, 20.0};    // km/h
    SpeedRange imperialSpeed{0.5, 12.5};  // mph
    int minIncline = 0;
    int maxIncline = 15;
    int minResistance = 1;
    int maxResistance = 0;  // 0: no resistance (a treadmill); "74" and "8C" then have no value
    // Codes (a query's code, or a command's byte 1) answered with "FF", and codes not answered at all.
    std::set<std::string> refuse;
    std::set<std::string> ignore;
    std::int64_t answerDelayMs = 20;
    std::int64_t motorStopMs = 2000;  // after a halt E1 is refused ("E1FF") this long
    int restingHeartRate = 72;
    double cadenceRpm = 60;
    // Keeps every frame received for framesReceived(); tests want it, a long demo run does not.
    bool recordFrames = true;  // how fast the simulated rider pedals (bike, elliptical, unknown)

    static ConsoleConfig treadmill();
    static ConsoleConfig bike();
    static ConsoleConfig elliptical();
    static ConsoleConfig unknown();  // identifies as "33"
    // "treadmill", "bike", "elliptical" or "unknown".
    static std::optional<ConsoleConfig> forDevice(std::string_view name);

    DeviceKind kind() const;
};

// Byte 3 of the status answer.
enum class ConsoleStatus { Idle = 0x01, Run = 0x03, Pause = 0x05, SafeKeyLost = 0x0A };

// What the console's display would show right now, in the console's unit system.
struct Readings {
    int timeSeconds = 0;  // elapsed, or remaining when a duration was planned
    double speed = 0;
    double distance = 0;
    double calories = 0;
    int heartRate = 0;
    double steps = 0;
    double cadence = 0;
    int watts = 0;
};

class Console {
  public:
    using AnswerFn = std::function<void(std::string)>;

    Console(engine::Loop& loop, ConsoleConfig config, AnswerFn answer);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // One incoming frame as hex text. Anything that is not ten hex digits is recorded and ignored.
    void receive(std::string_view frame);

    // Things a person does at the console itself.
    void pullSafetyKey();
    void insertSafetyKey();
    void pauseFromConsole();
    void resumeFromConsole();
    void setCadence(double rpm);
    // Answers still on their way are never delivered (their link is gone).
    void dropPendingAnswers();
    // Faults on demand: the next n frames go unanswered; answers take ms (only the next n of them
    // when n is given); the next n answers are sent twice, the copy gapMs after; count copies of
    // frame are sent unasked, one after another. Answers always leave in the order the frames came.
    void silence(int frames) { silentFrames_ = frames; }
    void setAnswerDelay(std::int64_t ms, std::optional<int> answers = std::nullopt) {
        if (answers) {
            lateAnswers_ = *answers;
            lateMs_ = ms;
        } else {
            config_.answerDelayMs = ms;
        }
    }
    void repeatAnswers(int answers, std::int64_t gapMs = 0) {
        repeatAnswers_ = answers;
        repeatGapMs_ = gapMs;
    }
    void flood(const std::string& frame, int count);
    void holdHeartRate(std::optional<int> bpm);  // pins the pulse reading; nullopt returns to the model

    const std::vector<std::string>& framesReceived() const { return received_; }
    const ConsoleConfig& config() const { return config_; }
    ConsoleStatus status();
    Readings readings();
    bool metric() const { return metric_; }
    // Set-points as they are now: a preset program moves them at its boundaries.
    double speedSetPoint() {
        sync();
        return speedSetPoint_;
    }
    int incline() {
        sync();
        return incline_;
    }
    int resistance() {
        sync();
        return resistance_;
    }
    std::optional<int> weight() const { return weight_; }  // as sent: kg or lb
    std::optional<int> age() const { return age_; }
    std::optional<int> program() const { return program_; }
    // The preset program under way: its segment (0 to 19), absent outside one.
    std::optional<int> presetSegment();
    int plannedSeconds() const { return plannedSeconds_; }
    std::optional<std::pair<int, int>> heartZone() const { return heartZone_; }  // upper, lower
    // A heart-rate program (61 with 14 or 15, then 65) is steering the pulse into its band.
    bool heartProgramRunning() const { return heartProgram_.has_value(); }
    bool disconnectRequested() const { return disconnectRequested_; }
    bool motorStopping() const;

  private:
    struct Frame;
    std::optional<std::string> handle(const Frame& f);
    std::string query(std::string_view code);
    void answer(std::string frame);

    void sync();  // brings the workout model up to the loop's time
    void integrate(std::int64_t ms, bool running);
    void integrateModel(std::int64_t ms, bool running);
    void halt(ConsoleStatus next);
    void finish(std::int64_t at);
    void startWorkout();
    void switchUnits(bool metric);
    void steerHeartRate();
    // A preset program: its profiles at the start, each segment's set-points at its boundary.
    void startPreset();
    void applySegment(int segment);
    std::int64_t segmentEndMs() const;

    SpeedRange speedLimits() const { return metric_ ? config_.metricSpeed : config_.imperialSpeed; }
    bool hasIncline() const;
    bool resistanceOnIncline() const;
    double beltSpeed() const;
    double cadenceNow() const;
    double wattsNow() const;
    double oxygenUse() const;  // ml/kg/min, drives pulse and calories
    double weightKg() const;

    engine::Loop& loop_;
    ConsoleConfig config_;
    AnswerFn answerFn_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // answers on the loop hold it weakly
    std::vector<std::string> received_;

    int silentFrames_ = 0;
    int repeatAnswers_ = 0;
    std::int64_t repeatGapMs_ = 0;
    int lateAnswers_ = 0;
    std::int64_t lateMs_ = 0;
    static constexpr std::int64_t kLineMs = 2;
    std::int64_t lastAnswerDue_ = INT64_MIN / 2;  // a serial console answers in order
    ConsoleStatus status_ = ConsoleStatus::Idle;
    bool keyOut_ = false;
    bool metric_;
    double speedSetPoint_;
    int incline_;
    int resistance_;
    double cadence_;
    std::optional<int> weight_, age_, program_;
    int programKind_ = 1, programLevel_ = 1;  // from "66" and "67"
    struct Preset {
        profiles::Profiles profiles;
        int segment = 0;
        // What the user shifted the running program by, kept across the boundaries.
        double speedOffset = 0, inclineOffset = 0, resistanceOffset = 0;
    };
    std::optional<Preset> preset_;
    bool weightMetric_ = true;  // the unit the weight was sent in
    int pendingSeconds_ = 0;    // from "62", used by the next start from idle
    int plannedSeconds_ = 0;    // of the workout under way
    std::optional<std::pair<int, int>> heartZone_;
    std::optional<HeartZone> heartProgram_;
    std::optional<int> heldPulse_;
    bool disconnectRequested_ = false;

    std::int64_t lastSync_;
    std::int64_t elapsedMs_ = 0;
    std::int64_t motorStopUntil_ = INT64_MIN;
    double distance_ = 0, calories_ = 0, steps_ = 0, pulse_;
};

}  // namespace sim
