// A strap's notifications as they come: any bytes, cut into packets by a length byte, with time
// passing between them. Nothing crashes; a rate taken is one a heart beats at and one the
// measurement's decoder reads the same; the strap is in use only while its last rate is fresh.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/Loop.h"
#include "ftms/Characteristics.h"
#include "plugins/heartSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::VirtualLoop loop;
    engine::Log log(0);
    std::int64_t lastShownAt = -1;
    HeartSource source({loop,
                        log,
                        [&](int bpm) {
                            if (bpm < HeartSource::kLowest || bpm > HeartSource::kHighest) std::abort();
                            lastShownAt = loop.nowMs();
                        },
                        {},
                        nullptr});
    source.choose(StrapChoice{"AA:BB:CC:DD:EE:FF", "strap"});
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = data[at] % 24;
        loop.advance(data[at + 1] * 50);  // up to 12.75 s between packets
        at += 2;
        const ftms::Bytes value(data + at, data + std::min(size, at + length));
        at += value.size();
        const auto r = strap::readMeasurement(value);
        if (r.bpm) {
            const auto m = ftms::decodeHeartRate(value);
            if (!m || m->bpm != *r.bpm) std::abort();
        }
        source.packet(value);
        if (source.fromStrap() && (lastShownAt < 0 || loop.nowMs() - lastShownAt >= HeartSource::kHoldMs))
            std::abort();
    }
    return 0;
}
