#include <cstring>

#include "crypto/bytes.h"
#include "crypto/secure.h"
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

void Compress(uint32_t state[8], const unsigned char* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = LoadBe32(blocks + 4 * i);
        for (int i = 16; i < 64; ++i) w[i] = SmallSigma1(w[i - 2]) + w[i - 7] + SmallSigma0(w[i - 15]) + w[i - 16];
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + BigSigma1(e) + (g ^ (e & (f ^ g))) + kSha256Rounds[i] + w[i];
            const uint32_t t2 = BigSigma0(a) + ((a & b) | (c & (a | b)));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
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

}  // namespace

}  // namespace pavlet::crypto

using namespace pavlet::crypto;

TDigestSha256::TDigestSha256(BOOL sha224) : m_bShort(sha224) {
    std::memset(&m_context, 0, sizeof(m_context));
}

TDigestSha256::~TDigestSha256() {
    SecureWipe(&m_context, sizeof(m_context));
}

void TDigestSha256::Update(const void* data, UINT length) {
    std::memcpy(m_context.state, m_bShort ? kSha224Initial : kSha256Initial, sizeof(m_context.state));
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes) length = 0;
    m_context.bitCount = uint64_t{length} * 8;
    Compress(m_context.state, bytes, length / 64);
    if (length % 64) std::memcpy(m_context.block, bytes + length / 64 * 64, length % 64);
}

int TDigestSha256::Final(void* out) {
    // The held bytes are those beyond the whole blocks, so the bit count says how many there are.
    Context last = m_context;
    WipeOnExit<Context> wipe(last);
    const UINT held = static_cast<UINT>((last.bitCount / 8) % 64);
    last.block[held] = 0x80;
    std::memset(last.block + held + 1, 0, 63 - held);
    if (held >= 56) {
        Compress(last.state, last.block, 1);
        std::memset(last.block, 0, 56);
    }
    StoreBe64(last.block + 56, last.bitCount);
    Compress(last.state, last.block, 1);
    auto* digest = static_cast<unsigned char*>(out);
    for (UINT i = 0; i < DigestSize() / 4; ++i) StoreBe32(digest + 4 * i, last.state[i]);
    return 1;
}
