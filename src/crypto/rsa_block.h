#pragma once

// One key's RSA operation on k-byte blocks, prepared once per buffer from a key record.

#include "pavlet/crypto/trsa.h"

namespace pavlet::crypto {

class RsaOperation {
public:
    // Not Sound() for a record with a size outside 1 to 1024 bits or a zero modulus (or prime).
    explicit RsaOperation(const R_RSA_PUBLIC_KEY& key);
    explicit RsaOperation(const R_RSA_PRIVATE_KEY& key);
    ~RsaOperation();
    RsaOperation(const RsaOperation&) = delete;
    RsaOperation& operator=(const RsaOperation&) = delete;

    bool Sound() const { return m_bSound; }
    // The block length k.
    UINT BlockBytes() const { return m_nBlockBytes; }
    // Whether the k bytes read as a number lie below the modulus.
    bool Below(const unsigned char* block) const;
    // Raises the k bytes at `in` to the key's exponent into the k bytes at `out`; false when not below the modulus.
    bool Apply(const unsigned char* in, unsigned char* out) const;

private:
    bool m_bSound = false;
    bool m_bPrivate = false;
    UINT m_nBlockBytes = 0;
    UINT m_nDigits = 0;       // of the modulus
    UINT m_nPrimeDigits = 0;  // of the larger prime
    NN_DIGIT m_aModulus[MAX_NN_DIGITS] = {};
    NN_DIGIT m_aExponent[MAX_NN_DIGITS] = {};
    NN_DIGIT m_aP[MAX_NN_DIGITS] = {}, m_aQ[MAX_NN_DIGITS] = {}, m_aDP[MAX_NN_DIGITS] = {}, m_aDQ[MAX_NN_DIGITS] = {},
             m_aQInv[MAX_NN_DIGITS] = {};
};

}  // namespace pavlet::crypto

namespace pavlet::crypto {

// The buffer format of trsa.h with a prepared operation: the enciphered length or the plain length, -1 on failure.
int RsaEncryptWith(void* buffer, int length, const RsaOperation& op);
int RsaDecryptWith(void* buffer, int length, const RsaOperation& op);

}  // namespace pavlet::crypto
