#pragma once
// The demo heart-rate strap: a chest strap on the app's own loop that notifies its Heart Rate
// Measurement once a second, at a rate a script or a test sets. It also does what real straps do
// now and then: falls silent, loses contact, sends packets that are short, carry wrong flags, or
// come in a flood. As a strap::Port it connects when the app chooses it ("demo").

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Loop.h"
#include "ftms/Bytes.h"
#include "plugins/heartSource.h"

namespace sim {

class DemoStrap final : public strap::Port {
  public:
    static constexpr const char* kId = "demo";
    static constexpr std::int64_t kEveryMs = 1000;

    explicit DemoStrap(engine::Loop& loop);
    ~DemoStrap() override;
    DemoStrap(const DemoStrap&) = delete;
    DemoStrap& operator=(const DemoStrap&) = delete;

    // Each notification's value, while connected.
    std::function<void(const ftms::Bytes& value)> onPacket;
    // The link went away (a drop).
    std::function<void()> onLost;

    void useStrap(const std::optional<StrapChoice>& strap) override;
    void connect();
    void disconnect();
    bool connected() const { return connected_; }

    void setBpm(int bpm) { bpm_ = bpm; }
    int bpm() const { return bpm_; }
    // No packet for ms (the strap slipped, the radio faded); then it goes on.
    void silence(std::int64_t ms);
    // Sends this value now, as one notification.
    void send(const ftms::Bytes& value);
    std::int64_t packetsSent() const { return sent_; }

  private:
    void tick();

    engine::Loop& loop_;
    engine::TimerId timer_ = 0;
    bool connected_ = false;
    int bpm_ = 72;
    std::int64_t silentUntil_ = 0, sent_ = 0;
};

// One line of the strap's language, for the runner's `strap` command:
//   bpm N | silent MS | short | flags | no-contact | flood N | drop
// An error text, or absent when it was done.
std::optional<std::string> applyStrapFault(std::string_view line, DemoStrap& strap);

}  // namespace sim
