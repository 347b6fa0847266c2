#include "DemoLink.h"

namespace {

// As long as a Bluetooth connect takes, roughly, so the app's "connecting" path looks the same.
constexpr std::int64_t kConnectMs = 300;

std::size_t clampIndex(std::size_t index) {
    return index < sim::demoConsoles().size() ? index : 0;
}

// The app's demo consoles keep no record of the frames: a demo may run for hours.
sim::ConsoleConfig unrecorded(std::size_t index) {
    auto config = sim::demoConsoles()[index].config;
    config.recordFrames = false;
    return config;
}

}  // namespace

DemoLink::DemoLink(engine::Loop& loop, std::size_t demoIndex)
    : bridge_(loop, unrecorded(clampIndex(demoIndex))), index_(clampIndex(demoIndex)) {}

void DemoLink::open() {
    bridge_.connect(kConnectMs);
}

std::string DemoLink::describe() const {
    return sim::demoConsoles()[index_].name;
}
