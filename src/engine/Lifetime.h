#pragma once
// One visit of a screen, for the timers, replies and hooks that may outlive it: what is wrapped by
// guard() runs only while the visit it was made in lasts. A new visit (begin) or its end (end)
// silences every guard made before, even ones copied elsewhere.

#include <memory>
#include <utility>

namespace engine {

class Lifetime {
  public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { end(); }

    void begin() {
        end();
        visit_ = std::make_shared<bool>(true);
    }
    void end() {
        if (visit_) *visit_ = false;
    }
    bool live() const { return visit_ && *visit_; }

    // fn, run only while this visit lasts; otherwise the call does nothing.
    template <class Fn>
    auto guard(Fn fn) const {
        return [visit = std::weak_ptr<bool>(visit_), fn = std::move(fn)](auto&&... args) {
            if (const auto v = visit.lock(); v && *v) fn(std::forward<decltype(args)>(args)...);
        };
    }

    // Tells whether the visit it was made in still lasts, for a wrapper that returns a value.
    auto watch() const {
        return [visit = std::weak_ptr<bool>(visit_)] {
            const auto v = visit.lock();
            return v && *v;
        };
    }

  private:
    std::shared_ptr<bool> visit_;
};

}  // namespace engine
