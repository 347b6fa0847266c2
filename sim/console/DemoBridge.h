#pragma once
// The built-in demo consoles: a native bridge whose far end is a console simulator on the same loop,
// so the app can be driven end to end without any hardware.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/Faults.h"
#include "engine/FrameSplitter.h"
#include "engine/Loop.h"
#include "engine/NativeBridge.h"
#include "ftms/MachineConsole.h"
#include "machine/DemoMachine.h"
#include "machine/LocalCentral.h"

namespace sim {

struct DemoConsole {
    std::string name;  // as a device picker lists it
    ConsoleConfig config;
};

// "Demo Treadmill", "Demo Bike", "Demo Elliptical", "Demo Console (unknown type)".
const std::vector<DemoConsole>& demoConsoles();

struct DemoStandardMachine {
    std::string name;
    MachineConfig config;
};
// "Demo Standard Treadmill", "Demo Smart Bike": listed after the consoles.
const std::vector<DemoStandardMachine>& demoMachines();
// Every demo of the picker, consoles first.
std::vector<std::string> demoNames();

class DemoBridge final : public engine::CallbackBridge {
  public:
    explicit DemoBridge(engine::Loop& loop, ConsoleConfig config = ConsoleConfig::treadmill());
    // A standard machine behind the console's frames instead of a console.
    DemoBridge(engine::Loop& loop, MachineConfig machine);
    ~DemoBridge() override;
    DemoBridge(const DemoBridge&) = delete;
    DemoBridge& operator=(const DemoBridge&) = delete;

    // Frames reach the console only while the link is up.
    void speakString(const std::string& frame) override;
    void showDeviceList() override;

    // Brings the link up; connecting arrives on the loop after delayMs, as from a real transport.
    void connect(std::int64_t delayMs = 0);
    // Replaces the console by a demo from demoNames() (a fresh one), without connecting.
    void select(std::size_t demoIndex);
    // Replaces the console by a demo from demoNames() (a fresh one) and connects to it.
    void connectTo(std::size_t demoIndex, std::int64_t delayMs = 0);
    // The link is lost: disconnecting arrives once; answers still on their way are lost with it.
    void drop();
    bool isUp() const { return up_; }

    Console& console() { return *console_; }
    // The standard machine, when one is connected instead of a console.
    DemoMachine* machine() { return machine_.get(); }
    ftms::MachineConsole* machineConsole() { return adapter_.get(); }
    // Faults of a stream link: armed, the answers travel as bytes through the app's frame splitter.
    StreamFaults& streamFaults() { return stream_; }
    // Called when the app asks for the device picker; the shell's picker hooks in here.
    std::function<void()> onShowDeviceList;

  private:
    void makeConsole(ConsoleConfig config);
    void makeMachine(MachineConfig config);
    void later(std::int64_t ms, std::function<void()> fn);

    void deliverAnswer(const std::string& frame);

    engine::Loop& loop_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<DemoMachine> machine_;
    std::unique_ptr<LocalCentral> central_;
    std::unique_ptr<ftms::MachineConsole> adapter_;
    StreamFaults stream_;
    engine::FrameSplitter splitter_;
    bool up_ = false;
    std::uint64_t link_ = 0;  // which link a pending connect belongs to
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sim
