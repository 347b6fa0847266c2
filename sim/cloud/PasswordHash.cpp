/*
 * Derives a fixed-length hex key from a password and salt by stacking SHA-256, HMAC and PBKDF2.
 * Message bytes gather in a 64-byte block that is folded into the running state whenever it fills,
 * and finishing pads out the last block. The HMAC object keeps two hash states that have already
 * absorbed the padded key and copies them for each message, so the iteration loop never goes back
 * to the password. Small helpers turn bytes into hex, compare texts and draw salts.
 */
#include "cloud/PasswordHash.h"

#include <algorithm>
#include <array>
#include <random>

namespace sim {
namespace {

using Digest = std::array<std::uint8_t, 32>;

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// An instance hashes one message: final() pads through update(), so the state is spent afterwards.
// Copying an instance midway keeps what it has absorbed so far, which Hmac relies on.
class Sha256 {
  public:
    void update(const std::uint8_t* p, std::size_t n) {
        length_ += n;
        // Input may be split between calls at any byte: with 60 bytes waiting, a 10-byte update
        // takes 4, compresses, and leaves 6. Between calls fill_ is therefore below 64.
        while (n > 0) {
            const std::size_t take = std::min(n, std::size_t{64} - fill_);
            std::copy(p, p + take, block_.begin() + static_cast<std::ptrdiff_t>(fill_));
            fill_ += take;
            p += take;
            n -= take;
            if (fill_ == 64) {
                compress();
                fill_ = 0;
            }
        }
    }
    void update(std::string_view s) { update(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

    Digest final() {
        // Taken before the padding, because the padding bytes also pass through update() and raise
        // length_.
        const std::uint64_t bits = length_ * 8;
        const std::uint8_t one = 0x80, zero = 0;
        // A 3-byte message gets 0x80 and 52 zeros to reach 56. A 60-byte one has no room for the
        // length, so the zeros complete that block and run on to 56 in the next.
        update(&one, 1);
        while (fill_ != 56) update(&zero, 1);
        std::uint8_t len[8];
        // Big-endian: 3 bytes are 24 bits, so the last byte is 0x18. These eight bytes fill the
        // block exactly and trigger the final compression.
        for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        update(len, 8);
        Digest out{};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
        return out;
    }

  private:
    void compress() {
        std::array<std::uint32_t, 64> w{};
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t* p = &block_[4 * i];
            w[i] =
                (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // Plain auto copies the state, so h_ keeps its old values until the sums are added after
        // the rounds.
        auto [a, b, c, d, e, f, g, hh] = h_;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            const std::uint32_t ch = (e & f) ^ (~e & g);
            const std::uint32_t t1 = hh + s1 + ch + kRound[i] + w[i];
            const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + s0 + maj;
        }
        const std::array<std::uint32_t, 8> add = {a, b, c, d, e, f, g, hh};
        for (int i = 0; i < 8; ++i) h_[i] += add[i];
    }

    std::array<std::uint32_t, 8> h_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};
    std::size_t fill_ = 0;
    std::uint64_t length_ = 0;
};

Digest sha256(std::string_view data) {
    Sha256 s;
    s.update(data);
    return s.final();
}

std::string_view asText(const Digest& d) {
    return {reinterpret_cast<const char*>(d.data()), d.size()};
}

// HMAC with the key's padded blocks hashed once, so each PBKDF2 round costs four compressions.
class Hmac {
  public:
    // A key longer than one block is replaced by its 32-byte digest, and a shorter one is filled
    // with zeros. Each pad is one full block, so both states end with an empty buffer.
    explicit Hmac(std::string_view key) {
        std::string k(key);
        if (k.size() > 64) k = std::string(asText(sha256(k)));
        k.resize(64, '\0');
        std::string pad(64, '\0');
        for (int i = 0; i < 64; ++i) pad[i] = static_cast<char>(k[i] ^ 0x36);
        inner_.update(pad);
        for (int i = 0; i < 64; ++i) pad[i] = static_cast<char>(k[i] ^ 0x5c);
        outer_.update(pad);
    }
    Digest operator()(std::string_view message) const {
        // Works on copies so that the keyed states can serve the next call. For a 32-byte message
        // each hash needs one more compression, two per call.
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
        // Without the unsigned cast, a byte from 0x80 up could be negative where char is signed
        // and index before the table.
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
    // The explicit length keeps the zero bytes, which would otherwise end the string at once. They
    // form the block number 1, big-endian.
    first += std::string("\0\0\0\1", 4);
    const Hmac hmac(password);
    Digest u = hmac(first);
    Digest t = u;
    // The first HMAC is already in t, so the count starts at 1: an iteration count of 3 runs this
    // loop twice.
    for (std::uint32_t i = 1; i < iterations; ++i) {
        u = hmac(asText(u));
        for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    return hex(asText(t));
}

// Unequal lengths return at once; for equal lengths the differing bits of every position are
// gathered before the result is decided.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Sixteen drawn bytes give 32 hex characters.
std::string newSaltHex() {
    std::random_device rd;
    std::string bytes;
    for (int i = 0; i < 16; ++i) bytes += static_cast<char>(rd() & 0xff);
    return hex(bytes);
}

}  // namespace sim
