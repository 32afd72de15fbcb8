/*
 * Performs the raw RSA power on one block, with the key numbers decoded once in the constructor
 * and reused for each block. A public key uses its exponent directly; a private key works modulo
 * each prime and joins the two results. Callers must check Sound() first, because Below and Apply
 * rely on the block length without testing it.
 */
#include "crypto/rsa_block.h"

#include "crypto/secure.h"

namespace pavlet::crypto {

namespace {

bool SoundSize(DWORD bits) {
    return bits >= 1 && bits <= MAX_RSA_MODULUS_BITS;
}

constexpr UINT kFieldDigits = MAX_RSA_MODULUS_LEN / 4;
constexpr UINT kPrimeFieldDigits = MAX_RSA_PRIME_LEN / 4;

}  // namespace

RsaOperation::RsaOperation(const R_RSA_PUBLIC_KEY& key) {
    NN_Decode(m_aModulus, kFieldDigits, key.modulus, MAX_RSA_MODULUS_LEN);
    NN_Decode(m_aExponent, kFieldDigits, key.exponent, MAX_RSA_MODULUS_LEN);
    m_nDigits = NN_Digits(m_aModulus, kFieldDigits);
    // Rounded up to whole bytes: 512 bits give 64, and 513 give 65.
    m_nBlockBytes = (key.bits + 7) / 8;
    m_bSound = SoundSize(key.bits) && m_nDigits > 0;
}

RsaOperation::RsaOperation(const R_RSA_PRIVATE_KEY& key) : m_bPrivate(true) {
    NN_Decode(m_aModulus, kFieldDigits, key.modulus, MAX_RSA_MODULUS_LEN);
    NN_Decode(m_aP, kPrimeFieldDigits, key.prime[0], MAX_RSA_PRIME_LEN);
    NN_Decode(m_aQ, kPrimeFieldDigits, key.prime[1], MAX_RSA_PRIME_LEN);
    NN_Decode(m_aDP, kPrimeFieldDigits, key.primeExponent[0], MAX_RSA_PRIME_LEN);
    NN_Decode(m_aDQ, kPrimeFieldDigits, key.primeExponent[1], MAX_RSA_PRIME_LEN);
    NN_Decode(m_aQInv, kPrimeFieldDigits, key.coefficient, MAX_RSA_PRIME_LEN);
    m_nDigits = NN_Digits(m_aModulus, kFieldDigits);
    const UINT pDigits = NN_Digits(m_aP, kPrimeFieldDigits), qDigits = NN_Digits(m_aQ, kPrimeFieldDigits);
    m_nPrimeDigits = pDigits > qDigits ? pDigits : qDigits;
    m_nBlockBytes = (key.bits + 7) / 8;
    m_bSound = SoundSize(key.bits) && m_nDigits > 0 && pDigits > 0 && qDigits > 0;
}

RsaOperation::~RsaOperation() {
    // This zeroes the members before their own destructors run, so they must stay plain numbers
    // and arrays; a member that owned memory would lose its pointer here.
    SecureWipe(this, sizeof(*this));
}

bool RsaOperation::Below(const unsigned char* block) const {
    NN_DIGIT x[MAX_NN_DIGITS];
    NN_Decode(x, kFieldDigits, block, m_nBlockBytes);
    const bool below = NN_Cmp(x, m_aModulus, kFieldDigits) < 0;
    SecureWipe(x, sizeof(x));
    return below;
}

bool RsaOperation::Apply(const unsigned char* in, unsigned char* out) const {
    NN_DIGIT x[MAX_NN_DIGITS], y[MAX_NN_DIGITS] = {};
    NN_Decode(x, kFieldDigits, in, m_nBlockBytes);
    // A number at or above the modulus would come back reduced, not as itself. The test also
    // ensures that x fits the m_nDigits digits read below.
    if (NN_Cmp(x, m_aModulus, kFieldDigits) >= 0) {
        SecureWipe(x, sizeof(x));
        return false;
    }
    if (!m_bPrivate) {
        NN_ModExp(y, x, m_aExponent, kFieldDigits, m_aModulus, m_nDigits);
    } else {
        // By the Chinese remainder theorem: y = h * q + yQ with h = (yP - yQ) * qInv mod p.
        const UINT pd = m_nPrimeDigits;
        NN_DIGIT xp[MAX_NN_DIGITS] = {}, xq[MAX_NN_DIGITS] = {}, t[MAX_NN_DIGITS] = {}, product[2 * MAX_NN_DIGITS];
        NN_Mod(t, x, m_nDigits, m_aP, pd);
        NN_ModExp(xp, t, m_aDP, pd, m_aP, pd);
        NN_Mod(t, x, m_nDigits, m_aQ, pd);
        NN_ModExp(xq, t, m_aDQ, pd, m_aQ, pd);
        NN_Mod(t, xq, pd, m_aP, pd);
        // A borrow means yP was below yQ, so p is added back. With p = 7, q = 5, qInv = 3, yP = 2
        // and yQ = 4, t becomes 5, then h = 15 mod 7 = 1 and y = 1 * 5 + 4 = 9.
        if (NN_Sub(t, xp, t, pd)) NN_Add(t, t, m_aP, pd);
        NN_ModMult(t, t, m_aQInv, m_aP, pd);
        NN_Mult(product, t, m_aQ, pd);
        NN_Assign(y + pd, product + pd, pd);
        if (NN_Add(y, product, xq, pd)) {
            // The carry out of the low half goes into the high half.
            NN_DIGIT one[MAX_NN_DIGITS] = {};
            one[0] = 1;
            NN_Add(y + pd, y + pd, one, pd);
        }
        SecureWipe(xp, sizeof(xp));
        SecureWipe(xq, sizeof(xq));
        SecureWipe(t, sizeof(t));
        SecureWipe(product, sizeof(product));
    }
    NN_Encode(out, m_nBlockBytes, y, MAX_NN_DIGITS);
    SecureWipe(x, sizeof(x));
    SecureWipe(y, sizeof(y));
    return true;
}

}  // namespace pavlet::crypto
