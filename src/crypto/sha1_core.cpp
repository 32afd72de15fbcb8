#include "crypto/sha1_core.h"

#include "crypto/bytes.h"

namespace pavlet::crypto {

namespace {

template <bool BigEndian>
void Compress(uint32_t state[5], const unsigned char* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) w[i] = BigEndian ? LoadBe32(blocks + 4 * i) : LoadLe32(blocks + 4 * i);
        for (int i = 16; i < 80; ++i) w[i] = Rotl32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        auto round = [&](uint32_t f, uint32_t k, uint32_t word) {
            const uint32_t t = Rotl32(a, 5) + f + e + k + word;
            e = d;
            d = c;
            c = Rotl32(b, 30);
            b = a;
            a = t;
        };
        for (int i = 0; i < 20; ++i) round(d ^ (b & (c ^ d)), 0x5a827999, w[i]);
        for (int i = 20; i < 40; ++i) round(b ^ c ^ d, 0x6ed9eba1, w[i]);
        for (int i = 40; i < 60; ++i) round((b & c) | (d & (b | c)), 0x8f1bbcdc, w[i]);
        for (int i = 60; i < 80; ++i) round(b ^ c ^ d, 0xca62c1d6, w[i]);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

}  // namespace

void Sha1CompressBe(uint32_t state[5], const unsigned char* blocks, size_t count) {
    Compress<true>(state, blocks, count);
}
void Sha1CompressLe(uint32_t state[5], const unsigned char* blocks, size_t count) {
    Compress<false>(state, blocks, count);
}

}  // namespace pavlet::crypto
