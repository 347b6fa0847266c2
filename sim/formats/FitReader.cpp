/*
 * Parses a FIT file held in memory into a list of messages with raw field values. readFit() checks
 * the header, sizes and checksums first, then walks the records once: a definition fills one of
 * sixteen slots, and later data messages naming that slot are cut up by it. A failed check ends
 * the parse through fail(), and no partial result is returned.
 */
#include "formats/FitReader.h"

#include <array>

#include "export/Fit.h"

namespace sim {

namespace {

struct FieldDef {
    std::uint8_t number, size, base;
};
struct Definition {
    bool bigEndian = false;
    std::uint16_t global = 0;
    std::vector<FieldDef> fields;
    std::size_t developerBytes = 0;
};

// The most significant byte goes in first, so little-endian input is read backwards: 34 12 gives
// 0x12, then 0x1234. The caller must see to it that at + n lies inside b. Signed and floating
// values come back as plain bits.
std::uint64_t readInt(std::string_view b, std::size_t at, std::size_t n, bool bigEndian) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<std::uint8_t>(b[at + (bigEndian ? i : n - 1 - i)]);
        v = v << 8 | byte;
    }
    return v;
}

// Only the low five bits pick the size, so 0x84 counts as 0x04 and gives 2. Types not listed are
// taken as single bytes.
std::size_t baseSize(std::uint8_t base) {
    switch (base & 0x1F) {
        case 0x03:
        case 0x04:
        case 0x0B:
            return 2;
        case 0x05:
        case 0x06:
        case 0x08:
        case 0x0C:
            return 4;
        case 0x09:
        case 0x0E:
        case 0x0F:
        case 0x10:
            return 8;
        default:
            return 1;
    }
}

std::optional<FitFile> fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

}  // namespace

// The pointers lead into messages, so they hold only while this FitFile lives and its list is
// unchanged.
std::vector<const FitMessage*> FitFile::all(std::uint16_t global) const {
    std::vector<const FitMessage*> out;
    for (const auto& m : messages)
        if (m.global == global) out.push_back(&m);
    return out;
}

std::optional<FitFile> readFit(std::string_view b, std::string* error) {
    if (b.size() < 12) return fail(error, "shorter than a header");
    const std::size_t headerSize = static_cast<std::uint8_t>(b[0]);
    if (headerSize != 12 && headerSize != 14) return fail(error, "unknown header size");
    if (b.size() < headerSize) return fail(error, "shorter than its header");
    if (b.substr(8, 4) != ".FIT") return fail(error, "no .FIT signature");
    const std::size_t dataSize = readInt(b, 4, 4, false);
    if (b.size() < headerSize + dataSize + 2) return fail(error, "shorter than its data size");
    if (headerSize == 14) {
        const auto stored = readInt(b, 12, 2, false);
        // A stored zero means the header CRC was left out, so it is accepted.
        if (stored != 0 && stored != fit::crc16(b.substr(0, 12)))
            return fail(error, "header CRC does not match");
    }
    const std::size_t end = headerSize + dataSize;
    // Running the CRC on over its own two stored bytes leaves 0 when they match. Bytes after them
    // are not looked at.
    if (fit::crc16(b.substr(0, end + 2)) != 0) return fail(error, "file CRC does not match");

    FitFile out;
    std::array<std::optional<Definition>, 16> defs;
    std::size_t at = headerSize;
    while (at < end) {
        const auto header = static_cast<std::uint8_t>(b[at++]);
        if (header & 0x80) return fail(error, "compressed timestamp header");
        const std::uint8_t local = header & 0x0F;
        if (header & 0x40) {
            if (at + 5 > end) return fail(error, "definition cut short");
            Definition d;
            d.bigEndian = b[at + 1] == 1;
            d.global = static_cast<std::uint16_t>(readInt(b, at + 2, 2, d.bigEndian));
            const std::size_t n = static_cast<std::uint8_t>(b[at + 4]);
            at += 5;
            if (at + 3 * n > end) return fail(error, "definition cut short");
            for (std::size_t i = 0; i < n; ++i, at += 3) {
                d.fields.push_back({static_cast<std::uint8_t>(b[at]), static_cast<std::uint8_t>(b[at + 1]),
                                    static_cast<std::uint8_t>(b[at + 2])});
            }
            // Developer fields are only measured: sizes 4 and 2 make 6 bytes to step over in each
            // data message.
            if (header & 0x20) {
                if (at + 1 > end) return fail(error, "definition cut short");
                const std::size_t m = static_cast<std::uint8_t>(b[at++]);
                if (at + 3 * m > end) return fail(error, "definition cut short");
                for (std::size_t i = 0; i < m; ++i, at += 3)
                    d.developerBytes += static_cast<std::uint8_t>(b[at + 1]);
            }
            // A later definition for the same slot replaces the earlier one from here on.
            defs[local] = std::move(d);
            continue;
        }
        if (!defs[local]) return fail(error, "data message without a definition");
        const Definition& d = *defs[local];
        FitMessage m;
        m.global = d.global;
        for (const FieldDef& f : d.fields) {
            if (at + f.size > end) return fail(error, "data message cut short");
            if ((f.base & 0x1F) == 0x07) {
                const auto text = b.substr(at, f.size);
                m.texts[f.number] = std::string(text.substr(0, text.find('\0')));
            } else {
                const std::size_t n = baseSize(f.base);
                // An array keeps its first element only: 8 bytes of a 2-byte type yield one value.
                // A field smaller than its type is not stored, but its bytes are still skipped
                // below.
                if (f.size >= n) m.fields[f.number] = readInt(b, at, n, d.bigEndian);
            }
            at += f.size;
        }
        if (at + d.developerBytes > end) return fail(error, "data message cut short");
        at += d.developerBytes;
        out.messages.push_back(std::move(m));
    }
    return out;
}

}  // namespace sim
