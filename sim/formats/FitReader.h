#pragma once
// A small FIT reader, as a training platform reads what we upload: checks the header, the sizes and
// both CRCs, and gives every data message with its fields' raw values. For the tests and stand-ins.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct FitMessage {
    std::uint16_t global = 0;
    std::map<std::uint8_t, std::uint64_t> fields;  // field number -> raw value (first element)
    std::map<std::uint8_t, std::string> texts;     // string fields, without the NUL
    bool has(std::uint8_t field) const { return fields.count(field) != 0; }
};

struct FitFile {
    std::vector<FitMessage> messages;
    std::vector<const FitMessage*> all(std::uint16_t global) const;
};

// Absent with the reason in *error for a file a reader must refuse.
std::optional<FitFile> readFit(std::string_view bytes, std::string* error = nullptr);

}  // namespace sim
