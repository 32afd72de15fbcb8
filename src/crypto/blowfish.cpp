#include "pavlet/crypto/blowfish.h"

#include <cstring>

#include "crypto/blowfish_tables.h"
#include "crypto/bytes.h"
#include "crypto/secure.h"

using namespace pavlet::crypto;

TBlowfish::TBlowfish() {
    Reset();
}

TBlowfish::TBlowfish(const void* key, int length) {
    SetKey(key, length);
}

TBlowfish::~TBlowfish() {
    SecureWipe(this, sizeof(*this));
}

void TBlowfish::Reset() {
    std::memcpy(m_aP, kBlowfishInitialP, sizeof(m_aP));
    std::memcpy(m_aS, kBlowfishInitialS, sizeof(m_aS));
    m_nKeyFlag = 0;
}

void TBlowfish::SetKey(const void* key, int length) {
    Reset();
    if (!key || length <= 0) return;
    const auto* bytes = static_cast<const unsigned char*>(key);
    int j = 0;
    for (auto& word : m_aP) {
        uint32_t data = 0;
        for (int k = 0; k < 4; ++k) {
            data = data << 8 | bytes[j];
            j = (j + 1) % length;
        }
        word ^= data;
    }
    uint32_t left = 0, right = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptHalves(left, right);
        m_aP[i] = left;
        m_aP[i + 1] = right;
    }
    for (auto& box : m_aS) {
        for (int i = 0; i < 256; i += 2) {
            EncryptHalves(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
    SecureWipe(&left, sizeof(left));
    SecureWipe(&right, sizeof(right));
    m_nKeyFlag = 1;
}

// The round function and two rounds at a time, so that the halves never change places.
#define PAV_BLOWFISH_F(x) \
    (((m_aS[0][(x) >> 24] + m_aS[1][((x) >> 16) & 0xff]) ^ m_aS[2][((x) >> 8) & 0xff]) + m_aS[3][(x)&0xff])
#define PAV_BLOWFISH_ROUNDS(l, r, a, b) \
    l ^= m_aP[a];                       \
    r ^= PAV_BLOWFISH_F(l);             \
    r ^= m_aP[b];                       \
    l ^= PAV_BLOWFISH_F(r)

void TBlowfish::EncryptHalves(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    PAV_BLOWFISH_ROUNDS(l, r, 0, 1);
    PAV_BLOWFISH_ROUNDS(l, r, 2, 3);
    PAV_BLOWFISH_ROUNDS(l, r, 4, 5);
    PAV_BLOWFISH_ROUNDS(l, r, 6, 7);
    PAV_BLOWFISH_ROUNDS(l, r, 8, 9);
    PAV_BLOWFISH_ROUNDS(l, r, 10, 11);
    PAV_BLOWFISH_ROUNDS(l, r, 12, 13);
    PAV_BLOWFISH_ROUNDS(l, r, 14, 15);
    left = r ^ m_aP[17];
    right = l ^ m_aP[16];
}

void TBlowfish::DecryptHalves(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    PAV_BLOWFISH_ROUNDS(l, r, 17, 16);
    PAV_BLOWFISH_ROUNDS(l, r, 15, 14);
    PAV_BLOWFISH_ROUNDS(l, r, 13, 12);
    PAV_BLOWFISH_ROUNDS(l, r, 11, 10);
    PAV_BLOWFISH_ROUNDS(l, r, 9, 8);
    PAV_BLOWFISH_ROUNDS(l, r, 7, 6);
    PAV_BLOWFISH_ROUNDS(l, r, 5, 4);
    PAV_BLOWFISH_ROUNDS(l, r, 3, 2);
    left = r ^ m_aP[0];
    right = l ^ m_aP[1];
}

#undef PAV_BLOWFISH_ROUNDS
#undef PAV_BLOWFISH_F

int TBlowfish::Run(void* buffer, UINT length, Halves halves) const {
    if (!m_nKeyFlag || length % 8) return 0;
    auto* block = static_cast<unsigned char*>(buffer);
    for (UINT done = 0; done < length; done += 8, block += 8) {
        uint32_t left = LoadLe32(block), right = LoadLe32(block + 4);
        (this->*halves)(left, right);
        StoreLe32(block, left);
        StoreLe32(block + 4, right);
    }
    return 1;
}

int TBlowfish::Encrypt(void* buffer, UINT length) const {
    return Run(buffer, length, &TBlowfish::EncryptHalves);
}

int TBlowfish::Decrypt(void* buffer, UINT length) const {
    return Run(buffer, length, &TBlowfish::DecryptHalves);
}
