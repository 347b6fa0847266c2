#include "DemoLink.h"

namespace {

// As long as a Bluetooth connect takes, roughly, so the app's "connecting" path looks the same.
constexpr std::int64_t kConnectMs = 300;

std::size_t clampIndex(std::size_t index) {
    return index < sim::demoConsoles().size() ? index : 0;
}

}  // namespace

DemoLink::DemoLink(engine::Loop& loop, std::size_t demoIndex)
    : bridge_(loop, sim::demoConsoles()[clampIndex(demoIndex)].config), index_(clampIndex(demoIndex)) {}

void DemoLink::open() {
    bridge_.connect(kConnectMs);
}

std::string DemoLink::describe() const {
    return sim::demoConsoles()[index_].name;
}
