#pragma once
// The machine's side of the control point: who holds control, the checks every write goes through
// and the result code of each, the indication that answers it and the status that follows a change.
// What an accepted request does to the machine is the owner's business (`Apply`); this class only
// decides whether it may run and tells the centrals what came of it.
//
// Order of the checks for a write: indications on the control point (else ATT 0xFD); an op we know
// and the machine offers (else 02); control held by the writer, or the op is Request Control (else
// 05); a parameter of the right size and value (else 03); then `Apply` gives success, 03 or 04.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "ftms/Bytes.h"
#include "ftms/ControlPoint.h"

namespace ftms {

using CentralId = int;

// ATT error codes a write can be refused with before any op runs.
namespace att {
constexpr std::uint8_t kOk = 0x00, kWriteNotPermitted = 0x03, kInvalidLength = 0x0D, kCccdImproper = 0xFD;
}

enum class LostReason { Reset, Disconnected, Revoked };

class ControlServer {
  public:
    struct Outcome {
        Result result = Result::Success;
        // What was set, when it differs from the request (a clamped target); the status tells it.
        std::optional<Request> applied;
        Bytes responseParam;  // spin down's target speeds
    };
    struct Hooks {
        std::function<Outcome(CentralId, const Request&)> apply;
        // The controller is gone: disconnected, reset, or control taken back by the machine.
        std::function<void(CentralId, LostReason)> controlLost;
        std::function<void(CentralId to, std::uint16_t characteristic, const Bytes& value)> send;
    };

    // `targets`: the target-setting bits of the Feature characteristic; they decide which ops exist.
    ControlServer(std::uint32_t targets, Hooks hooks) : targets_(targets), hooks_(std::move(hooks)) {}
    void setTargets(std::uint32_t targets) { targets_ = targets; }

    void subscribe(CentralId c, std::uint16_t characteristic, bool on);
    bool subscribed(CentralId c, std::uint16_t characteristic) const;
    // Centrals that asked for this characteristic's notifications.
    std::set<CentralId> subscribers(std::uint16_t characteristic) const;

    // A write to the control point. Returns the ATT result; on kOk the indication has been sent.
    std::uint8_t write(CentralId from, const Bytes& value);
    void disconnected(CentralId c);

    std::optional<CentralId> controller() const { return owner_; }
    // The machine takes control back (the user touched a control, the controller went silent):
    // status FF to every subscriber.
    void revoke();
    // A change made on the machine itself (started, paused, safety key), told to every subscriber.
    void announce(const Status& s);
    // The server stops: no controller, no subscriber, nobody told.
    void forget() {
        owner_.reset();
        subscriptions_.clear();
    }

  private:
    bool offered(Op op) const;
    void drop(LostReason why);

    std::uint32_t targets_;
    Hooks hooks_;
    std::optional<CentralId> owner_;
    std::map<CentralId, std::set<std::uint16_t>> subscriptions_;
};

}  // namespace ftms
