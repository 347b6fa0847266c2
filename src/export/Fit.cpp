/*
 * Encodes a Workout as the bytes of a FIT activity file. encodeActivity() builds one Message after
 * another and passes them to a Writer, which appends each to data_ and puts a definition before it
 * when the field layout is new. record() turns a sample into fields, summary() fills the totals of
 * both lap and session, and file() at last adds the header and the checksums. Numbers are scaled
 * to integers before they enter a Field, and optional ones that are absent are left out.
 */
#include "export/Fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace fit {

namespace {

constexpr std::array<std::uint16_t, 16> kCrcTable = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                                     0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                                     0x5000, 0x9C01, 0x8801, 0x4400};

// Base types and their byte on the wire.
enum Base : std::uint8_t {
    kEnum = 0x00,
    kSint8 = 0x01,
    kUint8 = 0x02,
    kSint16 = 0x83,
    kUint16 = 0x84,
    kSint32 = 0x85,
    kUint32 = 0x86,
    kString = 0x07,
};

std::size_t sizeOf(Base b) {
    switch (b) {
        case kSint16:
        case kUint16:
            return 2;
        case kSint32:
        case kUint32:
            return 4;
        default:
            return 1;
    }
}

// Global message numbers.
enum Global : std::uint16_t {
    kFileId = 0,
    kSession = 18,
    kLap = 19,
    kRecord = 20,
    kEvent = 21,
    kDeviceInfo = 23,
    kActivity = 34,
};

// Signed values are kept as two's complement bits and cut to the base type's width when written:
// an incline of -1.5 is -150 and goes out as 0xFF6A.
struct Field {
    std::uint8_t number;
    Base base;
    std::uint64_t value;  // raw, already scaled
    std::string text;     // for strings: the bytes without the NUL
};

struct Message {
    Global global;
    std::vector<Field> fields;

    Message& add(std::uint8_t number, Base base, std::uint64_t value) {
        fields.push_back({number, base, value, {}});
        return *this;
    }
    // Absent values are left out of the message, never written as a number.
    template <class T>
    Message& maybe(std::uint8_t number, Base base, const std::optional<T>& value) {
        if (value) add(number, base, static_cast<std::uint64_t>(*value));
        return *this;
    }
    Message& text(std::uint8_t number, std::string_view s) {
        fields.push_back({number, kString, 0, std::string(s)});
        return *this;
    }
};

// Writes messages, defining a local type again whenever a message's fields differ from the last
// definition of its global number.
class Writer {
  public:
    // Each field adds three bytes to layout: number, size, base type. Comparing layouts decides
    // whether the last definition still holds, so a record that lacks the heart rate of the one
    // before it costs a new definition. Sizes and the field count go out as one byte each, which
    // limits a text to 254 bytes plus its NUL.
    void write(const Message& m) {
        std::string layout;
        for (const Field& f : m.fields) {
            layout += static_cast<char>(f.number);
            layout += static_cast<char>(fieldSize(f));
            layout += static_cast<char>(f.base);
        }
        std::uint8_t local = localFor(m.global);
        if (defined_[local] != layout) {
            // 0x40 marks a definition and the low four bits carry the local type: the file id,
            // written first, gets 0x40 here and 0x00 for its data below.
            data_ += static_cast<char>(0x40 | local);
            data_ += '\0';  // reserved
            data_ += '\0';  // little-endian
            put(m.global, 2);
            data_ += static_cast<char>(m.fields.size());
            data_ += layout;
            defined_[local] = layout;
        }
        data_ += static_cast<char>(local);
        for (const Field& f : m.fields) {
            if (f.base == kString) {
                data_ += f.text;
                data_ += '\0';
            } else {
                put(f.value, sizeOf(f.base));
            }
        }
    }

    // The header is 1 + 1 + 2 + 4 + 4 + 2 = 14 bytes. Its checksum covers the 12 before it, the
    // last one covers header and data together, and the stored size counts data_ alone.
    std::string file() const {
        std::string out;
        out += static_cast<char>(14);
        out += static_cast<char>(0x20);  // protocol 2.0
        appendLe(out, 21222, 2);         // profile 21.222
        appendLe(out, data_.size(), 4);
        out += ".FIT";
        appendLe(out, crc16(out), 2);
        out += data_;
        appendLe(out, crc16(out), 2);
        return out;
    }

