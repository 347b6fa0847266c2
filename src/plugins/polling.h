#pragma once
// The polling chain of a running workout: every console answer causes exactly one next frame, a
// set-point push when one is due, otherwise the next query of the device's rotation.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "device/DeviceTraits.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "hooks.h"
#include "plugins/AnswerCheck.h"
#include "plugins/AnswerWait.h"
#include "state.h"

class Bluetooth;

class Polling {
  public:
    struct Deps {
        AppState& state;
        Hooks& hooks;
        engine::Loop& loop;
        engine::Log& log;
        Bluetooth& bluetooth;
        // The workout screen's side: the countdown, the refused-start window, and the value shown in a
        // set-point field (the number pushed).
        std::function<void()> countForStart;
        std::function<void()> startRefused;
        std::function<double(SetPoint)> shownSetPoint;
        // After each answer of the workout branch, which may have paused, resumed or ended the workout.
        std::function<void()> answered;
    };

    explicit Polling(Deps deps) : d_(std::move(deps)), wait_(d_.loop) {}
    ~Polling() {
        for (engine::TimerId t : {startTimer_, settleTimer_, spareTimer_, quietTimer_}) d_.loop.cancel(t);
    }

    // Installs the workout branch of readMessage.
    void install();
    void loopSpeak();
    void delayStart();
    void workoutBranch(const std::string& frame, const ByteList& bytes);
    // A start frame goes out in delayMs. Unanswered, it is not sent again (a console that took it
    // would start twice): its status is asked, and a console found running counts as started.
    void startSent(std::int64_t delayMs);

    // The query that follows the pending one in the device's rotation ("91" when it is not in it).
    static std::string nextQuery(std::string_view kind, std::string_view pending);

    // How long the link must stay quiet before the chain goes on after more answers came than
    // frames were sent: longer than the console takes to answer.
    std::int64_t quietMs() const;

  private:
    bool pushDueSetPoint();
    void dispatch(const std::string& code, const ByteList& bytes);
    // An accepted answer is read, and the chain moves on, once the frames that arrived with it are
    // known: a copy of it, a spare answer to a frame sent again, or a frame too many.
    void hold(const std::string& frame, const ByteList& bytes, std::int64_t ms);
    void settle();
    // More answers came than frames were sent, so the last ones cannot be paired with their query:
    // every frame is dropped until the link has been quiet for quietMs, then the chain goes on.
    void resync();
    void armQuiet();
    bool settling() const { return held_.has_value() || resyncing_ || spareTimer_ != 0; }
    // Sends a frame of the chain and waits for its answer; code is the pending code while it waits.
    void sendChainFrame(std::string frame, std::int64_t delayMs);
    bool polls() const;
    bool chainWanted() const;
    bool startWanted() const;
    void started();

    struct Held {
        std::string frame, code;
        ByteList bytes;
        int copies = 0;
    };

    Deps d_;
    AnswerWait wait_;  // the chain's one outstanding frame
    AnswerCheck check_;
    std::optional<Held> held_;
    std::string lastRead_;  // the answer read last
    int spares_ = 0;        // answers still due to a frame that went out more than once
    bool resyncing_ = false;
    std::int64_t firstSentMs_ = 0, lastSentMs_ = 0;  // of the chain's frame
    // How long the console takes to answer, from answers to frames sent once: on average, and last.
    double latencyMs_ = 50;
    std::optional<double> lastLatencyMs_;
    engine::TimerId settleTimer_ = 0, spareTimer_ = 0, quietTimer_ = 0;
    std::string chainCode_;        // byte 1 of its answer
    std::int64_t startDueMs_ = 0;  // when the start frame goes out
    bool startWait_ = false;       // the frame out is a start frame, or the status query standing in for it
    engine::TimerId startTimer_ = 0;  // delayStart after an accepted start
};
