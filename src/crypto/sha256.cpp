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

// One round with the working variables named in place, so that rounds in a row need no moves between them; the
// schedule lives in a ring of 16 words, each extended just before its round. Every index is a constant.
#define PAV_SHA2_ROUND(a, b, c, d, e, f, g, h, k)                                                   \
    do {                                                                                            \
        const uint32_t t1 = h + BigSigma1(e) + (g ^ (e & (f ^ g))) + kSha256Rounds[i + (k)] + w[k]; \
        d += t1;                                                                                    \
        h = t1 + BigSigma0(a) + ((a & b) | (c & (a | b)));                                          \
    } while (0)
#define PAV_SHA2_EXPAND(k) \
    (w[k] += SmallSigma1(w[((k) + 14) & 15]) + w[((k) + 9) & 15] + SmallSigma0(w[((k) + 1) & 15]))

template <bool expand>
inline void Sixteen(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t& f, uint32_t& g,
                    uint32_t& h, uint32_t (&w)[16], int i) {
    if (expand) PAV_SHA2_EXPAND(0);
    PAV_SHA2_ROUND(a, b, c, d, e, f, g, h, 0);
    if (expand) PAV_SHA2_EXPAND(1);
    PAV_SHA2_ROUND(h, a, b, c, d, e, f, g, 1);
    if (expand) PAV_SHA2_EXPAND(2);
    PAV_SHA2_ROUND(g, h, a, b, c, d, e, f, 2);
    if (expand) PAV_SHA2_EXPAND(3);
    PAV_SHA2_ROUND(f, g, h, a, b, c, d, e, 3);
    if (expand) PAV_SHA2_EXPAND(4);
    PAV_SHA2_ROUND(e, f, g, h, a, b, c, d, 4);
    if (expand) PAV_SHA2_EXPAND(5);
    PAV_SHA2_ROUND(d, e, f, g, h, a, b, c, 5);
    if (expand) PAV_SHA2_EXPAND(6);
    PAV_SHA2_ROUND(c, d, e, f, g, h, a, b, 6);
    if (expand) PAV_SHA2_EXPAND(7);
    PAV_SHA2_ROUND(b, c, d, e, f, g, h, a, 7);
    if (expand) PAV_SHA2_EXPAND(8);
    PAV_SHA2_ROUND(a, b, c, d, e, f, g, h, 8);
    if (expand) PAV_SHA2_EXPAND(9);
    PAV_SHA2_ROUND(h, a, b, c, d, e, f, g, 9);
    if (expand) PAV_SHA2_EXPAND(10);
    PAV_SHA2_ROUND(g, h, a, b, c, d, e, f, 10);
    if (expand) PAV_SHA2_EXPAND(11);
    PAV_SHA2_ROUND(f, g, h, a, b, c, d, e, 11);
    if (expand) PAV_SHA2_EXPAND(12);
    PAV_SHA2_ROUND(e, f, g, h, a, b, c, d, 12);
    if (expand) PAV_SHA2_EXPAND(13);
    PAV_SHA2_ROUND(d, e, f, g, h, a, b, c, 13);
    if (expand) PAV_SHA2_EXPAND(14);
    PAV_SHA2_ROUND(c, d, e, f, g, h, a, b, 14);
    if (expand) PAV_SHA2_EXPAND(15);
    PAV_SHA2_ROUND(b, c, d, e, f, g, h, a, 15);
}

#undef PAV_SHA2_EXPAND
#undef PAV_SHA2_ROUND

void Compress(uint32_t state[8], const unsigned char* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = LoadBe32(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        Sixteen<false>(a, b, c, d, e, f, g, h, w, 0);
        for (int i = 16; i < 64; i += 16) Sixteen<true>(a, b, c, d, e, f, g, h, w, i);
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
