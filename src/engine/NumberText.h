#pragma once
// Number text that reads and writes "." whatever the process locale is. The Qt app sets the C
// library's locale from the environment, so every number the core turns into text or reads from
// text goes through here (a build check rejects the locale-bound C and stream functions in src/).

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// At most 14 significant digits, no trailing zeros, no decimal point for a whole number: the text
// printf's %.14g gives in the C locale.
std::string numText(double n);
std::string intText(long long n);
// Exactly `decimals` digits after the point ("%.4f" in the C locale); no "-0".
std::string fixedText(double n, int decimals);
// `n` in decimal, zero-padded on the left to at least `width` digits.
std::string paddedInt(long long n, int width);

// The whole text must be the number: no spaces, no trailing letters. Decimal numbers accept an
// exponent ("1e3"); `plainDecimal` does not.
std::optional<double> parseNumber(std::string_view text);
std::optional<double> parsePlainDecimal(std::string_view text);
std::optional<long long> parseInt(std::string_view text, int base = 10);

}  // namespace engine
