#pragma once
// The debug log: one line per event, no levels. Tests read it back; the shell forwards it.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log {
  public:
    using Sink = std::function<void(std::string_view)>;

    static constexpr std::size_t kKeep = 20000;
    // keep 0: lines only go to the sink.
    explicit Log(std::size_t keep = kKeep) : keep_(keep) {}

    void write(std::string line);
    // Also hands every line to sink (stderr, a file); one sink at a time.
    void setSink(Sink sink) { sink_ = std::move(sink); }

    // The lines kept (the most recent `keep`), oldest first.
    const std::deque<std::string>& lines() const { return lines_; }
    // Lines written since the previous call.
    std::vector<std::string> takeNew();
    bool contains(std::string_view line) const;
    void clear();

  private:
    std::size_t keep_;
    std::deque<std::string> lines_;
    std::size_t unread_ = 0;
    Sink sink_;
};

}  // namespace engine
