/*
 * Computes a SHA-1 digest in one go: each Update hashes its data as a complete message and
 * replaces the stored result, and Final only copies that result out. The constructor hashes the
 * empty message, so Final has a valid digest even without an Update.
 */
#include "pavlet/crypto/tsha1.h"

#include <cstring>

#include "crypto/bytes.h"
#include "crypto/secure.h"
#include "crypto/sha1_core.h"
#include "pavlet/foundation/diagnostics.h"

using namespace pavlet::crypto;

TSha1::~TSha1() {
    SecureWipe(m_abResult, sizeof(m_abResult));
}

TSha1::TSha1() {
    Update("", 0);
}

void TSha1::Update(const void* data, UINT length) {
    // Null data gives an all-zero result, not the digest of the empty message.
    if (!data) {
        std::memset(m_abResult, 0, sizeof(m_abResult));
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t state[5];
    std::memcpy(state, kSha1Initial, sizeof(state));
    Sha1CompressBe(state, bytes, length / 64);
    unsigned char last[128] = {};
    const UINT held = length % 64;
    std::memcpy(last, bytes + length / 64 * 64, held);
    last[held] = 0x80;
    // The 0x80 byte and the 8-byte length must fit after the held bytes: 55 + 1 + 8 fills one
    // block exactly, 56 needs a second.
    const UINT blocks = held >= 56 ? 2 : 1;
    // The bit count keeps its low 32 bits only: the high word of the length field stays zero.
    StoreBe32(last + 64 * blocks - 4, static_cast<uint32_t>(length * 8u));
    Sha1CompressBe(state, last, blocks);
    for (int i = 0; i < 5; ++i) StoreBe32(m_abResult + 4 * i, state[i]);
    SecureWipe(last, sizeof(last));
    SecureWipe(state, sizeof(state));
}

int TSha1::Final(void* out) {
    if (!PAV_VERIFY(out != nullptr, "digest!=NULL")) return 0;
    std::memcpy(out, m_abResult, sizeof(m_abResult));
    return 1;
}
