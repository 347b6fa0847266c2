/*
 * Turns values into ten-digit hex frames and frame bytes back into values. Builders join a code,
 * fixed-width fields and fixed trailing digits; hexField holds each number to its field, so the
 * length cannot change. Readers go through byteValue, which yields nothing for an absent or
 * non-hex byte, and they pass that on instead of a made-up number. The answer builders write bytes
 * 3 to 5 in the layouts the readers take apart.
 */
#include "plugins/frames.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/NumberText.h"
#include "plugins/tools.h"

namespace frames {
namespace {

bool isDecimal(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The last `digits` digits of int2hex, zero-padded; the value is held to what the field can carry so
// a frame is always ten digits.
std::string hexField(double value, std::size_t digits) {
    // The cap comes before the cut: 300 in a two-digit field is held to 255, where cutting alone
    // would keep just the tail of a longer number.
    const double cap = digits == 2 ? 255 : 65535;
    std::string hex = "0000" + tools::int2hex(std::clamp(value, 0.0, cap));
    return hex.substr(hex.size() - digits);
}

}  // namespace

bool isQueryCode(std::string_view code) {
    if (isDecimal(code)) {
        const auto v = engine::parseInt(code);
        return v && *v > 70 && *v < 92;
    }
    static constexpr std::string_view others[] = {"8A", "8B", "8C", "B1", "B2", "B3"};
    // The size is compared too, as a prefix test alone would accept a longer code.
    return std::any_of(std::begin(others), std::end(others),
                       [&](std::string_view o) { return o.size() == code.size() && tools::starts(code, o); });
}

std::string fullFrame(std::string_view code) {
    return isQueryCode(code) ? "A1" + std::string(code) + "000000" : std::string(code) + "00000000";
}

std::string userWeight(double weight) {
    return "E4" + hexField(weight, 4) + "0001";
}
std::string userAge(double age) {
    return "E6" + hexField(age, 2) + "000001";
}
std::string unitSystem(bool metric) {
    return metric ? "E9AA000000" : "E9FF000000";
}
std::string program(int number) {
    return "61" + hexField(number, 2) + "000001";
}
std::string duration(double seconds) {
    return "62" + hexField(seconds, 4) + "0001";
}
std::string heartZone(int upper, int lower) {
    return "65" + hexField(upper, 2) + hexField(lower, 2) + "0101";
}
std::string profileKind(bool treadmillSpeed) {
    return treadmillSpeed ? "6602000001" : "6601000001";
}
std::string level(int level) {
    return "67" + hexField(level, 2) + "000001";
}

std::string speedSetPoint(double speed) {
    // Rounding to hundredths before the split keeps the second part below 100: 7.996 becomes 800,
    // so 8 and 0, not 7 and 100.
    const double hundredths = std::round(speed * 100);
    const double whole = std::floor(hundredths / 100);
    return "D0" + hexField(whole, 2) + hexField(hundredths - whole * 100, 2) + "0000";
}

std::string inclineSetPoint(double incline) {
    const bool negative = incline < 0;
    return "D2" + hexField(std::fabs(incline), 2) + (negative ? "01" : "00") + "0000";
}

std::string levelOnIncline(double level) {
    return "D2" + hexField(level, 2) + "000000";
}
std::string resistanceSetPoint(double level) {
    return "D3" + hexField(level, 2) + "000000";
}

std::optional<int> byteValue(const ByteList& bytes, std::size_t n) {
    // Bytes count from 1, so 0 is refused before n - 1 could wrap around.
    if (n == 0 || bytes.size() < n) return std::nullopt;
    const std::string& b = bytes[n - 1];
    if (b.size() != 2 || !std::isxdigit(static_cast<unsigned char>(b[0])) ||
        !std::isxdigit(static_cast<unsigned char>(b[1])))
        return std::nullopt;
    return static_cast<int>(engine::parseInt(b, 16).value_or(0));
}

bool hasBytes(const ByteList& bytes, std::size_t n) {
    // With n = 0 the answer is true, whatever the list holds.
    if (bytes.size() < n) return false;
    for (std::size_t i = 1; i <= n; ++i)
        if (!byteValue(bytes, i)) return false;
    return true;
}

std::optional<int> word(const ByteList& bytes) {
    const auto hi = byteValue(bytes, 3), lo = byteValue(bytes, 4);
    if (!hi || !lo) return std::nullopt;
    // Bytes 01 and 2C give 1 * 256 + 44 = 300.
    return *hi * 256 + *lo;
}

std::optional<double> wholeAndHundredths(const ByteList& bytes) {
    const auto whole = byteValue(bytes, 3), hundredths = byteValue(bytes, 4);
    if (!whole || !hundredths) return std::nullopt;
    return *whole + *hundredths / 100.0;
}

std::optional<double> wholeDotDigits(const ByteList& bytes) {
    const auto whole = byteValue(bytes, 3), digits = byteValue(bytes, 4);
    if (!whole || !digits) return std::nullopt;
    // The digits are joined as text without padding: 3 and 5 read as 3.5, not 3.05, unlike
    // wholeAndHundredths.
    return engine::parseNumber(tools::numText(*whole) + "." + tools::numText(*digits));
}

std::optional<int> signedByte(const ByteList& bytes) {
    const auto value = byteValue(bytes, 3);
    // Byte 4 has to be present, but any text other than "01" leaves the value positive.
    if (!value || bytes.size() < 4) return std::nullopt;
    return bytes[3] == "01" ? -*value : *value;
}

std::string hexByte(long v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned>(std::clamp(v, 0L, 255L));
    return {kDigits[b >> 4], kDigits[b & 15]};
}

std::string hexWord(double v) {
    // 300.7 is floored to 300, then split into 1 and 44: "012C".
    const long w = std::clamp(static_cast<long>(std::floor(v)), 0L, 65535L);
    return hexByte(w >> 8) + hexByte(w & 255);
}

std::string valueAnswer(std::string_view bytes345) {
    return "A1AA" + std::string(bytes345);
}

std::string dotDigitsAnswer(double v) {
    // The small addition keeps a value a hair below a whole number, such as 2.9999999999, from
    // being floored to 2.
    long whole = static_cast<long>(std::floor(v + 1e-9));
    long h = std::lround((v - static_cast<double>(whole)) * 100);
    // 1 to 4 drop to 0 and 5 to 9 rise to 10, because a 5 in byte 4 would be read as five tenths.
    if (h >= 1 && h <= 9) h = h < 5 ? 0 : 10;
    // 2.996 leaves 100 hundredths after rounding, which carry over to give 3 and 0.
    if (h >= 100) {
        ++whole;
        h = 0;
    }
    return valueAnswer(hexByte(whole) + hexByte(h) + "00");
}

std::string signedAnswer(long v) {
    // The sign has its own byte, so -5 gives "A1AA050100"; sizes above 255 are held there by
    // hexByte.
    return valueAnswer(hexByte(std::labs(v)) + (v < 0 ? "01" : "00") + "00");
}

}  // namespace frames
