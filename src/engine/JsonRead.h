#pragma once
// Reading fields of generated asset data without exceptions.

#include <nlohmann/json.hpp>

namespace engine {

// False, and out untouched, when the key is missing or not a whole number.
inline bool readInt(const nlohmann::json& object, const char* key, int& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return false;
    out = it->get<int>();
    return true;
}

}  // namespace engine
