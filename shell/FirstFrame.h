#pragma once
// For the start-up benchmark: prints "first frame after N us" on standard error, N counted from the
// wall-clock moment in TRELVO_FIRST_FRAME_T0 (nanoseconds since the epoch, set by the benchmark
// just before it starts the process). The bare comparison window shares this header.

#include <chrono>
#include <cstdio>
#include <cstdlib>

inline void reportFirstFrame() {
    const char* t0 = std::getenv("TRELVO_FIRST_FRAME_T0");
    if (!t0) return;
    const long long start = std::atoll(t0);
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    std::fprintf(stderr, "first frame after %lld us\n", (now - start) / 1000);
}
