#pragma once
// A central in the same process as a demo machine: what the BLE link would see of it, each answer a
// few milliseconds later on the loop. The demo standard machines of the picker and the tests run
// behind it.

#include <cstdint>
#include <memory>

#include "engine/Loop.h"
#include "ftms/Central.h"
#include "machine/DemoMachine.h"

namespace sim {

class LocalCentral final : public ftms::Central {
  public:
    static constexpr std::int64_t kDelayMs = 5;
    static constexpr ftms::CentralId kId = 1;

    LocalCentral(engine::Loop& loop, DemoMachine& machine);
    ~LocalCentral() override;

    void setEvents(ftms::CentralEvents events) override { events_ = std::move(events); }
    void connect() override;
    bool has(std::uint16_t characteristic) const override;
    void read(std::uint16_t characteristic, ReadFn done) override;
    void subscribe(std::uint16_t characteristic, DoneFn done) override;
    void write(std::uint16_t characteristic, const ftms::Bytes& value, DoneFn done) override;
    void disconnect() override;
    std::string name() const override { return machine_.advertisement().name; }

    // The link is lost from the machine's side: failed arrives once.
    void dropLink();

  private:
    void later(std::function<void()> fn);

    engine::Loop& loop_;
    DemoMachine& machine_;
    ftms::GattHandlers h_;
    ftms::CentralEvents events_;
    bool up_ = false;
    std::shared_ptr<bool> link_ = std::make_shared<bool>(true);
};

}  // namespace sim
