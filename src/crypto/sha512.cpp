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

// One round with the working variables named in place, so that rounds in a row need no moves between them; the
// schedule lives in a ring of 16 words, each extended just before its round. Every index is a constant.
#define PAV_SHA2_ROUND(a, b, c, d, e, f, g, h, k)                                                   \
    do {                                                                                            \
        const uint64_t t1 = h + BigSigma1(e) + (g ^ (e & (f ^ g))) + kSha512Rounds[i + (k)] + w[k]; \
        d += t1;                                                                                    \
        h = t1 + BigSigma0(a) + ((a & b) | (c & (a | b)));                                          \
    } while (0)
#define PAV_SHA2_EXPAND(k) \
    (w[k] += SmallSigma1(w[((k) + 14) & 15]) + w[((k) + 9) & 15] + SmallSigma0(w[((k) + 1) & 15]))

template <bool expand>
inline void Sixteen(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d, uint64_t& e, uint64_t& f, uint64_t& g,
                    uint64_t& h, uint64_t (&w)[16], int i) {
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

void Compress(uint64_t state[8], const unsigned char* blocks, size_t count) {
    for (; count > 0; --count, blocks += 128) {
        uint64_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = LoadBe64(blocks + 8 * i);
        uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        Sixteen<false>(a, b, c, d, e, f, g, h, w, 0);
        for (int i = 16; i < 80; i += 16) Sixteen<true>(a, b, c, d, e, f, g, h, w, i);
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