  private:
    static std::size_t fieldSize(const Field& f) {
        return f.base == kString ? f.text.size() + 1 : sizeOf(f.base);
    }
    static void appendLe(std::string& out, std::uint64_t v, std::size_t n) {
        // Low byte first, as the definition declares: 0x1234 in two bytes is 34 12.
        for (std::size_t i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void put(std::uint64_t v, std::size_t n) { appendLe(data_, v, n); }
    std::uint8_t localFor(Global g) {
        const auto it = std::find(globals_.begin(), globals_.end(), g);
        if (it != globals_.end()) return static_cast<std::uint8_t>(it - globals_.begin());
        globals_.push_back(g);
        return static_cast<std::uint8_t>(globals_.size() - 1);
    }

    std::string data_;
    std::vector<Global> globals_;  // local type = index; seven kinds, well under sixteen
    std::array<std::string, 16> defined_;
};

// Seconds since kEpochUnix. The floor also keeps a time before that epoch from wrapping round to a
// huge unsigned number.
std::uint32_t fitTime(std::int64_t unix) {
    return static_cast<std::uint32_t>(std::max<std::int64_t>(unix - kEpochUnix, 0x10000000));
}

// Capping comes before rounding, so a huge value cannot overflow the integer. Callers with one- or
// two-byte fields pass 254 or 65534 as max because FIT reads all bits set as no value. 2.5 m/s at
// scale 1000 becomes 2500; NaN, infinity, zero and negatives become 0.
std::uint64_t scaled(double v, double scale, double max) {
    if (!std::isfinite(v) || v <= 0) return 0;
    return static_cast<std::uint64_t>(std::llround(std::min(v * scale, max)));
}

// A half turn is 2^31 units, so 90 degrees is 1073741824; 180 itself is one past the signed range.
std::int32_t semicircles(double degrees) {
    return static_cast<std::int32_t>(std::llround(degrees * (2147483648.0 / 180.0)));
}

struct SportPair {
    std::uint8_t sport, subSport;
};

SportPair sportOf(exporting::Kind k) {
    switch (k) {
        case exporting::Kind::TreadmillRun:
            return {1, 1};  // running, treadmill
        case exporting::Kind::TreadmillWalk:
            return {11, 27};  // walking, indoor walking
        case exporting::Kind::Bike:
            return {2, 6};  // cycling, indoor cycling
        case exporting::Kind::Elliptical:
            return {4, 15};  // fitness equipment, elliptical
        case exporting::Kind::Stepper:
            return {4, 0};  // fitness equipment, generic
    }
    return {0, 0};
}

// avg and max over the records that have the value, running time only.
template <class Get>
std::optional<std::pair<double, double>> avgMax(const exporting::Workout& w, Get get) {
    // Each record weighs the same, whatever time lies between them: 120 and 130 with a paused 90
    // give 125 and 130. No value at all gives nullopt, so the caller writes no field.
    double sum = 0, max = 0;
    std::size_t n = 0;
    for (const auto& s : w.records) {
        if (s.paused) continue;
        const std::optional<double> v = get(s);
        if (!v) continue;
        sum += *v;
        max = std::max(max, *v);
        ++n;
    }
    if (n == 0) return std::nullopt;
    return std::make_pair(sum / static_cast<double>(n), max);
}

template <class T>
std::optional<double> asDouble(const std::optional<T>& v) {
    if (!v) return std::nullopt;
    return static_cast<double>(*v);
}

Message record(const exporting::Sample& s, exporting::Kind kind) {
    Message m{kRecord, {}};
    m.add(253, kUint32, fitTime(s.utc));
    if (s.lat && s.lng) {
        m.add(0, kSint32, static_cast<std::uint32_t>(semicircles(*s.lat)));
        m.add(1, kSint32, static_cast<std::uint32_t>(semicircles(*s.lng)));
    }
    m.add(5, kUint32, scaled(s.distanceM, 100, 4e9));
    m.add(6, kUint16, scaled(s.speedKmh / 3.6, 1000, 65534));
    // Heights are stored in fifths of a metre from 500 m below zero: 100 m becomes 3000, and -500
    // m or lower becomes 0.
    if (s.elevationM) m.add(2, kUint16, scaled(*s.elevationM + 500, 5, 65534));
    if (s.incline)
        m.add(9, kSint16,
              static_cast<std::uint16_t>(
                  static_cast<std::int16_t>(std::clamp(std::lround(*s.incline * 100), -32767L, 32766L))));
    // 255 means no value in a one-byte field and 0 is taken as no reading, so both are left out
    // instead of capped.
    if (s.heart && *s.heart > 0 && *s.heart < 255) m.add(3, kUint8, static_cast<std::uint64_t>(*s.heart));
    if (s.cadence && *s.cadence > 0 && *s.cadence < 255)
        m.add(4, kUint8, static_cast<std::uint64_t>(*s.cadence));
    if (s.power) m.add(7, kUint16, static_cast<std::uint64_t>(std::min(*s.power, 65534)));
    if (s.calories) m.add(33, kUint16, static_cast<std::uint64_t>(std::min(*s.calories, 65534)));
    // A treadmill counts steps; a run's cycles are strides, two steps each.
    const bool treadmill = kind == exporting::Kind::TreadmillRun || kind == exporting::Kind::TreadmillWalk;
    // Whole division: 1001 steps give 500 cycles.
    if (s.steps && treadmill) m.add(19, kUint32, *s.steps / 2);
    return m;
}

Message event(std::int64_t utc, std::uint8_t type) {
    Message m{kEvent, {}};
    m.add(253, kUint32, fitTime(utc)).add(0, kEnum, 0).add(1, kEnum, type).add(4, kUint8, 0);
    return m;
}

// The lap's and the session's totals: the same values under different field numbers.
struct SummaryNumbers {
    std::uint8_t startTime, elapsed, timer, distance, calories, avgSpeed, maxSpeed, avgHeart, maxHeart,
        avgCadence, maxCadence, avgPower, maxPower, ascent, descent, sport, subSport;
};
// The values fill SummaryNumbers by position and are all bytes, so a swapped pair would still
// compile. Average speed, for one, is field 13 in a lap and 14 in a session.
constexpr SummaryNumbers kLapNumbers{2, 7, 8, 9, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 25, 39};
constexpr SummaryNumbers kSessionNumbers{2, 7, 8, 9, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 5, 6};

void summary(Message& m, const exporting::Workout& w, const SummaryNumbers& n) {
    const SportPair sp = sportOf(w.kind);
    // The row's own distance and time, so that a platform shows what the history shows.
    const std::uint64_t elapsedMs = static_cast<std::uint64_t>(std::max<std::int64_t>(
                                        w.endUtc() - w.startUtc(), static_cast<std::int64_t>(w.timerS))) *
                                    1000;
    m.add(n.startTime, kUint32, fitTime(w.startUtc()));
    // The longer of clock span and timer, so elapsed is not below the timer: a span of 1790 s with
    // a timer of 1800 s gives 1800000 ms.
    m.add(n.elapsed, kUint32, elapsedMs);
    m.add(n.timer, kUint32, static_cast<std::uint64_t>(w.timerS) * 1000);
    m.add(n.distance, kUint32, scaled(w.distanceM, 100, 4e9));
    m.add(n.calories, kUint16, static_cast<std::uint64_t>(std::clamp(w.calories, 0, 65534)));
    // Taken from the row's totals, not from the samples: 5000 m in 1800 s is 2.778 m/s, stored as
    // 2778. The test keeps a zero timer from being divided by.
    const double avgMps = w.timerS > 0 ? w.distanceM / w.timerS : 0;
    m.add(n.avgSpeed, kUint16, scaled(avgMps, 1000, 65534));
    if (const auto speed =
            avgMax(w, [](const exporting::Sample& s) { return std::optional<double>(s.speedKmh); }))
        m.add(n.maxSpeed, kUint16, scaled(speed->second / 3.6, 1000, 65534));
    const auto put8 = [&](std::uint8_t avgNum, std::uint8_t maxNum, const auto& v) {
        if (!v) return;
        m.add(avgNum, kUint8, scaled(v->first, 1, 254));
        m.add(maxNum, kUint8, scaled(v->second, 1, 254));
    };
    put8(n.avgHeart, n.maxHeart, avgMax(w, [](const exporting::Sample& s) { return asDouble(s.heart); }));
    put8(n.avgCadence, n.maxCadence,
         avgMax(w, [](const exporting::Sample& s) { return asDouble(s.cadence); }));
    if (const auto power = avgMax(w, [](const exporting::Sample& s) { return asDouble(s.power); })) {
        m.add(n.avgPower, kUint16, scaled(power->first, 1, 65534));
        m.add(n.maxPower, kUint16, scaled(power->second, 1, 65534));
    }
    double ascent = 0, descent = 0;
    // Tells a flat course, which gets 0 and 0, from one without heights, which gets neither field.
    // Heights of 100, 103 and 101 m add up to 3 up and 2 down; a pair with one side missing is
    // skipped.
    bool heights = false;
    for (std::size_t i = 1; i < w.records.size(); ++i) {
        const auto &a = w.records[i - 1].elevationM, &b = w.records[i].elevationM;
        if (!a || !b) continue;
        heights = true;
        (*b > *a ? ascent : descent) += std::abs(*b - *a);
    }
    if (heights) {
        m.add(n.ascent, kUint16, scaled(ascent, 1, 65534));
        m.add(n.descent, kUint16, scaled(descent, 1, 65534));
    }
    m.add(n.sport, kEnum, sp.sport);
    m.add(n.subSport, kEnum, sp.subSport);
}

}  // namespace

std::uint16_t crc16(std::string_view bytes, std::uint16_t crc) {
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        // Low nibble first. From crc 0 the byte 0x01 gives 0xCC01 after its first nibble and
        // 0xC0C1 after the second.
        for (const int nibble : {b & 0xF, (b >> 4) & 0xF}) {
            const std::uint16_t t = kCrcTable[crc & 0xF];
            crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ t ^ kCrcTable[nibble]);
        }
    }
    return crc;
}

