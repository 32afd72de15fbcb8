/*
 * Generates RSA key pairs and writes them into public and private key records. Ordinary and strong
 * keys share Generate and differ only in the prime maker passed to it. TRsa keeps a size and an
 * exponent choice and forwards them to the free functions. A separate helper adds seconds to a
 * time in hours, minutes and seconds.
 */
#include <cstring>
#include <initializer_list>
#include <utility>

#include "crypto/big_number_internal.h"
#include "crypto/prime.h"
#include "crypto/secure.h"
#include "pavlet/crypto/trsa.h"

using namespace pavlet::crypto;

namespace {

constexpr int kDefaultBits = 512;
// Draws of q before two equal primes count as a size that holds only one. At 12 bits half of the draws give the
// same prime, so a size that holds several must survive a long run of equal draws: 64 leave one failure in 10^19.
constexpr int kDistinctTries = 64;

// TRsa replaces a size out of range with the default, whereas the free functions refuse it with
// RE_MODULUS_LEN.
int SoundBits(int bits) {
    return bits >= 1 && bits <= static_cast<int>(MAX_RSA_MODULUS_BITS) ? bits : kDefaultBits;
}

bool OrdinaryPrime(NN_DIGIT* prime, UINT bits, UINT digits, const NN_DIGIT* e) {
    unsigned char bytes[4 * MAX_NN_DIGITS];
    NN_DIGIT start[MAX_NN_DIGITS] = {};
    if (!RandomNonZeroBytes(bytes, 4 * digits)) return false;
    NN_Decode(start, digits, bytes, 4 * digits);
    GeneratePrime(prime, bits, start, digits, e, 1);
    SecureWipe(bytes, sizeof(bytes));
    SecureWipe(start, sizeof(start));
    // A prime left at zero is how a failed search shows.
    return !NN_Zero(prime, digits);
}

// Kept in one struct so that a single WipeOnExit clears the secret numbers on each return path.
struct KeyNumbers {
    NN_DIGIT p[MAX_NN_DIGITS], q[MAX_NN_DIGITS], n[MAX_NN_DIGITS], e[MAX_NN_DIGITS], d[MAX_NN_DIGITS],
        dP[MAX_NN_DIGITS], dQ[MAX_NN_DIGITS], qInv[MAX_NN_DIGITS];
};

template <class MakePrime>
int Generate(int bits, DWORD exponentFlag, R_RSA_PUBLIC_KEY* publicKey, R_RSA_PRIVATE_KEY* privateKey,
             MakePrime makePrime) {
    if (bits <= 0 || bits > static_cast<int>(MAX_RSA_MODULUS_BITS) || !publicKey || !privateKey) return RE_MODULUS_LEN;
    const UINT b = static_cast<UINT>(bits);
    // 512 bits take 16 digits, and 8 for each prime. An odd size gives p the extra bit: 511 splits
    // into 256 and 255.
    const UINT nDigits = (b + 31) / 32, pDigits = (nDigits + 1) / 2;
    // The zeros matter: only e[0] is set below, yet the inversion reads nDigits digits of e.
    KeyNumbers k{};
    WipeOnExit<KeyNumbers> wipe(k);
    k.e[0] = exponentFlag ? 65537 : 3;
    if (!makePrime(k.p, (b + 1) / 2, pDigits, k.e)) return RE_MODULUS_LEN;
    int tries = 0;
    do {
        // Equal primes must be drawn again, because q would be 0 modulo p and have no inverse for
        // the coefficient.
        if (++tries > kDistinctTries || !makePrime(k.q, b / 2, pDigits, k.e)) return RE_MODULUS_LEN;
    } while (NN_Cmp(k.p, k.q, pDigits) == 0);
    // With p the larger, q is already reduced modulo p when it is inverted.
    if (NN_Cmp(k.p, k.q, pDigits) < 0) std::swap(k.p, k.q);

    NN_DIGIT product[2 * MAX_NN_DIGITS], pMinusOne[MAX_NN_DIGITS] = {}, qMinusOne[MAX_NN_DIGITS] = {},
                                         phi[MAX_NN_DIGITS] = {}, one[MAX_NN_DIGITS] = {};
    one[0] = 1;
    NN_Mult(product, k.p, k.q, pDigits);
    NN_Assign(k.n, product, nDigits);
    NN_ModInv(k.qInv, k.q, k.p, pDigits);
    NN_Sub(pMinusOne, k.p, one, pDigits);
    NN_Sub(qMinusOne, k.q, one, pDigits);
    NN_Mult(product, pMinusOne, qMinusOne, pDigits);
    NN_Assign(phi, product, nDigits);
    // The inverse exists only when e shares no factor with phi, which is why the prime makers are
    // given e. With p = 11, q = 5 and e = 3: n = 55, phi = 40, d = 27, dP = 7, dQ = 3 and qInv =
    // 9.
    NN_ModInv(k.d, k.e, phi, nDigits);
    NN_Mod(k.dP, k.d, nDigits, pMinusOne, pDigits);
    NN_Mod(k.dQ, k.d, nDigits, qMinusOne, pDigits);
    for (auto* area : {pMinusOne, qMinusOne, phi}) SecureWipe(area, sizeof(NN_DIGIT) * MAX_NN_DIGITS);
    SecureWipe(product, sizeof(product));

    // The records are first written here, so a failed call leaves both unchanged.
    publicKey->bits = privateKey->bits = b;
    NN_Encode(publicKey->modulus, MAX_RSA_MODULUS_LEN, k.n, nDigits);
    NN_Encode(publicKey->exponent, MAX_RSA_MODULUS_LEN, k.e, 1);
    std::memcpy(privateKey->modulus, publicKey->modulus, MAX_RSA_MODULUS_LEN);
    std::memcpy(privateKey->publicExponent, publicKey->exponent, MAX_RSA_MODULUS_LEN);
    NN_Encode(privateKey->exponent, MAX_RSA_MODULUS_LEN, k.d, nDigits);
    NN_Encode(privateKey->prime[0], MAX_RSA_PRIME_LEN, k.p, pDigits);
    NN_Encode(privateKey->prime[1], MAX_RSA_PRIME_LEN, k.q, pDigits);
    NN_Encode(privateKey->primeExponent[0], MAX_RSA_PRIME_LEN, k.dP, pDigits);
    NN_Encode(privateKey->primeExponent[1], MAX_RSA_PRIME_LEN, k.dQ, pDigits);
    NN_Encode(privateKey->coefficient, MAX_RSA_PRIME_LEN, k.qInv, pDigits);
    return 0;
}

}  // namespace

