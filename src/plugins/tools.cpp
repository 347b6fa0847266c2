/*
 * Small text helpers that keep no state: hex and number formatting, prefix and suffix tests,
 * splitting, URL encoding, and a test of whether a URL may carry a secret. int2hex writes
 * upper-case hex in whole bytes, the same form toArray cuts back into pairs. starts ignores letter
 * case, while ends compares exactly.
 */
#include "plugins/tools.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/NumberText.h"

namespace tools {

std::string numText(double n) {
    return engine::numText(n);
}

// Fractions are cut off, and zero, negative numbers and NaN all give "00". 10 gives "0A" and 256
// gives "0100".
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
    // The digits are collected lowest first, so a zero appended here becomes the leading one once
    // the text is reversed.
    if (out.size() % 2 != 0) out.push_back('0');
    return {out.rbegin(), out.rend()};
}

bool starts(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char.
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
    // An odd last digit is dropped: "a1f" gives just "A1". The characters are not checked to be
    // hex.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        std::string piece{hex.substr(i, 2)};
        for (auto& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.push_back(std::move(piece));
    }
    return out;
}

std::vector<std::string> split(std::string_view text, std::string_view sep, std::vector<std::string> list) {
    // An empty separator would be found at the same position forever, so the text is added whole.
    if (sep.empty()) {
        list.emplace_back(text);
        return list;
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(sep, pos);
        if (hit == std::string_view::npos) {
            // The rest after the last separator is always added, even when empty: "a,,b" gives
            // "a", "" and "b", and an empty text gives one empty piece.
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
        // A newline is written as a CR LF pair and a space as a plus, as in form encoding: "a b"
        // becomes "a+b".
        if (c == '\n') {
            out += "%0D%0A";
        } else if (c == ' ') {
            // isalnum depends on the C locale, so bytes from 0x80 up are excluded here and escaped
            // one by one: a UTF-8 "é" becomes "%C3%A9".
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
    // The point separates two whole numbers and is no decimal point: 70 inches are 5 feet and 10
    // inches.
    const int feet = inches / 12;
    return numText(feet) + "." + numText(inches - 12 * feet);
}

// The URL is taken apart as the HTTP client will: "http://127.0.0.1:1@elsewhere/" is a visit to
// elsewhere.
bool safeForSecret(std::string_view site) {
    const auto sep = site.find("://");
    if (sep == std::string_view::npos) return false;
    std::string scheme(site.substr(0, sep));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // https is accepted with any host; the checks below decide for plain http, which must stay on
    // this machine.
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    const std::string_view rest = site.substr(sep + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Only what a host and port are made of: no user-info, no escapes, no backslash or blank that one
    // parser reads as part of the host and another as its end.
    const bool plain = std::all_of(authority.begin(), authority.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' ||
               c == ']';
    });
    if (!plain) return false;
    std::string_view host = authority, port;
    // An IPv6 host has colons of its own, so the port is looked for after the bracket:
    // "[::1]:8080" splits into "[::1]" and ":8080".
    if (tools::starts(authority, "[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon);
    }
    if (!port.empty()) {
        // The port still has its colon here, so "[::1]x" is refused for lacking one and
        // "localhost:" for having no digits.
        const std::string_view digits = port.substr(1);
        if (port[0] != ':' || digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
    }
    std::string lowered(host);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered == "127.0.0.1" || lowered == "localhost" || lowered == "[::1]";
}

}  // namespace tools
