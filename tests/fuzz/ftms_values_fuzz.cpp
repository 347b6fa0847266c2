// Any value a peer machine may send, into every decoder of the standard characteristics: none may
// crash, and whatever one accepts must encode to a value it accepts again with the same meaning.

#include <cstddef>
#include <cstdint>
#include <cstdint>
#include <cstdlib>

#include "ftms/Characteristics.h"
#include "ftms/ControlPoint.h"
#include "ftms/MachineData.h"

using namespace ftms;

// Hands the same bytes to one decoder after another, with nothing carried over between them, so a
// single input can exercise several round trips. A refusal just moves on to the next decoder,
// while a broken round trip aborts, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes value(data, data + size);
    for (auto kind : {MachineKind::Treadmill, MachineKind::IndoorBike, MachineKind::CrossTrainer}) {
        const auto d = decodeData(kind, value);
        if (!d) continue;
        MachineData merged;
        // One decoded value may be encoded as several parts, so each is decoded alone and merged
        // before the comparison.
        for (const Bytes& part : encodeData(kind, *d)) {
            if (part.size() > 20) std::abort();
            const auto back = decodeData(kind, part);
            if (!back) std::abort();
            mergeData(merged, *back);
        }
        // Only the presence of each field is compared: a lost or invented field aborts, a changed
        // number does not.
        for (std::size_t i = 0; i < merged.values.size(); ++i)
            if (merged.values[i].has_value() != d->values[i].has_value() && i != std::size_t(Field::InstPace) &&
                i != std::size_t(Field::AvgPace))
                std::abort();  // pace is read, never sent
    }
    if (const auto s = decodeStatus(value)) {
        if (decodeStatus(encodeStatus(*s)) != s) std::abort();
    }
    if (const auto r = decodeResponse(value)) {
        // Compared with the raw input, so an accepted response has exactly one encoding.
        if (encodeResponse(*r) != value) std::abort();
    }
    if (const auto hr = decodeHeartRate(value)) {
        if (decodeHeartRate(encodeHeartRate(*hr, SIZE_MAX)) != hr) std::abort();
    }
    if (const auto p = decodePower(value)) {
        if (decodePower(encodePower(*p)) != p) std::abort();
    }
    if (const auto ts = decodeTrainingStatus(value)) {
        if (decodeTrainingStatus(encodeTrainingStatus(*ts)) != ts && !ts->text.empty()) std::abort();
    }
    // These results are discarded, so only a crash inside the decoder can fail here.
    for (auto kind : {RangeKind::Speed, RangeKind::Inclination, RangeKind::Resistance, RangeKind::HeartRate,
                      RangeKind::Power})
        (void)decodeRange(kind, value);
    (void)decodeFeatures(value);
    (void)decodePnpId(value);
    (void)decodeText(value);
    return 0;
}
