#pragma once
// A standard fitness machine behind the console's frames: the app's handshake, queries and
// set-points are answered and carried out through a MachineClient, so every screen, stored row and
// detail line works on it as on the console. What a standard machine does not do itself (a preset
// program's segments, a heart-rate program's steering, the planned time running out, a workout's
// time and distance from zero) is done here, on the machine's readings.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Loop.h"
#include "engine/NativeBridge.h"
#include "ftms/Central.h"
#include "ftms/MachineClient.h"
#include "plugins/profiles.h"

namespace ftms {

class MachineConsole final : public engine::CallbackBridge {
  public:
    static constexpr std::int64_t kAnswerMs = 10;
    static constexpr std::int64_t kHeartStepMs = 5000;

    MachineConsole(engine::Loop& loop, Central& central);
    ~MachineConsole() override;
    MachineConsole(const MachineConsole&) = delete;
    MachineConsole& operator=(const MachineConsole&) = delete;

    // Opens the machine; connecting follows once it is read and control was asked for, or
    // disconnecting when it cannot be reached.
    void connect();
    // The link ends: disconnecting arrives once.
    void drop();
    // Ends it without a word.
    void close();
    bool isUp() const { return up_; }
    void speakString(const std::string& frame) override;
    void showDeviceList() override {
        if (onShowDeviceList) onShowDeviceList();
    }

    MachineClient& client() { return client_; }
    // What the user should be told (an op refused, control lost), and the debug log's lines.
    std::function<void(const std::string&)> onNotice;
    std::function<void(const std::string&)> onLog;
    std::function<void()> onShowDeviceList;

  private:
    enum class Status { Idle = 0x01, Run = 0x03, Pause = 0x05, SafeKeyLost = 0x0A };
    struct Preset {
        profiles::Profiles profiles;
        int segment = -1;
        double speedOffset = 0, inclineOffset = 0, resistanceOffset = 0;
    };

    // Answers leave in the order their frames came, as from a serial console, each at least
    // kAnswerMs after its frame; one that waits for the machine holds back those behind it.
    void answerLater(std::string frame) { fill(reserve(), std::move(frame)); }
    std::uint64_t reserve();
    void fill(std::uint64_t id, std::string frame);
    void flush();
    void forgetAnswers();
    void handle(const std::string& code, const int (&b)[6]);
    std::string query(const std::string& code);
    // The op for a command frame; its answer follows the machine's result.
    void command(const std::string& code, const Request& r, std::function<void()> onSuccess = {});
    void sync();
    void startWorkout();
    void finish();
    void applySegment(int segment);
    void steerHeart();
    void onData(const MachineData& d);
    void onStatus(const ftms::Status& s);

    bool treadmill() const { return client_.info().kind == MachineKind::Treadmill; }
    bool bike() const { return client_.info().kind == MachineKind::IndoorBike; }
    Range speedRange() const;  // km/h
    Range inclineRange() const;
    Range levelRange() const;
    double unitSpeed(double kmh) const;  // km/h in the console's unit system
    double speedNow() const;             // km/h
    double distanceKm() const;
    std::optional<double> reading(Field f) const { return latest_.get(f); }

    engine::Loop& loop_;
    MachineClient client_;
    bool up_ = false;
    bool metric_ = true;
    Status status_ = Status::Idle;
    bool keyOut_ = false;
    std::int64_t lastSync_ = 0, elapsedMs_ = 0, sinceHeartStep_ = 0;
    double ownDistanceKm_ = 0;
    std::optional<double> distanceBase_, energyBase_;
    double steps_ = 0;
    MachineData latest_;
    double speedSet_ = 0, inclineSet_ = 0, levelSet_ = 0;
    std::optional<int> program_;
    int programKind_ = 1, programLevel_ = 1, pendingSeconds_ = 0, plannedSeconds_ = 0;
    std::optional<std::pair<int, int>> heartZone_;
    bool heartProgram_ = false;
    std::optional<Preset> preset_;
    struct Answer {
        std::uint64_t id;
        std::optional<std::string> frame;
        std::int64_t notBefore;
    };
    std::deque<Answer> answers_;
    std::uint64_t nextAnswer_ = 0;
    engine::TimerId flushTimer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ftms
