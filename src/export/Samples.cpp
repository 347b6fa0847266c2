/*
 * Packs workout samples into one byte string and reads them back. SampleLog appends a fixed-size
 * entry per add and rewrites the header's count, so blob() is complete after each call and needs
 * no finishing step. unpackSamples checks the header first and then reads every entry at fixed
 * offsets. The order and widths written by add and the offsets read there describe the same layout
 * and have to change together.
 */
#include "export/Samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace exporting {

namespace {

constexpr char kMagic[4] = {'T', 'S', 'M', '1'};
constexpr std::size_t kHeader = 4 + 8 + 4;  // magic, first sample's time, count
// Sum of the widths add writes: 12 bytes of time, elapsed and distance, 4 of speed and incline, 2
// of flags and level, 4 of heart and cadence, 4 of steps, 4 of power and calories, 12 of position
// and height.
constexpr std::size_t kEntry = 42;

// Absent values are kept as these.
constexpr std::uint16_t kNone16 = 0xFFFF;
constexpr std::int16_t kNoIncline = 0x7FFF;
constexpr std::uint32_t kNone32 = 0xFFFFFFFF;
constexpr std::int32_t kNoPoint = 0x7FFFFFFF;

enum Flag : std::uint8_t { kPaused = 1, kHasLevel = 2 };

// Writes the low byte first whatever the host's byte order: 300 as 16 bits becomes 2C 01. Shifting
// the unsigned form keeps negative values well defined.
template <class T>
void put(std::string& out, T v) {
    char b[sizeof(T)];
    auto u = static_cast<std::make_unsigned_t<T>>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    out.append(b, sizeof(T));
}

// The caller must have checked that sizeof(T) bytes are there. Going through unsigned char stops
// bytes above 0x7F from being sign-extended into the higher ones.
template <class T>
T get(const char* p) {
    std::make_unsigned_t<T> u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        u |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(p[i])) << (8 * i);
    return static_cast<T>(u);
}

// Limits before converting, because casting an out-of-range double to an integer is undefined. NaN
// and either infinity give lo.
template <class T>
T clamped(double v, double lo, double hi) {
    if (!std::isfinite(v)) return static_cast<T>(lo);
    return static_cast<T>(std::llround(std::clamp(v, lo, hi)));
}

// Stops at 65534, so a large reading cannot turn into the absent mark.
std::uint16_t opt16(const std::optional<int>& v) {
    return v ? clamped<std::uint16_t>(*v, 0, kNone16 - 1) : kNone16;
}

std::optional<int> read16(std::uint16_t v) {
    if (v == kNone16) return std::nullopt;
    return v;
}

}  // namespace

SampleLog::SampleLog() {
    clear();
}

void SampleLog::clear() {
    blob_.assign(kMagic, sizeof kMagic);
    put<std::int64_t>(blob_, 0);
    put<std::uint32_t>(blob_, 0);
    first_ = 0;
    count_ = 0;
}

