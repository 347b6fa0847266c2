/*
 * Checks and normalises what comes from a discovery record or from the user before anything
 * connects to it. readTxt reduces TXT entries to a list of services, which offersMachine judges.
 * Typed addresses and stored lines both pass through checkAddress, so the same rules apply to each
 * and a stored line that breaks them disappears. remember and addressesText make the text that
 * readAddresses reads back. All of it works on its arguments alone and keeps no state.
 */
#include "ftms/DirConRecord.h"

#include <algorithm>
#include <cctype>

#include "engine/NumberText.h"
#include "ftms/Bytes.h"
#include "ftms/DirCon.h"

namespace ftms::dircon {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Sizes are compared first because std::equal reads as many characters of `b` as `a` has.
bool sameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// True for empty text, so callers rule that out themselves. The cast matters: the ctype functions
// are undefined for negative char values.
bool allOf(std::string_view s, int (*pred)(int)) {
    return std::all_of(s.begin(), s.end(),
                       [pred](char c) { return pred(static_cast<unsigned char>(c)) != 0; });
}

bool ipv4(std::string_view s) {
    int parts = 0;
    while (true) {
        const auto dot = s.find('.');
        const std::string_view part = s.substr(0, dot);
        if (part.empty() || part.size() > 3 || !allOf(part, isdigit)) return false;
        if (const auto v = engine::parseInt(part); !v || *v > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        s.remove_prefix(dot + 1);
    }
    return parts == 4;
}

bool ipv6(std::string_view s) {
    // A zone as in "fe80::1%eth0" is checked for its characters and cut off before the groups are
    // counted.
    if (const auto zone = s.find('%'); zone != std::string_view::npos) {
        const std::string_view id = s.substr(zone + 1);
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
            }))
            return false;
        s = s.substr(0, zone);
    }
    const auto gap = s.find("::");
    // Searching from gap + 1 also catches ":::", where the second "::" overlaps the first.
    if (gap != std::string_view::npos && s.find("::", gap + 1) != std::string_view::npos) return false;
    // The last group may be an IPv4 address ("::ffff:192.0.2.1"), which stands for two.
    std::size_t groups = 0;
    // `<=` lets the loop see the empty group after a final colon; with `<`, "1::2:" would pass.
    for (std::size_t at = 0; at <= s.size();) {
        auto end = s.find(':', at);
        if (end == std::string_view::npos) end = s.size();
        const std::string_view group = s.substr(at, end - at);
        // An empty group is allowed only where "::" makes one. In "::1" they start at 0 and 1, in
        // "fe80::" at 5 and 6, which is why three positions count.
        const bool inGap = gap != std::string_view::npos && (at == gap || at == gap + 1 || at == gap + 2);
        if (group.empty()) {
            if (!inGap) return false;
        } else if (end == s.size() && group.find('.') != std::string_view::npos) {
            if (!ipv4(group)) return false;
            groups += 2;
        } else {
            if (group.size() > 4 || !allOf(group, isxdigit)) return false;
            ++groups;
        }
        at = end + 1;
    }
    return gap == std::string_view::npos ? groups == 8 : groups < 8;
}

bool hostName(std::string_view s) {
    // One final dot, as in a fully qualified name, is allowed and does not count towards the 253.
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    if (s.empty() || s.size() > 253) return false;
    while (true) {
        const auto dot = s.find('.');
        const std::string_view label = s.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
            return false;
        if (dot == std::string_view::npos) break;
        s.remove_prefix(dot + 1);
    }
    return true;
}

}  // namespace

bool RecordInfo::offersMachine() const {
    return !listsServices ||
           std::find(services.begin(), services.end(), uuid::fitnessMachine) != services.end();
}

RecordInfo readTxt(const std::vector<std::string>& entries) {
    RecordInfo out;
    for (const std::string& entry : entries) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos || !sameKey(std::string_view(entry).substr(0, eq), "ble-service-uuids"))
            continue;
        // Set even if the list turns out empty: "ble-service-uuids=" lists nothing that parses, so
        // offersMachine says no, while a record without the entry gets a yes.
        out.listsServices = true;
        for (auto s : parseServiceList(std::string_view(entry).substr(eq + 1)))
            if (std::find(out.services.begin(), out.services.end(), s) == out.services.end())
                out.services.push_back(s);
        break;  // the first one counts
    }
    return out;
}

std::string addressText(const Address& a) {
    // Brackets keep the colons of an IPv6 host apart from the port's: "::1" and 36866 give
    // "[::1]:36866".
    const bool v6 = a.host.find(':') != std::string::npos;
    return (v6 ? "[" + a.host + "]" : a.host) + ":" + engine::intText(a.port);
}

AddressCheck checkAddress(std::string_view host, std::string_view port) {
    host = trimmed(host);
    port = trimmed(port);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        // Brackets are for IPv6 only, so "[example]" is refused.
        if (host.find(':') == std::string_view::npos) return {std::nullopt, AddressProblem::Host};
    }
    // Text of digits and dots has to be a full IPv4 address; otherwise "192.0.2" would pass as a
    // host name.
    const bool numeric = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
    });
    const bool good = host.find(':') != std::string_view::npos ? ipv6(host)
                      : numeric                                ? ipv4(host)
                                                               : hostName(host);
    if (!good) return {std::nullopt, AddressProblem::Host};
    // Digits only, so a sign is refused; the range check below makes the cast to 16 bits lossless.
    if (port.empty() || port.size() > 5 || !allOf(port, isdigit)) return {std::nullopt, AddressProblem::Port};
    const auto p = engine::parseInt(port);
    if (!p || *p < 1 || *p > 65535) return {std::nullopt, AddressProblem::Port};
    return {Address{std::string(host), static_cast<std::uint16_t>(*p)}, AddressProblem::None};
}

std::vector<Address> readAddresses(std::string_view text) {
    std::vector<Address> out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, nl));
        // The port follows the last space. A line without one is skipped, and of equal addresses
        // the first, which is the newest, stays.
        const auto space = line.rfind(' ');
        if (space != std::string_view::npos) {
            const auto c = checkAddress(line.substr(0, space), line.substr(space + 1));
            if (c.address && std::find(out.begin(), out.end(), *c.address) == out.end())
                out.push_back(*c.address);
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string addressesText(const std::vector<Address>& list) {
    std::string out;
    for (const auto& a : list) out += a.host + " " + engine::intText(a.port) + "\n";
    return out;
}

std::vector<Address> remember(std::vector<Address> list, const Address& a) {
    // Removing before inserting moves a known address to the front instead of listing it twice.
    list.erase(std::remove(list.begin(), list.end(), a), list.end());
    list.insert(list.begin(), a);
    return list;
}

}  // namespace ftms::dircon
