#include <cstring>

#include "crypto/secure.h"
#include "pavlet/crypto/digest.h"

TSecurityObject::~TSecurityObject() = default;

int TDigest::Calculate(void* out, const void* data, UINT length) {
    Update(data, length);
    return Final(out);
}

TBlockDigest::~TBlockDigest() {
    pavlet::crypto::SecureWipe(m_abBlock, sizeof(m_abBlock));
}

void TBlockDigest::Update(const void* data, UINT length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || length == 0) return;
    UINT held = static_cast<UINT>((m_nBitCount / 8) % kBlockSize);
    m_nBitCount += uint64_t{length} * 8;
    if (held) {
        const UINT take = length < kBlockSize - held ? length : kBlockSize - held;
        std::memcpy(m_abBlock + held, bytes, take);
        bytes += take;
        length -= take;
        if (held + take < kBlockSize) return;
        HashBlock(m_abBlock);
    }
    for (; length >= kBlockSize; bytes += kBlockSize, length -= kBlockSize) HashBlock(bytes);
    std::memcpy(m_abBlock, bytes, length);
}

void TBlockDigest::FinishBlocks(const unsigned char lengthBytes[8]) {
    const UINT held = static_cast<UINT>((m_nBitCount / 8) % kBlockSize);
    m_abBlock[held] = 0x80;
    std::memset(m_abBlock + held + 1, 0, kBlockSize - held - 1);
    if (held >= kBlockSize - 8) {
        HashBlock(m_abBlock);
        std::memset(m_abBlock, 0, kBlockSize);
    }
    std::memcpy(m_abBlock + kBlockSize - 8, lengthBytes, 8);
    HashBlock(m_abBlock);
}
