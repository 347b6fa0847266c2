/*
 * Plays the far end of the app's bridge with either a simulated console or a standard machine
 * behind an adapter; whether adapter_ is set decides between the two paths. Frames from the app
 * enter at speakString(), and answers go back through deliverFrame() only while up_ is true. link_
 * numbers the connections, so that work queued for one does nothing once connect() or drop() has
 * moved on.
 */
#include "console/DemoBridge.h"

namespace sim {

const std::vector<DemoConsole>& demoConsoles() {
    static const std::vector<DemoConsole> list = {
        {"Demo Treadmill", ConsoleConfig::treadmill()},
        {"Demo Bike", ConsoleConfig::bike()},
        {"Demo Elliptical", ConsoleConfig::elliptical()},
        {"Demo Console (unknown type)", ConsoleConfig::unknown()},
    };
    return list;
}

const std::vector<DemoStandardMachine>& demoMachines() {
    static const std::vector<DemoStandardMachine> list = {
        {"Demo Standard Treadmill", MachineConfig::treadmill()},
        {"Demo Smart Bike", MachineConfig::bike()},
    };
    return list;
}

std::vector<std::string> demoNames() {
    std::vector<std::string> names;
    for (const auto& d : demoConsoles()) names.push_back(d.name);
    for (const auto& d : demoMachines()) names.push_back(d.name);
    return names;
}

// The delegated constructor builds the default treadmill console first, so console_ is set even
// here; console() and select() dereference it without a check.
DemoBridge::DemoBridge(engine::Loop& loop, MachineConfig machine) : DemoBridge(loop) {
    makeMachine(std::move(machine));
}

DemoBridge::~DemoBridge() = default;

DemoBridge::DemoBridge(engine::Loop& loop, ConsoleConfig config)
    : loop_(loop),
      splitter_(
          loop,
          [this](const std::string& frame) {
              if (up_) deliverFrame(frame);
          },
          engine::looksLikeAnswer) {
    makeConsole(std::move(config));
}

void DemoBridge::makeMachine(MachineConfig config) {
    // Torn down from the outside in: the adapter was built on the central and the central on the
    // machine, so machine_ is replaced only once both are gone.
    adapter_.reset();
    central_.reset();
    machine_ = std::make_unique<DemoMachine>(loop_, std::move(config));
    central_ = std::make_unique<LocalCentral>(loop_, *machine_);
    adapter_ = std::make_unique<ftms::MachineConsole>(loop_, *central_);
    adapter_->setReadStringRef([this](const std::string& frame) {
        if (up_) deliverFrame(frame);
    });
    adapter_->setIsConnectingRef([this] {
        up_ = true;
        deliverConnecting();
    });
    adapter_->setIsDisConnectingRef([this] {
        if (!up_) return;
        up_ = false;
        deliverDisconnecting();
    });
}

void DemoBridge::makeConsole(ConsoleConfig config) {
    adapter_.reset();
    central_.reset();
    machine_.reset();
    console_ = std::make_unique<Console>(loop_, std::move(config), [this](std::string frame) {
        if (up_) deliverAnswer(frame);
    });
}

void DemoBridge::deliverAnswer(const std::string& frame) {
    // A frame skips the splitter only when no fault is armed and no bytes are waiting in it. After
    // a damaged answer has left some behind, the next one has to follow them as bytes, as it would
    // on a stream.
    if (!stream_.armed() && splitter_.buffered() == 0) {
        deliverFrame(frame);
        return;
    }
    for (auto& [ms, bytes] : stream_.pieces(engine::frameToBytes(frame))) {
        later(ms, [this, link = link_, bytes = std::move(bytes)] {
            if (link == link_ && up_) splitter_.feed(bytes);
        });
    }
}

void DemoBridge::speakString(const std::string& frame) {
    if (adapter_) {
        adapter_->speakString(frame);
        return;
    }
    if (up_) console_->receive(frame);
}

void DemoBridge::showDeviceList() {
    if (onShowDeviceList) onShowDeviceList();
}

void DemoBridge::connect(std::int64_t delayMs) {
    const std::uint64_t link = ++link_;
    if (adapter_) {
        later(delayMs, [this, link] {
            if (link == link_) adapter_->connect();
        });
        return;
    }
    later(delayMs, [this, link] {
        if (link != link_) return;
        up_ = true;
        deliverConnecting();
    });
}

void DemoBridge::select(std::size_t demoIndex) {
    const std::size_t consoles = demoConsoles().size();
    if (demoIndex >= consoles + demoMachines().size()) return;
    if (up_) drop();
    if (demoIndex >= consoles) {
        // Indexes run on from the consoles: with four of them, 5 is demoMachines()[1], the smart
        // bike.
        makeMachine(demoMachines()[demoIndex - consoles].config);
        return;
    }
    auto config = demoConsoles()[demoIndex].config;
    config.recordFrames = console_->config().recordFrames;  // a picked console keeps the bridge's choice
    makeConsole(std::move(config));
}

void DemoBridge::connectTo(std::size_t demoIndex, std::int64_t delayMs) {
    // Checked here too, since select() returns silently on a bad index and connect() would then
    // bring up the current demo.
    if (demoIndex >= demoNames().size()) return;
    select(demoIndex);
    connect(delayMs);
}

void DemoBridge::drop() {
    ++link_;  // also forgets a connect still on its way
    if (adapter_) {
        const bool was = up_;
        // Cleared before adapter_->drop(), so that a disconnect callback from within it returns
        // early and the app hears of the loss once, from the line below.
        up_ = false;
        adapter_->drop();
        if (was) later(0, [this] { deliverDisconnecting(); });
        return;
    }
    if (!up_) return;
    up_ = false;
    splitter_.reset();
    console_->dropPendingAnswers();
    later(0, [this] { deliverDisconnecting(); });
}

void DemoBridge::later(std::int64_t ms, std::function<void()> fn) {
    // A timer may outlive the bridge. alive_ dies with it, lock() then yields null, and fn, which
    // may hold a bare this, is not run.
    loop_.after(ms, [alive = std::weak_ptr<bool>(alive_), fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

}  // namespace sim
