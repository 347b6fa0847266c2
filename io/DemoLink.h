#pragma once
// A demo console or a demo standard machine, in process, on the app's own loop.

#include <cstddef>

#include "ConsoleLink.h"
#include "console/DemoBridge.h"

class DemoLink final : public ConsoleLink {
  public:
    // demoIndex into sim::demoNames().
    DemoLink(engine::Loop& loop, std::size_t demoIndex);
    engine::NativeBridge& bridge() override { return bridge_; }
    void open() override;
    void close() override { bridge_.drop(); }
    std::string describe() const override;
    sim::DemoBridge& demo() { return bridge_; }

  private:
    sim::DemoBridge bridge_;
    std::size_t index_;
};
