#include "plugins/tools.h"

#include <cctype>
#include <cmath>

#include "engine/NumberText.h"

namespace tools {

std::string numText(double n) {
    return engine::numText(n);
}

std::string int2hex(double n) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const double whole = std::trunc(n);
    // Numbers beyond 64 bits never reach here; the cap only keeps the conversion defined.
    auto v = whole > 0 ? static_cast<unsigned long long>(std::fmin(whole, 1.8e19)) : 0ULL;
    std::string out;
    do {
        out.push_back(digits[v % 16]);
        v /= 16;
    } while (v > 0);
    if (out.size() % 2 != 0) out.push_back('0');
    return {out.rbegin(), out.rend()};
}

bool starts(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool ends(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<std::string> toArray(std::string_view hex) {
    std::vector<std::string> out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        std::string piece{hex.substr(i, 2)};
        for (auto& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.push_back(std::move(piece));
    }
    return out;
}

std::vector<std::string> split(std::string_view text, std::string_view sep, std::vector<std::string> list) {
    if (sep.empty()) {
        list.emplace_back(text);
        return list;
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(sep, pos);
        if (hit == std::string_view::npos) {
            list.emplace_back(text.substr(pos));
            return list;
        }
        list.emplace_back(text.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
}

std::optional<std::string> urlEncode(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text->size() * 3);
    for (const char ch : *text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "%0D%0A";
        } else if (c == ' ') {
            out += '+';
        } else if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string inchToFtIn(int inches) {
    const int feet = inches / 12;
    return numText(feet) + "." + numText(inches - 12 * feet);
}

}  // namespace tools