std::string encodeActivity(const exporting::Workout& w) {
    Writer out;
    const std::uint32_t end = fitTime(w.endUtc());

    Message fileId{kFileId, {}};
    fileId.add(0, kEnum, 4)
        .add(1, kUint16, 255)
        .add(2, kUint16, kProduct)
        .add(4, kUint32, end)
        .text(8, "Trelvo");
    out.write(fileId);

    Message device{kDeviceInfo, {}};
    device.add(253, kUint32, fitTime(w.startUtc()))
        .add(0, kUint8, 0)
        .add(2, kUint16, 255)
        .add(4, kUint16, kProduct)
        .add(5, kUint16, kSoftwareVersion)
        .add(25, kEnum, 5)  // local
        .text(27, "Trelvo");
    out.write(device);

    constexpr std::uint8_t kStart = 0, kStopAll = 4;
    out.write(event(w.startUtc(), kStart));
    // Matches the start event just written. Records running, paused, paused, running give a stop
    // at the second and a start at the fourth.
    bool paused = false;
    for (const auto& s : w.records) {
        // A pause stops the timer at its first record and starts it again at the first one after it.
        if (s.paused != paused) out.write(event(s.utc, s.paused ? kStopAll : kStart));
        paused = s.paused;
        out.write(record(s, w.kind));
    }
    out.write(event(w.endUtc(), kStopAll));

    Message lap{kLap, {}};
    lap.add(253, kUint32, end).add(254, kUint16, 0).add(0, kEnum, 9).add(1, kEnum, 1);
    summary(lap, w, kLapNumbers);
    lap.add(24, kEnum, 7);  // lap trigger: session end
    out.write(lap);

    Message session{kSession, {}};
    session.add(253, kUint32, end).add(254, kUint16, 0).add(0, kEnum, 8).add(1, kEnum, 1);
    summary(session, w, kSessionNumbers);
    // First lap 0 and one lap in all, which has to agree with the single lap of index 0 above.
    session.add(25, kUint16, 0).add(26, kUint16, 1).add(28, kEnum, 0);
    out.write(session);

    Message activity{kActivity, {}};
    // The last field is local time: the offset is added in seconds, and a negative one works
    // because unsigned addition wraps, so -3600 takes off an hour.
    activity.add(253, kUint32, end)
        .add(0, kUint32, static_cast<std::uint64_t>(w.timerS) * 1000)
        .add(1, kUint16, 1)
        .add(2, kEnum, 0)
        .add(3, kEnum, 26)
        .add(4, kEnum, 1)
        .add(5, kUint32, end + static_cast<std::uint32_t>(w.utcOffset));
    out.write(activity);
    return out.file();
}

}  // namespace fit
