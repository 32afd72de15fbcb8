#include <cstring>

#include "crypto/bytes.h"
#include "crypto/secure.h"
#include "crypto/sha2_frame.h"
#include "crypto/sha2_tables.h"
#include "pavlet/crypto/digest.h"

namespace pavlet::crypto {

namespace {

inline uint32_t BigSigma0(uint32_t x) {
    return Rotr32(x, 2) ^ Rotr32(x, 13) ^ Rotr32(x, 22);
}
inline uint32_t BigSigma1(uint32_t x) {
    return Rotr32(x, 6) ^ Rotr32(x, 11) ^ Rotr32(x, 25);
}
inline uint32_t SmallSigma0(uint32_t x) {
    return Rotr32(x, 7) ^ Rotr32(x, 18) ^ (x >> 3);
}
inline uint32_t SmallSigma1(uint32_t x) {
    return Rotr32(x, 17) ^ Rotr32(x, 19) ^ (x >> 10);
}

// One round with the working variables named in place, so that eight rounds in a row need no moves between them.
#define PAV_SHA256_ROUND(a, b, c, d, e, f, g, h, i)                                                \
    do {                                                                                           \
        const uint32_t t1 = h + BigSigma1(e) + (g ^ (e & (f ^ g))) + kSha256Rounds[i] + w[(i)&15]; \
        d += t1;                                                                                   \
        h = t1 + BigSigma0(a) + ((a & b) | (c & (a | b)));                                         \
    } while (0)

void Compress(uint32_t state[8], const unsigned char* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = LoadBe32(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; i += 8) {
            if (i >= 16) {
                // The message schedule kept in a ring of 16 words, extended eight words ahead of the rounds.
                for (int j = i; j < i + 8; ++j) {
                    w[j & 15] += SmallSigma1(w[(j - 2) & 15]) + w[(j - 7) & 15] + SmallSigma0(w[(j - 15) & 15]);
                }
            }
            PAV_SHA256_ROUND(a, b, c, d, e, f, g, h, i);
            PAV_SHA256_ROUND(h, a, b, c, d, e, f, g, i + 1);
            PAV_SHA256_ROUND(g, h, a, b, c, d, e, f, i + 2);
            PAV_SHA256_ROUND(f, g, h, a, b, c, d, e, i + 3);
            PAV_SHA256_ROUND(e, f, g, h, a, b, c, d, i + 4);
            PAV_SHA256_ROUND(d, e, f, g, h, a, b, c, i + 5);
            PAV_SHA256_ROUND(c, d, e, f, g, h, a, b, i + 6);
            PAV_SHA256_ROUND(b, c, d, e, f, g, h, a, i + 7);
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

#undef PAV_SHA256_ROUND

}  // namespace

}  // namespace pavlet::crypto

using namespace pavlet::crypto;

namespace {
using Frame = Sha2Frame<TDigestSha256::Context, uint32_t, Compress>;
}  // namespace

TDigestSha256::TDigestSha256(BOOL sha224) : m_bShort(sha224) {
    std::memset(&m_context, 0, sizeof(m_context));
}

TDigestSha256::~TDigestSha256() {
    SecureWipe(&m_context, sizeof(m_context));
}

void TDigestSha256::Update(const void* data, UINT length) {
    Frame::Start(m_context, m_bShort ? kSha224Initial : kSha256Initial, data, length);
}

int TDigestSha256::Final(void* out) {
    Frame::Finish(m_context, out, DigestSize());
    return 1;
}
