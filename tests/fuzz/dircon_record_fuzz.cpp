// What a network machine's record and a typed address can hold: TXT entries (one a line here) and a
// host and port, none may crash. Whatever address is accepted must read back as itself once
// stored, and a service list must keep each service once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ftms/DirConRecord.h"

using namespace ftms::dircon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> entries;
    for (std::size_t at = 0; at <= text.size();) {
        const auto nl = std::min(text.find('\n', at), text.size());
        entries.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    const RecordInfo info = readTxt(entries);
    auto services = info.services;
    std::sort(services.begin(), services.end());
    if (std::adjacent_find(services.begin(), services.end()) != services.end()) std::abort();
    if (!info.listsServices && !info.services.empty()) std::abort();

    const auto nl = text.find('\n');
    const auto check =
        checkAddress(std::string_view(text).substr(0, nl),
                     nl == std::string::npos ? std::string_view() : std::string_view(text).substr(nl + 1));
    if (check.address.has_value() != (check.problem == AddressProblem::None)) std::abort();
    if (check.address) {
        if (check.address->port == 0) std::abort();
        if (readAddresses(addressesText({*check.address})) != std::vector<Address>{*check.address})
            std::abort();
    }

    const auto stored = readAddresses(text);
    if (readAddresses(addressesText(stored)) != stored) std::abort();
    return 0;
}
