#pragma once
// One GattServer over several transports at once (Bluetooth and the network): the bridge serves
// them as one, and each central keeps an id of its own across them. It serves when at least one
// transport starts; why() tells what the others said.

#include <memory>
#include <string>
#include <vector>

#include "ftms/GattServer.h"

namespace ftms {

class GattFanout final : public GattServer {
  public:
    explicit GattFanout(std::vector<std::unique_ptr<GattServer>> transports);

    void setHandlers(GattHandlers handlers) override;
    bool start(const std::vector<ServiceDef>& services, const Advertisement& ad, std::string* why) override;
    void stop() override;
    void send(CentralId to, std::uint16_t characteristic, const Bytes& value) override;
    std::string peerName(CentralId c) const override;

    // Whether each transport serves since the last start, in the order given.
    const std::vector<bool>& serving() const { return serving_; }

  private:
    CentralId outer(std::size_t transport, CentralId inner) const;
    // The transport of an outer id, and the id there; none for an id no transport gave.
    bool inner(CentralId c, std::size_t* transport, CentralId* id) const;

    std::vector<std::unique_ptr<GattServer>> transports_;
    std::vector<bool> serving_;
};

}  // namespace ftms
