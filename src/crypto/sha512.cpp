#include <cstring>

#include "crypto/bytes.h"
#include "crypto/secure.h"
#include "crypto/sha2_frame.h"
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

namespace {
using Frame = Sha2Frame<TDigestSha512::Context, uint64_t, Compress>;
}  // namespace

TDigestSha512::TDigestSha512(BOOL sha384) : m_bShort(sha384) {
    std::memset(&m_context, 0, sizeof(m_context));
}

TDigestSha512::~TDigestSha512() {
    SecureWipe(&m_context, sizeof(m_context));
}

void TDigestSha512::Update(const void* data, UINT length) {
    Frame::Start(m_context, m_bShort ? kSha384Initial : kSha512Initial, data, length);
}

int TDigestSha512::Final(void* out) {
    Frame::Finish(m_context, out, DigestSize());
    return 1;
}
