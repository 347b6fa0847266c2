#include "engine/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace engine {

namespace {

template <class T, class... Format>
std::optional<T> parseWhole(std::string_view text, Format... format) {
    if (text.empty()) return std::nullopt;
    // from_chars takes no "+", but a number text written by a person or a peer may carry one.
    if (text.front() == '+' && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, format...);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string numText(double n) {
    char buf[40];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 14);
    if (ec != std::errc()) return "0";  // cannot happen with 40 characters for 14 digits
    return {buf, end};
}

std::string intText(long long n) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string fixedText(double n, int decimals) {
    if (n == 0) n = 0;  // no "-0"
    char buf[360];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return numText(n);
    std::string out(buf, end);
    // A value that rounds to zero keeps its sign in to_chars ("-0.0000").
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string paddedInt(long long n, int width) {
    std::string digits = intText(n < 0 ? -n : n);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return n < 0 ? "-" + digits : digits;
}

// Number texts of ours and of our peers are never infinite or "nan".
std::optional<double> parseNumber(std::string_view text) {
    const auto v = parseWhole<double>(text);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

std::optional<double> parsePlainDecimal(std::string_view text) {
    const auto v = parseWhole<double>(text, std::chars_format::fixed);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

std::optional<long long> parseInt(std::string_view text, int base) {
    return parseWhole<long long>(text, base);
}

}  // namespace engine
