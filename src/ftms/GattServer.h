#pragma once
// What the bridge needs from a GATT server, so that its logic runs the same over a Bluetooth LE
// peripheral, over Direct Connect and under a scripted central in the tests. The transport owns
// the links and tells the handlers what its centrals ask; the handlers answer at once, on the loop.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ftms/Bytes.h"
#include "ftms/ControlServer.h"
#include "ftms/DirCon.h"

namespace ftms {

struct CharacteristicDef {
    std::uint16_t uuid = 0;
    std::uint8_t props = 0;  // dircon::prop bits
};
struct ServiceDef {
    std::uint16_t uuid = 0;
    std::vector<CharacteristicDef> characteristics;
};
const CharacteristicDef* findCharacteristic(const std::vector<ServiceDef>& services, std::uint16_t uuid);

// Machine type bits of the advertised service data.
namespace machineType {
constexpr std::uint16_t Treadmill = 1u << 0, CrossTrainer = 1u << 1, IndoorBike = 1u << 5;
}
struct Advertisement {
    std::string name;
    std::uint16_t machineType = 0;
    std::vector<std::uint16_t> services;  // the ones to list (the fitness machine first)
    std::string serial;
};
// The fitness machine's service data: `26 18 flags type_lo type_hi`, flags 1 = available.
Bytes serviceData(const Advertisement& a);

struct GattHandlers {
    std::function<void(CentralId)> connected;
    std::function<void(CentralId)> disconnected;
    std::function<std::optional<Bytes>(CentralId, std::uint16_t characteristic)> read;
    // An ATT result (att::kOk when accepted).
    std::function<std::uint8_t(CentralId, std::uint16_t characteristic, const Bytes& value)> write;
    std::function<void(CentralId, std::uint16_t characteristic, bool on)> subscribe;
};

class GattServer {
  public:
    virtual ~GattServer() = default;
    virtual void setHandlers(GattHandlers handlers) = 0;
    // Serves and advertises; false with a reason when the transport cannot.
    virtual bool start(const std::vector<ServiceDef>& services, const Advertisement& ad,
                       std::string* why) = 0;
    virtual void stop() = 0;
    // A notification, or an indication where the characteristic indicates, to one central.
    virtual void send(CentralId to, std::uint16_t characteristic, const Bytes& value) = 0;
    // What the user may know a central by (its address); empty when the transport cannot say.
    virtual std::string peerName(CentralId) const { return {}; }
};

}  // namespace ftms
