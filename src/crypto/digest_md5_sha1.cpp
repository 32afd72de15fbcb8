#include <cstring>

#include "crypto/bytes.h"
#include "crypto/md5_core.h"
#include "crypto/secure.h"
#include "crypto/sha1_core.h"
#include "pavlet/crypto/digest.h"

using namespace pavlet::crypto;

TDigestMd5::~TDigestMd5() {
    SecureWipe(m_aState, sizeof(m_aState));
}

void TDigestMd5::Init() {
    std::memcpy(m_aState, kMd5Initial, sizeof(m_aState));
    m_nBitCount = 0;
}

void TDigestMd5::HashBlock(const unsigned char* block) {
    Md5CompressBe(m_aState, block, 1);
}

int TDigestMd5::Final(void* out) {
    // Word 14 holds the low half of the bit count and word 15 the high half, both read big-endian.
    unsigned char length[8];
    StoreBe32(length, static_cast<uint32_t>(m_nBitCount));
    StoreBe32(length + 4, static_cast<uint32_t>(m_nBitCount >> 32));
    FinishBlocks(length);
    for (int i = 0; i < 4; ++i) StoreBe32(static_cast<unsigned char*>(out) + 4 * i, m_aState[i]);
    Init();
    return 1;
}

TDigestSha1::~TDigestSha1() {
    SecureWipe(m_aState, sizeof(m_aState));
}

void TDigestSha1::Init() {
    std::memcpy(m_aState, kSha1Initial, sizeof(m_aState));
    m_nBitCount = 0;
}

void TDigestSha1::HashBlock(const unsigned char* block) {
    Sha1CompressLe(m_aState, block, 1);
}

int TDigestSha1::Final(void* out) {
    // Word 14 holds the high half of the bit count and word 15 the low half, both read little-endian.
    unsigned char length[8];
    StoreLe32(length, static_cast<uint32_t>(m_nBitCount >> 32));
    StoreLe32(length + 4, static_cast<uint32_t>(m_nBitCount));
    FinishBlocks(length);
    for (int i = 0; i < 5; ++i) StoreLe32(static_cast<unsigned char*>(out) + 4 * i, m_aState[i]);
    Init();
    return 1;
}
