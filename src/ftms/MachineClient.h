#pragma once
// The client of a standard fitness machine: reads what it is and what it takes (Feature, the
// supported ranges), subscribes to its data, its status and the control point's indications, and
// sends control-point ops one at a time, each waiting for its response. A refused op is reported,
// never sent again by itself; when the machine takes control away, control is asked for again once.
// Data parts ("more data") are put back into one record; bad input is logged once and ignored.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Loop.h"
#include "ftms/Central.h"
#include "ftms/Characteristics.h"
#include "ftms/ControlPoint.h"
#include "ftms/MachineData.h"

namespace ftms {

struct MachineInfo {
    MachineKind kind = MachineKind::Treadmill;
    Features features;
    std::optional<Range> speed, inclination, resistance, power;
};

class MachineClient {
  public:
    // Longest wait for an op's response before it counts as failed.
    static constexpr std::int64_t kResponseMs = 30000;
    // More data records a second than a machine sends; the rest of that second is dropped.
    static constexpr int kMostPerSecond = 20;

    struct Events {
        std::function<void(const MachineInfo&)> ready;
        std::function<void(const MachineData&)> data;  // one whole record, checked
        std::function<void(const Status&)> status;
        // For the user: an op refused, control lost, the machine gone.
        std::function<void(const std::string&)> notice;
        std::function<void(const std::string&)> log;
        std::function<void()> failed;
    };
    using ResultFn = std::function<void(Result)>;

    MachineClient(engine::Loop& loop, Central& central, Events events);
    ~MachineClient();
    MachineClient(const MachineClient&) = delete;
    MachineClient& operator=(const MachineClient&) = delete;

    void open();
    void close();
    bool isReady() const { return ready_; }
    const MachineInfo& info() const { return info_; }
    bool hasControl() const { return control_; }

    // Queued behind the ops still out; `done` gets the machine's result (Failed when it never
    // answered or the link went).
    void send(const Request& r, ResultFn done = {});
    // Every op written, as hex, oldest first (tests and the runner's notes).
    const std::vector<std::string>& sent() const { return sent_; }

    // A resistance reported in tenths of the supported range's unit is read as levels.
    bool resistanceInTenths() const { return tenths_; }

  private:
    struct Pending {
        Request request;
        ResultFn done;
    };
    void readNext(std::vector<std::uint16_t> left);
    void subscribeNext(std::vector<std::uint16_t> left);
    void notified(std::uint16_t ch, const Bytes& value);
    void onData(const Bytes& value);
    void onResponse(const Bytes& value);
    void onStatus(const Bytes& value);
    void pump();
    void finish(Result r);
    void requestControlAgain();
    bool checked(MachineData& d);
    void logOnce(const std::string& key, const std::string& line);
    void fail();

    engine::Loop& loop_;
    Central& central_;
    Events ev_;
    MachineInfo info_;
    bool open_ = false, ready_ = false, control_ = false;
    bool askedAgain_ = false;  // since control was last granted
    bool tenths_ = false;
    std::deque<Pending> queue_;
    std::optional<Pending> out_;
    engine::TimerId timeout_ = 0;
    std::vector<std::string> sent_;
    MachineData part_;
    bool partOpen_ = false;
    std::int64_t secondStart_ = 0;
    int inSecond_ = 0;
    std::set<std::string> logged_;
    std::uint64_t link_ = 0;
};

// "02 5203": what an op looks like in the notes.
std::string opText(const Request& r);

}  // namespace ftms
