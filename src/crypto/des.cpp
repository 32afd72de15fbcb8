/*
 * Turns a pass phrase into a key and runs buffers of whole blocks through the cipher in place.
 * Each constructor ends in SetKey, which derives the key and builds the schedules for direction 0;
 * Crypt rebuilds them when the other direction is asked for. Crypt can therefore change the
 * object, so two threads must not use one object at the same time.
 */
#include "pavlet/crypto/des.h"

#include <cstring>

#include "crypto/bytes.h"
#include "crypto/des_core.h"
#include "crypto/des_family.h"
#include "crypto/secure.h"

using namespace pavlet::crypto;

TDes::TDes(int mode) {
    std::string passPhrase = DesDefaultPassPhrase();
    SetKey(passPhrase.c_str(), mode);
    SecureWipe(passPhrase.data(), passPhrase.size());
}

TDes::TDes(const void* key, int length, int mode) {
    char text[kMaxPassPhrase + 1] = {};
    // The array starts zeroed and has one byte to spare, so the text is always terminated. A null
    // key or a length of 0 gives an empty text, not a null pointer, so SetKey does not turn to the
    // fallback.
    if (key && length > 0) std::memcpy(text, key, length < kMaxPassPhrase ? length : kMaxPassPhrase);
    SetKey(text, mode);
    SecureWipe(text, sizeof(text));
}

TDes::TDes(const char* passPhrase, int mode) {
    SetKey(passPhrase, mode);
}

TDes::~TDes() {
    // Clears the key and the schedules in one go, which requires that no member owns memory or
    // needs its value when it is destroyed.
    SecureWipe(this, sizeof(*this));
}

int TDes::KeyBytes() const {
    return m_nMode == 0 || m_nMode == 1 ? 8 : m_nMode == 2 ? 16 : 24;
}

int TDes::BlockSize() const {
    return KeyBytes();
}

void TDes::BuildSchedules(int direction) {
    m_nDirection = static_cast<WORD>(direction);
    DesFamilySchedules(m_abKey, KeyBytes(), direction != 0, m_aSchedules[0].words, m_aSchedules[1].words,
                       m_aSchedules[2].words);
}

void TDes::SetKey(const char* passPhrase, int mode) {
    // KeyBytes reads the mode, so it must be set before the key is derived.
    m_nMode = mode;
    // Declared outside the branch because passPhrase may point into it until the key is derived.
    std::string fallback;
    if (!passPhrase) {
        fallback = DesFallbackPassPhrase();
        passPhrase = fallback.c_str();
    }
    DesDeriveKey(passPhrase, KeyBytes(), m_abKey);
    SecureWipe(fallback.data(), fallback.size());
    BuildSchedules(0);
}

void TDes::ProcessBlock(unsigned char* block) const {
    DesFamilyBlock(block, KeyBytes(), m_aSchedules[0].words, m_aSchedules[1].words, m_aSchedules[2].words);
}

int TDes::Crypt(int direction, void* buffer, UINT length) {
    if ((direction != 0) != (m_nDirection != 0)) BuildSchedules(direction != 0 ? 1 : 0);
    const UINT blockSize = static_cast<UINT>(BlockSize());
    // A partial block is refused before a byte of the buffer changes; a length of 0 succeeds.
    if (length % blockSize) return 0;
    auto* block = static_cast<unsigned char*>(buffer);
    if (blockSize == 8 && m_nMode == 0) {
        // Single DES, the common case, without the per-block dispatch.
        for (UINT done = 0; done < length; done += 8, block += 8) {
            uint32_t left = LoadBe32(block), right = LoadBe32(block + 4);
            DesPass(left, right, m_aSchedules[0].words);
            StoreBe32(block, left);
            StoreBe32(block + 4, right);
        }
        return 1;
    }
    for (UINT done = 0; done < length; done += blockSize, block += blockSize) ProcessBlock(block);
    return 1;
}
