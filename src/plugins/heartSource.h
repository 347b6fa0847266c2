#pragma once
// Where the workout's heart rate comes from: the console's own reading, or a heart-rate strap the
// user chose. A strap that delivers takes the place of the console's reading everywhere (readouts,
// chart, programs, stored row); one that falls silent is held for a few seconds, then the console's
// reading is used again and the user is told. The strap's packets are outside input: what cannot
// be a heart rate is logged once per kind and ignored.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "ftms/Bytes.h"
#include "records.h"

namespace strap {

enum class Reject { Short, Flags, NoContact, Range, Flood };
constexpr std::size_t kRejects = 5;
const char* rejectText(Reject r);

// A Heart Rate Measurement value's rate, or why it carries none.
struct Reading {
    std::optional<int> bpm;
    Reject why = Reject::Short;
};
Reading readMeasurement(const ftms::Bytes& value);

// The front end's side: it connects the chosen strap (or none) and hands its packets back.
class Port {
  public:
    virtual ~Port() = default;
    virtual void useStrap(const std::optional<StrapChoice>& strap) = 0;
};

}  // namespace strap

class HeartSource {
  public:
    static constexpr std::int64_t kHoldMs = 5000;  // silence kept over with the last value
    static constexpr int kMaxPerSecond = 8;        // beyond this a strap floods
    static constexpr int kLowest = 25, kHighest = 250;

    struct Deps {
        engine::Loop& loop;
        engine::Log& log;
        std::function<void(int bpm)> show;  // a strap reading for the workout
        std::function<void()> changed;      // the strap was chosen, came in, or fell silent
        strap::Port* port = nullptr;        // none: no strap is ever connected
    };
    explicit HeartSource(Deps deps);
    ~HeartSource();
    HeartSource(const HeartSource&) = delete;
    HeartSource& operator=(const HeartSource&) = delete;

    // The strap to read (none: the console's reading only); the port connects it.
    void choose(std::optional<StrapChoice> strap);
    const std::optional<StrapChoice>& chosen() const { return chosen_; }

    // A notification of the chosen strap's Heart Rate Measurement.
    void packet(const ftms::Bytes& value);
    // The strap's link went away; its last value is held as for silence.
    void linkLost();

    // True while the strap's reading is the one in use.
    bool fromStrap() const { return live_; }
    std::optional<int> strapBpm() const { return live_ ? std::optional<int>(last_) : std::nullopt; }
    // Packets ignored since the strap was chosen, by reason.
    int ignored(strap::Reject why) const { return ignored_[static_cast<std::size_t>(why)]; }

  private:
    void fallBack();
    void ignore(strap::Reject why);

    Deps d_;
    std::optional<StrapChoice> chosen_;
    bool live_ = false;
    int last_ = 0;
    engine::TimerId holdTimer_ = 0;
    std::int64_t windowStart_ = -1;
    int inWindow_ = 0;
    std::array<int, strap::kRejects> ignored_{};
};
