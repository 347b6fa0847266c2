#pragma once
// Direct Connect: GATT carried over TCP. Each message is a six-byte header (version 1, type,
// sequence, response code, data length big-endian) and its data; UUIDs are 16 raw bytes in text
// order, values stay little-endian. Requests carry response code 0 and the client's sequence, which
// the response echoes; notifications (also the control point's indications) carry sequence 0.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ftms/Bytes.h"

namespace ftms::dircon {

constexpr std::uint16_t kDefaultPort = 36866;
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 6;

enum class Type : std::uint8_t {
    DiscoverServices = 0x01,
    DiscoverCharacteristics = 0x02,
    Read = 0x03,
    Write = 0x04,
    EnableNotifications = 0x05,
    Notification = 0x06,
};

enum class Code : std::uint8_t {
    Success = 0,
    InvalidType = 1,
    GenericError = 2,
    ServiceNotFound = 3,
    CharacteristicNotFound = 4,
    NotSupported = 5,
    WriteFailed = 6,
};

// Properties as the discovery lists them.
namespace prop {
constexpr std::uint8_t Read = 0x01, Write = 0x02, Notify = 0x04, Indicate = 0x08;
}

struct Message {
    std::uint8_t type = 0;  // a Type, or what a peer sent
    std::uint8_t seq = 0;
    std::uint8_t code = 0;  // a Code
    Bytes data;
    bool operator==(const Message&) const = default;
};

Bytes encode(const Message& m);

// Cuts a byte stream into messages. A header of another version cannot be resynchronised: the
// reader stops and the connection is to be closed.
class Reader {
  public:
    void feed(const std::uint8_t* data, std::size_t size);
    void feed(const Bytes& b) { feed(b.data(), b.size()); }
    std::optional<Message> next();
    bool broken() const { return broken_; }
    std::size_t buffered() const { return buf_.size(); }

  private:
    Bytes buf_;
    bool broken_ = false;
};

struct CharacteristicEntry {
    std::uint16_t uuid = 0;
    std::uint8_t props = 0;
    bool operator==(const CharacteristicEntry&) const = default;
};

// Data of each message, both ways. Parsers give absent for data of the wrong shape; characteristics
// and services off the base UUID are kept as their 16-bit part only when on it, else absent.
Bytes uuidBytes(std::uint16_t uuid16);
std::optional<std::uint16_t> leadingUuid(const Bytes& data);  // the first 16 bytes as a 16-bit UUID

Bytes servicesData(const std::vector<std::uint16_t>& services);
std::optional<std::vector<std::uint16_t>> parseServices(const Bytes& data);
Bytes characteristicsData(std::uint16_t service, const std::vector<CharacteristicEntry>& chars);
struct CharacteristicList {
    std::uint16_t service = 0;
    std::vector<CharacteristicEntry> characteristics;
    bool operator==(const CharacteristicList&) const = default;
};
std::optional<CharacteristicList> parseCharacteristics(const Bytes& data);
// Read response, write request, notification: UUID then value.
Bytes uuidValueData(std::uint16_t uuid16, const Bytes& value);
struct UuidValue {
    std::uint16_t uuid = 0;
    Bytes value;
    bool operator==(const UuidValue&) const = default;
};
std::optional<UuidValue> parseUuidValue(const Bytes& data);
// Enable notifications request: UUID then 1 (on) or 0 (off).
Bytes enableData(std::uint16_t uuid16, bool on);
std::optional<std::pair<std::uint16_t, bool>> parseEnable(const Bytes& data);

// The mDNS service type and the TXT record's comma list of service UUIDs ("0x1826,0x1818"; bare
// hex and 128-bit forms are read too).
constexpr const char* kServiceType = "_wahoo-fitness-tnp._tcp";
std::string serviceList(const std::vector<std::uint16_t>& services);
std::vector<std::uint16_t> parseServiceList(std::string_view text);

}  // namespace ftms::dircon
