#pragma once
// Password hashing for the stand-in's accounts: PBKDF2-HMAC-SHA-256, so accounts.json holds no password.

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

std::string sha256Hex(std::string_view data);
// The derived key (32 bytes) in lower-case hex.
std::string pbkdf2Sha256Hex(std::string_view password, std::string_view salt, std::uint32_t iterations);
// Compares without stopping at the first difference.
bool sameText(std::string_view a, std::string_view b);
// A random salt in hex.
std::string newSaltHex();

}  // namespace sim
