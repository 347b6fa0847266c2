#pragma once
// A stand-in standard fitness machine (a treadmill or a smart bike): its GATT services, the
// control point as such machines answer it, and a data notification once a second from a plain
// model of belt, pedals and pulse. Its quirks are the ones real machines have, switched on one by
// one for the tests: data only once started, control not needed at all, a pulse of 0 with no hand
// on the grips, resistance reported in tenths.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Loop.h"
#include "ftms/Characteristics.h"
#include "ftms/ControlPoint.h"
#include "ftms/GattServer.h"
#include "ftms/MachineData.h"

namespace sim {

struct MachineConfig {
    ftms::MachineKind kind = ftms::MachineKind::Treadmill;
    ftms::Range speed{0.8, 20, 0.1};   // km/h
    ftms::Range incline{0, 15, 0.5};   // %; absent on the bike
    ftms::Range resistance{1, 16, 1};  // levels; absent on the treadmill
    bool streamsBeforeStart = true;    // false: nothing is notified until Start
    bool controlNeeded = true;         // false: Request Control is not supported and nothing needs it
    bool handsOnGrips = true;          // false: the heart rate reads 0
    bool resistanceInTenths = false;   // the data's resistance ×10
    double cadenceRpm = 70;
    int restingHeartRate = 72;
    std::int64_t notifyEveryMs = 1000;

    static MachineConfig treadmill();
    static MachineConfig bike();
    // "treadmill" or "bike".
    static std::optional<MachineConfig> forName(const std::string& name);
};

class DemoMachine {
  public:
    using SendFn =
        std::function<void(ftms::CentralId, std::uint16_t characteristic, const ftms::Bytes& value)>;

    DemoMachine(engine::Loop& loop, MachineConfig config);
    DemoMachine(const DemoMachine&) = delete;
    DemoMachine& operator=(const DemoMachine&) = delete;

    const std::vector<ftms::ServiceDef>& services() const { return services_; }
    ftms::Advertisement advertisement() const;
    // What any transport hands its centrals' requests to.
    ftms::GattHandlers handlers();
    void setSend(SendFn send) { send_ = std::move(send); }

    // Things a person does at the machine.
    void pullSafetyKey();
    void setHandsOnGrips(bool on) { config_.handsOnGrips = on; }
    void setCadence(double rpm) { config_.cadenceRpm = rpm; }

    // Every control-point write received, as hex, oldest first.
    const std::vector<std::string>& writes() const { return writes_; }
    bool running() const { return state_ == State::Run; }
    double targetSpeed() const { return speed_; }
    double incline() const { return incline_; }
    double level() const { return level_; }
    const MachineConfig& config() const { return config_; }
    ftms::MachineData readings() const;

  private:
    enum class State { Idle, Run, Pause };
    std::optional<ftms::Bytes> read(std::uint16_t characteristic) const;
    std::uint8_t write(ftms::CentralId c, std::uint16_t characteristic, const ftms::Bytes& value);
    ftms::Result apply(const ftms::Request& r);
    void status(const ftms::Status& s);
    void tick();
    void advance();
    double beltKmh() const;
    double watts() const;

    engine::Loop& loop_;
    MachineConfig config_;
    std::vector<ftms::ServiceDef> services_;
    SendFn send_;
    std::map<ftms::CentralId, std::set<std::uint16_t>> subscribed_;
    std::optional<ftms::CentralId> controller_;
    std::vector<std::string> writes_;
    State state_ = State::Idle;
    double speed_ = 0, incline_ = 0, level_ = 1;
    double distanceM_ = 0, kcal_ = 0, pulse_;
    std::int64_t elapsedMs_ = 0, last_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sim
