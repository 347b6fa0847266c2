#pragma once
// Small text helpers shared by the console protocol, the program screens and the settings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The one rule by which numbers become text: at most 14 significant digits, no trailing zeros,
// no decimal point for a whole number (printf's %.14g).
std::string numText(double n);

std::string int2hex(double n);  // upper case, even number of digits, "00" for 0 and negatives
bool starts(std::string_view text, std::string_view prefix);  // letter case ignored
bool ends(std::string_view text, std::string_view suffix);    // letter case counts
std::vector<std::string> toArray(std::string_view hex);       // two-character pieces, upper-cased
std::vector<std::string> split(std::string_view text, std::string_view sep,
                               std::vector<std::string> list = {});
std::optional<std::string> urlEncode(const std::optional<std::string>& text);
std::string inchToFtIn(int inches);  // "feet.inches", a display text
// Whether a password, key or token may go to this base URL: over TLS anywhere, in the clear only to
// this machine (the stand-ins).
bool safeForSecret(std::string_view site);

}  // namespace tools
