/*
 * Declares an incremental hasher, fed by update and closed by final, with a one-call form for data
 * already in memory.
 */
#pragma once
// SHA-256 (FIPS 180-4): the sign-in's code challenge, and the stand-ins' password hashes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
  public:
    void update(const std::uint8_t* p, std::size_t n);
    void update(std::string_view s) { update(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }
    Sha256Digest final();

  private:
    void compress();

    std::array<std::uint32_t, 8> h_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};
    // Bytes waiting in block_; below 64 whenever update returns.
    std::size_t fill_ = 0;
    std::uint64_t length_ = 0;
};

Sha256Digest sha256(std::string_view data);
// Views the 32 raw bytes, not hex text, and is valid only as long as the digest lives.
inline std::string_view asText(const Sha256Digest& d) {
    return {reinterpret_cast<const char*>(d.data()), d.size()};
}

}  // namespace engine
