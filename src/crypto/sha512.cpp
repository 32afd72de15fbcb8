#include <cstring>

#include "crypto/bytes.h"
#include "crypto/secure.h"
#include "crypto/sha2_tables.h"
#include "pavlet/crypto/digest.h"

namespace pavlet::crypto {

namespace {

inline uint64_t Rotr64(uint64_t x, unsigned n) {
    return (x >> n) | (x << (64 - n));
}
inline uint64_t BigSigma0(uint64_t x) {
    return Rotr64(x, 28) ^ Rotr64(x, 34) ^ Rotr64(x, 39);
}
inline uint64_t BigSigma1(uint64_t x) {
    return Rotr64(x, 14) ^ Rotr64(x, 18) ^ Rotr64(x, 41);
}
inline uint64_t SmallSigma0(uint64_t x) {
    return Rotr64(x, 1) ^ Rotr64(x, 8) ^ (x >> 7);
}
inline uint64_t SmallSigma1(uint64_t x) {
    return Rotr64(x, 19) ^ Rotr64(x, 61) ^ (x >> 6);
}

// One round with the working variables named in place, so that eight rounds in a row need no moves between them.
#define PAV_SHA512_ROUND(a, b, c, d, e, f, g, h, i)                                                \
    do {                                                                                           \
        const uint64_t t1 = h + BigSigma1(e) + (g ^ (e & (f ^ g))) + kSha512Rounds[i] + w[(i)&15]; \
        d += t1;                                                                                   \
        h = t1 + BigSigma0(a) + ((a & b) | (c & (a | b)));                                         \
    } while (0)

void Compress(uint64_t state[8], const unsigned char* blocks, size_t count) {
    for (; count > 0; --count, blocks += 128) {
        uint64_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = LoadBe64(blocks + 8 * i);
        uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 80; i += 8) {
            if (i >= 16) {
                // The message schedule kept in a ring of 16 words, extended eight words ahead of the rounds.
                for (int j = i; j < i + 8; ++j) {
                    w[j & 15] += SmallSigma1(w[(j - 2) & 15]) + w[(j - 7) & 15] + SmallSigma0(w[(j - 15) & 15]);
                }
            }
            PAV_SHA512_ROUND(a, b, c, d, e, f, g, h, i);
            PAV_SHA512_ROUND(h, a, b, c, d, e, f, g, i + 1);
            PAV_SHA512_ROUND(g, h, a, b, c, d, e, f, i + 2);
            PAV_SHA512_ROUND(f, g, h, a, b, c, d, e, i + 3);
            PAV_SHA512_ROUND(e, f, g, h, a, b, c, d, i + 4);
            PAV_SHA512_ROUND(d, e, f, g, h, a, b, c, i + 5);
            PAV_SHA512_ROUND(c, d, e, f, g, h, a, b, i + 6);
            PAV_SHA512_ROUND(b, c, d, e, f, g, h, a, i + 7);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#undef PAV_SHA512_ROUND

}  // namespace

}  // namespace pavlet::crypto

using namespace pavlet::crypto;

TDigestSha512::TDigestSha512(BOOL sha384) : m_bShort(sha384) {
    std::memset(&m_context, 0, sizeof(m_context));
}

TDigestSha512::~TDigestSha512() {
    SecureWipe(&m_context, sizeof(m_context));
}

void TDigestSha512::Update(const void* data, UINT length) {
    std::memcpy(m_context.state, m_bShort ? kSha384Initial : kSha512Initial, sizeof(m_context.state));
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes) length = 0;
    m_context.bitCount = uint64_t{length} * 8;
    Compress(m_context.state, bytes, length / 128);
    if (length % 128) std::memcpy(m_context.block, bytes + length / 128 * 128, length % 128);
}

int TDigestSha512::Final(void* out) {
    Context last = m_context;
    WipeOnExit<Context> wipe(last);
    const UINT held = static_cast<UINT>((last.bitCount / 8) % 128);
    last.block[held] = 0x80;
    std::memset(last.block + held + 1, 0, 127 - held);
    if (held >= 112) {
        Compress(last.state, last.block, 1);
        std::memset(last.block, 0, 112);
    }
    // A length below 2^32 bytes: the high half of the 128-bit bit count is zero.
    std::memset(last.block + 112, 0, 8);
    StoreBe64(last.block + 120, last.bitCount);
    Compress(last.state, last.block, 1);
    auto* digest = static_cast<unsigned char*>(out);
    for (UINT i = 0; i < DigestSize() / 8; ++i) StoreBe64(digest + 8 * i, last.state[i]);
    return 1;
}
