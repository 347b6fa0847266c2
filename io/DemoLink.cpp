#include "DemoLink.h"

namespace {

// As long as a Bluetooth connect takes, roughly, so the app's "connecting" path looks the same.
constexpr std::int64_t kConnectMs = 300;

std::size_t clampIndex(std::size_t index) {
    return index < sim::demoNames().size() ? index : 0;
}

// The app's demo consoles keep no record of the frames: a demo may run for hours.
sim::ConsoleConfig unrecorded(std::size_t index) {
    auto config =
        index < sim::demoConsoles().size() ? sim::demoConsoles()[index].config : sim::ConsoleConfig{};
    config.recordFrames = false;
    return config;
}

}  // namespace

DemoLink::DemoLink(engine::Loop& loop, std::size_t demoIndex)
    : bridge_(loop, unrecorded(clampIndex(demoIndex))), index_(clampIndex(demoIndex)) {
    // A standard machine of the list: the bridge swaps its console for it.
    if (index_ >= sim::demoConsoles().size()) bridge_.select(index_);
}

void DemoLink::open() {
    bridge_.connect(kConnectMs);
}

std::string DemoLink::describe() const {
    return sim::demoNames()[index_];
}
