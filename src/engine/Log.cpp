/*
 * Hands each line to the sink, then keeps it in a bounded queue whose last unread_ lines are the
 * ones takeNew() has still to return.
 */
#include "engine/Log.h"

#include <algorithm>

namespace engine {

void Log::write(std::string line) {
    if (sink_) sink_(line);
    if (keep_ == 0) return;
    lines_.push_back(std::move(line));
    ++unread_;
    if (lines_.size() > keep_) lines_.pop_front();
    // The line just dropped may have been unread, and takeNew() must not reach back past the
    // oldest one.
    unread_ = std::min(unread_, lines_.size());
}

std::vector<std::string> Log::takeNew() {
    std::vector<std::string> out(lines_.end() - static_cast<std::ptrdiff_t>(unread_), lines_.end());
    unread_ = 0;
    return out;
}

bool Log::contains(std::string_view line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void Log::clear() {
    lines_.clear();
    unread_ = 0;
}

}  // namespace engine
