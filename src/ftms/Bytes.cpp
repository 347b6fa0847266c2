/*
 * Converts field values, 16-bit UUIDs and hex text to and from bytes. put and get pick the Writer
 * or Reader call for a field kind known only at run time. The UUID functions share one base
 * pattern in which bytes 2 and 3 carry the short UUID, and long text forms pass through parseHex
 * and toUuid16. Text that does not parse gives an absent result.
 */
#include "ftms/Bytes.h"

#include <cctype>

#include "engine/NumberText.h"

namespace ftms {

namespace {
constexpr Uuid128 kBase = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                           0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};
constexpr char kHex[] = "0123456789ABCDEF";

std::string hexByte(std::uint8_t b) {
    return {kHex[b >> 4], kHex[b & 15]};
}
}  // namespace

// raw is already in the field's unit; the Writer rounds and limits it, so 70000 as U16 is written
// as 65535.
void put(Writer& w, Int t, double raw) {
    switch (t) {
        case Int::U8:
            w.u8(raw);
            break;
        case Int::U16:
            w.u16(raw);
            break;
        case Int::S16:
            w.s16(raw);
            break;
        case Int::U24:
            w.u24(raw);
            break;
    }
}

// A short read gives 0 and is remembered by the Reader, so the caller has to check ok() or exact()
// afterwards. U24 is read after the switch so that every path returns a value.
double get(Reader& r, Int t) {
    switch (t) {
        case Int::U8:
            return r.u8();
        case Int::U16:
            return r.u16();
        case Int::S16:
            return r.s16();
        case Int::U24:
            break;
    }
    return r.u24();
}

Uuid128 toUuid128(std::uint16_t uuid16) {
    // 0x2AD9 puts 2A in byte 2 and D9 in byte 3.
    Uuid128 u = kBase;
    u[2] = static_cast<std::uint8_t>(uuid16 >> 8);
    u[3] = static_cast<std::uint8_t>(uuid16);
    return u;
}

std::optional<std::uint16_t> toUuid16(const Uuid128& uuid) {
    // Bytes 0 and 1 must be zero too, so a UUID that needs 32 bits is refused, as is one on
    // another base.
    for (std::size_t i = 0; i < uuid.size(); ++i)
        if (i != 2 && i != 3 && uuid[i] != kBase[i]) return std::nullopt;
    return static_cast<std::uint16_t>(uuid[2] << 8 | uuid[3]);
}

std::optional<std::uint16_t> parseUuid16(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() == 36 || text.size() == 32) {
        const bool dashed = text.size() == 36;
        std::string digits;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool dash = dashed && (i == 8 || i == 13 || i == 18 || i == 23);
            // Dashes must stand at exactly these four places and nowhere else. Spaces are refused
            // here because parseHex would skip them.
            if (dash != (text[i] == '-') || text[i] == ' ') return std::nullopt;
            if (!dash) digits += text[i];
        }
        const auto bytes = parseHex(digits);
        if (!bytes || bytes->size() != 16) return std::nullopt;
        Uuid128 u{};
        for (std::size_t i = 0; i < 16; ++i) u[i] = (*bytes)[i];
        return toUuid16(u);
    }
    if (text.size() == 6 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.size() != 4) return std::nullopt;
    // All four characters must be hex digits before parsing, so a sign or space cannot take the
    // place of one.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const auto v = engine::parseInt(text, 16);
    if (!v) return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

std::string uuidText(std::uint16_t uuid16) {
    return "0x" + hexByte(static_cast<std::uint8_t>(uuid16 >> 8)) +
           hexByte(static_cast<std::uint8_t>(uuid16));
}

std::string uuid128Text(const Uuid128& uuid) {
    std::string out;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // Dashes before these bytes give the usual groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hexByte(uuid[i]);
    }
    return out;
}

std::string hexText(const Bytes& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) out += hexByte(b);
    return out;
}

std::optional<Bytes> parseHex(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += c;
    }
    // Counted without spaces, so "80 2D 01" gives three bytes and "802" is refused. An empty text
    // gives an empty list, not an absent one.
    if (digits.size() % 2) return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const auto v = engine::parseInt(std::string_view(digits).substr(i, 2), 16);
        if (!v) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(*v));
    }
    return out;
}

}  // namespace ftms
