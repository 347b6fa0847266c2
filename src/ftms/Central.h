#pragma once
// What the standard-machine client needs from a GATT central, so that its logic runs the same over
// Bluetooth LE, over Direct Connect and against the demo machines in process. Requests return at
// once; their answers and the machine's notifications come later, on the same loop. After
// disconnect() nothing more of that connection is reported.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ftms/Bytes.h"

namespace ftms {

struct CentralEvents {
    // Connected and the fitness-machine service's characteristics found.
    std::function<void()> ready;
    std::function<void(std::uint16_t characteristic, const Bytes& value)> notified;
    // A failed connect, or the link gone.
    std::function<void()> failed;
};

class Central {
  public:
    using ReadFn = std::function<void(std::optional<Bytes>)>;
    using DoneFn = std::function<void(bool ok)>;

    virtual ~Central() = default;
    virtual void setEvents(CentralEvents events) = 0;
    virtual void connect() = 0;
    // Among the characteristics found.
    virtual bool has(std::uint16_t characteristic) const = 0;
    virtual void read(std::uint16_t characteristic, ReadFn done) = 0;
    // Notifications or indications, whichever the characteristic gives.
    virtual void subscribe(std::uint16_t characteristic, DoneFn done) = 0;
    virtual void write(std::uint16_t characteristic, const Bytes& value, DoneFn done) = 0;
    virtual void disconnect() = 0;
    // What the picker and the log call it.
    virtual std::string name() const = 0;
};

}  // namespace ftms