void SampleLog::add(const Sample& s) {
    // The first sample sets the base time, and entries hold seconds since it. A later sample with
    // an earlier time gets offset 0.
    if (count_ == 0) {
        first_ = s.utc;
        std::string head;
        put<std::int64_t>(head, first_);
        blob_.replace(4, 8, head);
    }
    std::string& out = blob_;
    put<std::uint32_t>(out, clamped<std::uint32_t>(static_cast<double>(s.utc - first_), 0, 4e9));
    put<std::uint32_t>(out, s.elapsed);
    put<std::uint32_t>(out, clamped<std::uint32_t>(s.distanceM * 100, 0, 4e9));
    put<std::uint16_t>(out, clamped<std::uint16_t>(s.speedKmh * 100, 0, 65535));
    put<std::int16_t>(out, s.incline ? clamped<std::int16_t>(*s.incline * 10, -32768, 32766) : kNoIncline);
    std::uint8_t flags = s.paused ? kPaused : 0;
    // All 256 values of the level byte are usable, so a flag, not a reserved number, tells level 0
    // from no level.
    if (s.level) flags |= kHasLevel;
    put<std::uint8_t>(out, flags);
    put<std::uint8_t>(out, s.level ? clamped<std::uint8_t>(*s.level, 0, 255) : 0);
    put<std::uint16_t>(out, opt16(s.heart));
    put<std::uint16_t>(out, opt16(s.cadence));
    put<std::uint32_t>(out, s.steps ? std::min<std::uint32_t>(*s.steps, kNone32 - 1) : kNone32);
    put<std::uint16_t>(out, opt16(s.power));
    put<std::uint16_t>(out, opt16(s.calories));
    // A position is kept only as a pair. Scaled by 1e7, 180 degrees is 1.8e9, which fits 32 bits
    // and stays below kNoPoint.
    const bool point = s.lat && s.lng;
    put<std::int32_t>(out, point ? clamped<std::int32_t>(*s.lat * 1e7, -9e8, 9e8) : kNoPoint);
    put<std::int32_t>(out, point ? clamped<std::int32_t>(*s.lng * 1e7, -1.8e9, 1.8e9) : kNoPoint);
    put<std::int32_t>(out, s.elevationM ? clamped<std::int32_t>(*s.elevationM * 100, -1e8, 1e8) : kNoPoint);
    ++count_;
    std::string n;
    put<std::uint32_t>(n, count_);
    blob_.replace(12, 4, n);
}

std::string packSamples(const std::vector<Sample>& samples) {
    SampleLog log;
    for (const Sample& s : samples) log.add(s);
    return log.blob();
}

constexpr std::int64_t kLastMoment = 253402300799;  // 9999-12-31 23:59:59 UTC

std::optional<std::vector<Sample>> unpackSamples(std::string_view blob) {
    if (blob.size() < kHeader || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    const std::int64_t first = get<std::int64_t>(blob.data() + 4);
    const std::uint32_t count = get<std::uint32_t>(blob.data() + 12);
    // Tested before the vector is sized, so a damaged count cannot ask for a huge allocation.
    // Dividing avoids a product that might overflow; bytes after the last entry are ignored.
    if ((blob.size() - kHeader) / kEntry < count) return std::nullopt;
    // A start before 1970 or after the year 9999 is no workout of ours (and would overflow below).
    if (first < 0 || first > kLastMoment) return std::nullopt;
    std::vector<Sample> out(count);
    const char* p = blob.data() + kHeader;
    for (Sample& s : out) {
        s.utc = first + get<std::uint32_t>(p);
        s.elapsed = get<std::uint32_t>(p + 4);
        s.distanceM = get<std::uint32_t>(p + 8) / 100.0;
        s.speedKmh = get<std::uint16_t>(p + 12) / 100.0;
        if (const auto incline = get<std::int16_t>(p + 14); incline != kNoIncline) s.incline = incline / 10.0;
        const auto flags = get<std::uint8_t>(p + 16);
        s.paused = flags & kPaused;
        if (flags & kHasLevel) s.level = get<std::uint8_t>(p + 17);
        s.heart = read16(get<std::uint16_t>(p + 18));
        s.cadence = read16(get<std::uint16_t>(p + 20));
        if (const auto steps = get<std::uint32_t>(p + 22); steps != kNone32) s.steps = steps;
        s.power = read16(get<std::uint16_t>(p + 26));
        s.calories = read16(get<std::uint16_t>(p + 28));
        const auto lat = get<std::int32_t>(p + 30), lng = get<std::int32_t>(p + 34);
        if (lat != kNoPoint && lng != kNoPoint) {
            s.lat = lat / 1e7;
            s.lng = lng / 1e7;
        }
        if (const auto e = get<std::int32_t>(p + 38); e != kNoPoint) s.elevationM = e / 100.0;
        p += kEntry;
    }
    return out;
}

}  // namespace exporting
