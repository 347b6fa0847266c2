#pragma once
// Little-endian fields of GATT values, and the 16-bit UUIDs of the standard services. The writer
// holds each value to its field (a speed of 700 km/h cannot wrap into a slow one); the reader
// remembers a short read, so a decoder checks once at the end.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ftms {

using Bytes = std::vector<std::uint8_t>;

// The Bluetooth base UUID with a 16-bit one in it, in text order (most significant byte first).
using Uuid128 = std::array<std::uint8_t, 16>;
Uuid128 toUuid128(std::uint16_t uuid16);
// The 16-bit UUID when the 128-bit one is on the base UUID.
std::optional<std::uint16_t> toUuid16(const Uuid128& uuid);
// "0x2AD9", "2ad9", "2AD9" or the full "00002AD9-0000-1000-8000-00805F9B34FB" (also in braces or
// without the dashes).
std::optional<std::uint16_t> parseUuid16(std::string_view text);
// "0x2AD9".
std::string uuidText(std::uint16_t uuid16);
// "00002AD9-0000-1000-8000-00805F9B34FB".
std::string uuid128Text(const Uuid128& uuid);

std::string hexText(const Bytes& bytes);               // "802D01": upper case, no spaces
std::optional<Bytes> parseHex(std::string_view text);  // either case; spaces ignored

class Writer;
class Reader;

// The integer kinds the characteristics' fields are made of.
enum class Int { U8, U16, S16, U24 };
constexpr int size(Int t) {
    return t == Int::U8 ? 1 : t == Int::U24 ? 3 : 2;
}
void put(Writer& w, Int t, double raw);
double get(Reader& r, Int t);

class Writer {
  public:
    void u8(double v) { put(v, 0, 0xFF, 1); }
    void u16(double v) { put(v, 0, 0xFFFF, 2); }
    void s16(double v) { put(v, -32768, 32767, 2); }
    void u24(double v) { put(v, 0, 0xFFFFFF, 3); }
    void u32(double v) { put(v, 0, 0xFFFFFFFF, 4); }
    // `v` in the field's unit: raw = v / resolution, rounded to nearest.
    void u8(double v, double res) { u8(v / res); }
    void u16(double v, double res) { u16(v / res); }
    void s16(double v, double res) { s16(v / res); }
    void bytes(const Bytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }
    const Bytes& done() const { return out_; }
    Bytes take() { return std::move(out_); }

  private:
    void put(double v, double lo, double hi, int n) {
        double r = std::isfinite(v) ? std::round(v) : 0;
        r = r < lo ? lo : r > hi ? hi : r;
        const auto raw = static_cast<std::uint32_t>(static_cast<std::int64_t>(r));
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
    }
    Bytes out_;
};

class Reader {
  public:
    explicit Reader(const Bytes& b, std::size_t from = 0) : b_(b), at_(from) {}
    std::uint32_t u8() { return get(1); }
    std::uint32_t u16() { return get(2); }
    std::uint32_t u24() { return get(3); }
    std::uint32_t u32() { return get(4); }
    std::int32_t s16() { return static_cast<std::int16_t>(get(2)); }
    std::size_t left() const { return short_ || at_ > b_.size() ? 0 : b_.size() - at_; }
    std::size_t at() const { return at_; }
    // Every read fitted, and nothing is left over.
    bool exact() const { return !short_ && at_ == b_.size(); }
    bool ok() const { return !short_; }
    Bytes rest() {
        Bytes r = short_ ? Bytes{} : Bytes(b_.begin() + static_cast<std::ptrdiff_t>(at_), b_.end());
        at_ = b_.size();
        return r;
    }

  private:
    std::uint32_t get(int n) {
        if (short_ || b_.size() - at_ < static_cast<std::size_t>(n)) {
            short_ = true;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint32_t{b_[at_ + i]} << (8 * i);
        at_ += n;
        return v;
    }
    const Bytes& b_;
    std::size_t at_;
    bool short_ = false;
};

namespace uuid {
constexpr std::uint16_t fitnessMachine = 0x1826, heartRate = 0x180D, cyclingPower = 0x1818,
                        deviceInformation = 0x180A;
constexpr std::uint16_t feature = 0x2ACC, treadmillData = 0x2ACD, crossTrainerData = 0x2ACE,
                        indoorBikeData = 0x2AD2, trainingStatus = 0x2AD3, speedRange = 0x2AD4,
                        inclinationRange = 0x2AD5, resistanceRange = 0x2AD6, heartRateRange = 0x2AD7,
                        powerRange = 0x2AD8, controlPoint = 0x2AD9, machineStatus = 0x2ADA;
constexpr std::uint16_t heartRateMeasurement = 0x2A37, bodySensorLocation = 0x2A38,
                        heartRateControlPoint = 0x2A39;
constexpr std::uint16_t powerMeasurement = 0x2A63, powerVector = 0x2A64, powerFeature = 0x2A65,
                        sensorLocation = 0x2A5D, powerControlPoint = 0x2A66;
constexpr std::uint16_t manufacturerName = 0x2A29, modelNumber = 0x2A24, serialNumber = 0x2A25,
                        hardwareRevision = 0x2A27, firmwareRevision = 0x2A26, softwareRevision = 0x2A28,
                        systemId = 0x2A23, pnpId = 0x2A50;
}  // namespace uuid

}  // namespace ftms
