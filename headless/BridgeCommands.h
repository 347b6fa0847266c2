#pragma once
// The script's "bridge" commands on virtual time: one training app in process, connected to the
// bridge over a LocalGatt with every notification on, acting as the script says.
//
//   bridge write UUID HEX   a write; prints the indication it got (or the ATT error)
//   bridge read UUID        prints the value
//   bridge notes [UUID]     prints what the app was sent since the last time, of one characteristic
//                           or of all
//   bridge disconnect       the app goes away;  bridge connect   it comes back

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/TrainingBridge.h"
#include "ftms/LocalGatt.h"

class App;

class BridgeCommands {
  public:
    explicit BridgeCommands(App& app) : app_(app) {}
    std::optional<std::string> run(std::string_view line, std::ostream& out);

  private:
    std::optional<std::string> ready();
    void connect();

    App& app_;
    ftms::LocalGatt gatt_;
    std::unique_ptr<bridge::TrainingBridge> bridge_;
    bool connected_ = false;
    ftms::CentralId app1_ = 1;
};
