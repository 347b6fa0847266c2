#pragma once
// The bridge's Bluetooth LE transport: a GATT peripheral of QtBluetooth advertising the fitness
// machine. Qt serves one central at a time (id 1); reads come from the values set when the service
// starts, so the handlers' read values are taken then. Qt cannot refuse a write with an ATT error,
// so a refused control-point write is answered only by what the handlers indicate.
// Not exercised by the tests: it needs an adapter that can advertise.

#include <QObject>
#include <memory>
#include <vector>

#include "ftms/GattServer.h"

class QLowEnergyController;
class QLowEnergyService;

class QtGattServer final : public QObject, public ftms::GattServer {
  public:
    QtGattServer();
    ~QtGattServer() override;

    void setHandlers(ftms::GattHandlers handlers) override { handlers_ = std::move(handlers); }
    bool start(const std::vector<ftms::ServiceDef>& services, const ftms::Advertisement& ad,
               std::string* why) override;
    void stop() override;
    void send(ftms::CentralId to, std::uint16_t characteristic, const ftms::Bytes& value) override;
    std::string peerName(ftms::CentralId c) const override;

  private:
    static constexpr ftms::CentralId kCentral = 1;
    void advertise();
    QLowEnergyService* serviceOf(std::uint16_t characteristic) const;

    ftms::GattHandlers handlers_;
    std::vector<ftms::ServiceDef> defs_;
    ftms::Advertisement ad_;
    QLowEnergyController* controller_ = nullptr;
    std::vector<QLowEnergyService*> services_;
    bool connected_ = false;
};
