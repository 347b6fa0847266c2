#pragma once
// What finding a machine on the network transport reads from outside: a found record's TXT
// entries, and a host and port the user typed (also the remembered ones, kept as text).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ftms::dircon {

// A record's TXT, read from its raw "key=value" entries: the services it lists. Keys match in any
// case and the first of a repeated key counts; entries without "=" and other keys are left alone.
struct RecordInfo {
    std::vector<std::uint16_t> services;  // each once, in the record's order
    bool listsServices = false;           // the record had a ble-service-uuids entry
    // A machine to drive: it lists the fitness machine, or lists nothing (some leave it out).
    bool offersMachine() const;
};
RecordInfo readTxt(const std::vector<std::string>& entries);

struct Address {
    std::string host;  // a name, an IPv4 address, or an IPv6 one without brackets
    std::uint16_t port = 0;
    bool operator==(const Address&) const = default;
};
// "host:port", an IPv6 host in brackets.
std::string addressText(const Address& a);

enum class AddressProblem { None, Host, Port };
struct AddressCheck {
    std::optional<Address> address;
    AddressProblem problem = AddressProblem::None;
};
// The form's two fields as typed: spaces around them are dropped; an IPv6 host may come in
// brackets. The host is checked before the port.
AddressCheck checkAddress(std::string_view host, std::string_view port);

// Remembered addresses as stored: one "host port" a line, newest first. Lines that no longer
// check out are dropped on reading.
std::vector<Address> readAddresses(std::string_view text);
std::string addressesText(const std::vector<Address>& list);
// The list with `a` first and nowhere else.
std::vector<Address> remember(std::vector<Address> list, const Address& a);

}  // namespace ftms::dircon