int RsaGenerateKeys(int bits, DWORD exponentFlag, R_RSA_PUBLIC_KEY* publicKey, R_RSA_PRIVATE_KEY* privateKey) {
    return Generate(bits, exponentFlag, publicKey, privateKey, OrdinaryPrime);
}

int RsaGenerateStrongKeys(int bits, DWORD exponentFlag, R_RSA_PUBLIC_KEY* publicKey, R_RSA_PRIVATE_KEY* privateKey) {
    return Generate(bits, exponentFlag, publicKey, privateKey,
                    [](NN_DIGIT* prime, UINT primeBits, UINT digits, const NN_DIGIT* e) {
                        // The lambda only adapts the argument order: GenerateStrongPrime takes e
                        // before the digit count.
                        return GenerateStrongPrime(prime, primeBits, e, digits);
                    });
}

TRsa::TRsa(int bits, DWORD exponentFlag) : m_nBits(SoundBits(bits)), m_nExponentFlag(exponentFlag) {}

TRsa::~TRsa() = default;

void TRsa::SetBits(int bits) {
    m_nBits = SoundBits(bits);
}

int TRsa::GenerateKeys(R_RSA_PUBLIC_KEY* publicKey, R_RSA_PRIVATE_KEY* privateKey) const {
    return RsaGenerateKeys(m_nBits, m_nExponentFlag, publicKey, privateKey);
}

int TRsa::GenerateStrongKeys(R_RSA_PUBLIC_KEY* publicKey, R_RSA_PRIVATE_KEY* privateKey) const {
    return RsaGenerateStrongKeys(m_nBits, m_nExponentFlag, publicKey, privateKey);
}

void AddSecondsToHms(DWORD seconds, tagHMS* time) {
    if (!time) return;
    // The sums are 64-bit so that large DWORD values do not wrap before the division. Adding 75
    // seconds to 1:59:50 gives 125 seconds, so 5 remain and 2 minutes carry, ending at 2:01:05.
    // Hours are not reduced to a day.
    const uint64_t total = uint64_t{time->seconds} + seconds;
    const uint64_t minutes = uint64_t{time->minutes} + total / 60;
    time->seconds = static_cast<DWORD>(total % 60);
    time->minutes = static_cast<DWORD>(minutes % 60);
    time->hours += static_cast<DWORD>(minutes / 60);
}
