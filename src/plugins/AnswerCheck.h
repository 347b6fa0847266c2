#pragma once
// Whether an answer can be the answer to the pending query. Answers do not name their query, so one
// extra answer on the link (a repeat, the answer to a query sent again, a frame nobody asked for)
// would be read as the next query's. Most such pairings give a reading no console gives: a status
// that is none, a byte beyond its rule's range, a time or a count that jumps.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "hooks.h"
#include "state.h"

class AnswerCheck {
  public:
    // A new workout: its counters start from zero, and nothing has been read yet.
    void reset(std::int64_t nowMs);
    // True when the answer's bytes (five of them) can answer code at nowMs; the reading is then
    // remembered. A code refused again and again is taken all the same: a console whose counters
    // do not start from zero still gets its readings shown, from the third in a row on.
    bool fits(std::string_view code, const ByteList& bytes, const AppState& s, std::int64_t nowMs);

    static constexpr int kRefusalsBeforeTaken = 2;

  private:
    bool plausible(std::string_view code, const ByteList& bytes, const AppState& s, std::int64_t nowMs) const;

    struct Last {
        double value = 0;
        std::int64_t atMs = 0;
    };
    std::map<std::string, Last, std::less<>> last_;
    std::map<std::string, int, std::less<>> refused_;
};
