/*
 * Turns Direct Connect messages into bytes and back; the only state kept between calls is the
 * Reader's. On the way out a builder such as uuidValueData makes the data and encode puts the
 * header in front. On the way in the stream goes through Reader::feed in pieces of whatever size,
 * next is called until it gives nothing, and the parser for the message's type reads the data.
 * Builders and parsers mirror each other, so a layout has to change on both sides at once.
 */
#include "ftms/DirCon.h"

namespace ftms::dircon {

Bytes encode(const Message& m) {
    // The length field has two bytes, so length and data are cut at 65535 together and the header
    // still matches what follows it.
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(m.data.size(), 0xFFFF));
    Bytes out{
        kVersion, m.type, m.seq, m.code, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    out.insert(out.end(), m.data.begin(), m.data.begin() + n);
    return out;
}

void Reader::feed(const std::uint8_t* data, std::size_t size) {
    if (!broken_) buf_.insert(buf_.end(), data, data + size);
}

std::optional<Message> Reader::next() {
    // Absent means "not yet" as well as "broken"; only broken() tells them apart. An incomplete
    // message stays in the buffer untouched until more bytes arrive.
    if (broken_ || buf_.size() < kHeaderSize) return std::nullopt;
    if (buf_[0] != kVersion) {
        broken_ = true;
        buf_.clear();
        return std::nullopt;
    }
    // Bytes 01 2C give 1 * 256 + 44 = 300, so the whole message takes 306 bytes.
    const std::size_t n = std::size_t{buf_[4]} << 8 | buf_[5];
    if (buf_.size() < kHeaderSize + n) return std::nullopt;
    Message m{buf_[1], buf_[2], buf_[3],
              Bytes(buf_.begin() + kHeaderSize, buf_.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + n))};
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + n));
    return m;
}

Bytes uuidBytes(std::uint16_t uuid16) {
    const Uuid128 u = toUuid128(uuid16);
    return Bytes(u.begin(), u.end());
}

namespace {
// Absent both when fewer than 16 bytes remain at `at` and when toUuid16 finds no 16-bit form.
std::optional<std::uint16_t> uuidAt(const Bytes& data, std::size_t at) {
    if (data.size() < at + 16) return std::nullopt;
    Uuid128 u{};
    for (std::size_t i = 0; i < 16; ++i) u[i] = data[at + i];
    return toUuid16(u);
}
}  // namespace

std::optional<std::uint16_t> leadingUuid(const Bytes& data) {
    return uuidAt(data, 0);
}

Bytes servicesData(const std::vector<std::uint16_t>& services) {
    Bytes out;
    for (auto s : services) {
        const Bytes u = uuidBytes(s);
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

std::optional<std::vector<std::uint16_t>> parseServices(const Bytes& data) {
    // Empty data passes and gives an empty list; 40 bytes are no whole number of UUIDs and give
    // absent.
    if (data.size() % 16) return std::nullopt;
    std::vector<std::uint16_t> out;
    for (std::size_t at = 0; at < data.size(); at += 16)
        if (const auto u = uuidAt(data, at)) out.push_back(*u);  // services of our own make are skipped
    return out;
}

Bytes characteristicsData(std::uint16_t service, const std::vector<CharacteristicEntry>& chars) {
    Bytes out = uuidBytes(service);
    for (const auto& c : chars) {
        const Bytes u = uuidBytes(c.uuid);
        out.insert(out.end(), u.begin(), u.end());
        out.push_back(c.props);
    }
    return out;
}

std::optional<CharacteristicList> parseCharacteristics(const Bytes& data) {
    const auto service = uuidAt(data, 0);
    // The service test comes first because it proves there are 16 bytes; without it the unsigned
    // subtraction would wrap on short data. Two characteristics make 16 + 2 * 17 = 50 bytes.
    if (!service || (data.size() - 16) % 17) return std::nullopt;
    CharacteristicList out{*service, {}};
    for (std::size_t at = 16; at < data.size(); at += 17)
        if (const auto u = uuidAt(data, at)) out.characteristics.push_back({*u, data[at + 16]});
    return out;
}

Bytes uuidValueData(std::uint16_t uuid16, const Bytes& value) {
    Bytes out = uuidBytes(uuid16);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::optional<UuidValue> parseUuidValue(const Bytes& data) {
    const auto u = uuidAt(data, 0);
    if (!u) return std::nullopt;
    // Exactly 16 bytes are accepted and give an empty value.
    return UuidValue{*u, Bytes(data.begin() + 16, data.end())};
}

Bytes enableData(std::uint16_t uuid16, bool on) {
    return uuidValueData(uuid16, {static_cast<std::uint8_t>(on)});
}

std::optional<std::pair<std::uint16_t, bool>> parseEnable(const Bytes& data) {
    const auto u = uuidAt(data, 0);
    if (!u || data.size() != 17 || data[16] > 1) return std::nullopt;
    return std::pair{*u, data[16] == 1};
}

std::string serviceList(const std::vector<std::uint16_t>& services) {
    std::string out;
    for (auto s : services) out += (out.empty() ? "" : ",") + uuidText(s);
    return out;
}

std::vector<std::uint16_t> parseServiceList(std::string_view text) {
    std::vector<std::uint16_t> out;
    while (!text.empty()) {
        const auto comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        // An item that does not parse is skipped and the rest still count. Repeats are kept here;
        // readTxt removes them.
        if (const auto u = parseUuid16(item)) out.push_back(*u);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace ftms::dircon
