/*
 * Computes SHA-256 over input that may come in pieces of any size. update gathers bytes into a
 * 64-byte block and runs compress whenever it is full, which mixes the block into the eight words
 * of h_. final sends padding and the message length down the same path, then writes h_ out as
 * bytes. Nothing resets the state, so an object serves one message and final is called once, last.
 */
#include "engine/Sha256.h"

#include <algorithm>

namespace engine {
namespace {

// One constant for each round of compress, used in order; changing any of them changes the
// digests.
constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31, since a shift by 32 is undefined. rotr(1, 1) gives 0x80000000.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

}  // namespace

void Sha256::update(const std::uint8_t* p, std::size_t n) {
    length_ += n;
    while (n > 0) {
        // With 60 bytes waiting and 10 given, 4 fill the block and the other 6 start the next.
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

Sha256Digest Sha256::final() {
    // Taken before padding, because update adds the padding bytes to length_ too.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80, zero = 0;
    // After a 3-byte message come 0x80 and 52 zeros, reaching 56, and the 8 length bytes complete
    // the block. If fewer than 9 bytes are free, the zeros run on into another block.
    update(&one, 1);
    while (fill_ != 56) update(&zero, 1);
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    update(len, 8);
    Sha256Digest out{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
    return out;
}

void Sha256::compress() {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = &block_[4 * i];
        w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // A copy, so h_ keeps its old words for the addition at the end.
    auto [a, b, c, d, e, f, g, hh] = h_;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const std::uint32_t ch = (e & f) ^ (~e & g);
        const std::uint32_t t1 = hh + s1 + ch + kRound[i] + w[i];
        const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        // Shifted from the last word back, so each takes its neighbour's value before that is
        // overwritten.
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

Sha256Digest sha256(std::string_view data) {
    Sha256 s;
    s.update(data);
    return s.final();
}

}  // namespace engine
