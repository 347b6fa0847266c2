/*
 * Derives a hex key from a password and salt, and supplies the random salt, plain digest and
 * comparison that go with it. One Hmac is keyed per derivation and then called once per round.
 * Digests stay binary between rounds and become text only at the end, through hex().
 */
#include "cloud/PasswordHash.h"

#include <random>

#include "engine/Sha256.h"

namespace sim {
namespace {

using engine::asText;
using engine::sha256;
using engine::Sha256;
using Digest = engine::Sha256Digest;

// HMAC with the key's padded blocks hashed once, so each PBKDF2 round costs four compressions.
class Hmac {
  public:
    explicit Hmac(std::string_view key) {
        std::string k(key);
        // A key over 64 bytes shrinks to its 32-byte digest; the resize then zero-fills either
        // kind to exactly one SHA-256 block.
        if (k.size() > 64) k = std::string(asText(sha256(k)));
        k.resize(64, '\0');
        std::string pad(64, '\0');
        for (int i = 0; i < 64; ++i) pad[i] = static_cast<char>(k[i] ^ 0x36);
        inner_.update(pad);
        for (int i = 0; i < 64; ++i) pad[i] = static_cast<char>(k[i] ^ 0x5c);
        outer_.update(pad);
    }
    Digest operator()(std::string_view message) const {
        Sha256 in = inner_;
        in.update(message);
        const Digest innerDigest = in.final();
        Sha256 out = outer_;
        out.update(innerDigest.data(), innerDigest.size());
        return out.final();
    }

  private:
    Sha256 inner_, outer_;
};

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

std::string sha256Hex(std::string_view data) {
    return hex(asText(sha256(data)));
}

std::string pbkdf2Sha256Hex(std::string_view password, std::string_view salt, std::uint32_t iterations) {
    // One block is enough: the key is exactly one digest long.
    std::string first(salt);
    // Block number 1 as four big-endian bytes. The explicit length matters: without it the string
    // would end at the first zero byte.
    first += std::string("\0\0\0\1", 4);
    const Hmac hmac(password);
    Digest u = hmac(first);
    Digest t = u;
    // Starts at 1 because t already holds the first round, so a count of 0 gives the same key as
    // 1.
    for (std::uint32_t i = 1; i < iterations; ++i) {
        u = hmac(asText(u));
        for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    return hex(asText(t));
}

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string newSaltHex() {
    std::random_device rd;
    std::string bytes;
    for (int i = 0; i < 16; ++i) bytes += static_cast<char>(rd() & 0xff);
    return hex(bytes);
}

}  // namespace sim
