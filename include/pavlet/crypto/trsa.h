#pragma once

// RSA keys of up to 1024 bits: the key records, key-pair generation, raw RSA over whole buffers and signatures over
// the hex text of a digest.
//
// Buffer format: the plain buffer cut into blocks of k = (bits + 7) / 8 bytes, each read as one big-endian number
// and raised to the key's exponent (no padding scheme), written as k big-endian bytes; then the plain length L as 4
// bytes little-endian. An enciphered buffer is ceil(L / k) * k + 4 bytes long. The last partial block is completed
// with random bytes, which the receiver cuts off at L.
//
// Nothing here keeps state between calls; any thread may call these. Every temporary that held key material is
// wiped before the call returns.

#include <cstddef>
#include <cstdint>

#include "pavlet/crypto/big_number.h"

#pragma pack(push, 1)

// Numbers are unsigned, most significant byte first, right-aligned in their fields and zero-filled on the left.
struct R_RSA_PUBLIC_KEY {
    DWORD bits;  // modulus length in bits, 1 to 1024
    unsigned char modulus[MAX_RSA_MODULUS_LEN];
    unsigned char exponent[MAX_RSA_MODULUS_LEN];
};

struct R_RSA_PRIVATE_KEY {
    DWORD bits;
    unsigned char modulus[MAX_RSA_MODULUS_LEN];
    unsigned char publicExponent[MAX_RSA_MODULUS_LEN];
    unsigned char exponent[MAX_RSA_MODULUS_LEN];        // d
    unsigned char prime[2][MAX_RSA_PRIME_LEN];          // p, then q; p > q
    unsigned char primeExponent[2][MAX_RSA_PRIME_LEN];  // d mod (p - 1), then d mod (q - 1)
    unsigned char coefficient[MAX_RSA_PRIME_LEN];       // q^-1 mod p
};

#pragma pack(pop)

static_assert(sizeof(R_RSA_PUBLIC_KEY) == 260 && offsetof(R_RSA_PUBLIC_KEY, exponent) == 132);
static_assert(sizeof(R_RSA_PRIVATE_KEY) == 708 && offsetof(R_RSA_PRIVATE_KEY, exponent) == 260 &&
              offsetof(R_RSA_PRIVATE_KEY, prime) == 388 && offsetof(R_RSA_PRIVATE_KEY, primeExponent) == 516 &&
              offsetof(R_RSA_PRIVATE_KEY, coefficient) == 644);

// The status of a key size outside 1 to 1024 bits, or one too small to hold two distinct primes.
inline constexpr int RE_MODULUS_LEN = 0x0407;

// Generates key pairs of its size: 1 to 1024 bits (any other value becomes 512), public exponent 65537 for a
// nonzero flag and 3 for zero.
class PAVLET_API TRsa {
public:
    TRsa(int bits, DWORD exponentFlag);
    virtual ~TRsa();

    void SetBits(int bits);

    // 0 on success, else RE_MODULUS_LEN with both records left as they were.
    int GenerateKeys(R_RSA_PUBLIC_KEY* publicKey, R_RSA_PRIVATE_KEY* privateKey) const;
    int GenerateStrongKeys(R_RSA_PUBLIC_KEY* publicKey, R_RSA_PRIVATE_KEY* privateKey) const;

private:
    int m_nBits;
    DWORD m_nExponentFlag;
};

// 0 on success; RE_MODULUS_LEN, writing nothing, for 0 or more than 1024 bits or a size too small for two distinct
// primes. The primes' starting values come from the system's strong random generator.
PAVLET_API int RsaGenerateKeys(int bits, DWORD exponentFlag, R_RSA_PUBLIC_KEY* publicKey,
                               R_RSA_PRIVATE_KEY* privateKey);
// The same with strong primes (p - 1 and p + 1 each with a large prime factor).
PAVLET_API int RsaGenerateStrongKeys(int bits, DWORD exponentFlag, R_RSA_PUBLIC_KEY* publicKey,
                                     R_RSA_PRIVATE_KEY* privateKey);

// The first number from the start value on (within bits, top two bits set) with no factor among 3, 5, 7 and 11 that
// passes a base-2 Fermat test and whose predecessor is prime to e. Zero when the range holds none.
PAVLET_API void GeneratePrime(NN_DIGIT* a, UINT bits, const NN_DIGIT* start, UINT digits, const NN_DIGIT* e,
                              UINT eDigits);

struct tagHMS {
    DWORD hours;
    DWORD minutes;
    DWORD seconds;
};

// Adds the seconds with carries into minutes and hours.
PAVLET_API void AddSecondsToHms(DWORD seconds, tagHMS* time);

// In place: the buffer holds L bytes and needs room for the result, ceil(L / k) * k + 4. -1, with the buffer left
// as it was, for a key record that is not sound (size outside 1 to 1024 bits, a zero modulus or prime), a block not
// below the modulus, or no random bytes for the last block.
PAVLET_API int RsaPublicEncrypt(void* buffer, int length, const R_RSA_PUBLIC_KEY* key);
PAVLET_API int RsaPrivateEncrypt(void* buffer, int length, const R_RSA_PRIVATE_KEY* key);

// In place: the plain length L, with the plain bytes at the start of the buffer. -1, with the buffer left as it was,
// for a buffer under 4 bytes, a trailer larger than the whole blocks, a block not below the modulus, or an unsound key.
PAVLET_API int RsaPrivateDecrypt(void* buffer, int length, const R_RSA_PRIVATE_KEY* key);
PAVLET_API int RsaPublicDecrypt(void* buffer, int length, const R_RSA_PUBLIC_KEY* key);

// Signatures encipher a text: the upper-case hex digits of the data's digest for a hash id of THashRender (0-3, 6-9);
// for hash id -1 the hex digits of the data itself with a nonzero hex flag, or the data as it is with a zero flag or
// empty data.
//
// Signing writes the enciphered text into the signature buffer and returns its length; 0 for a null key (a verify
// report), a hash id without a digest, a missing or short signature buffer (left as it was) or a failed encipherment.
PAVLET_API int RsaPrivateSignDigest(const void* data, int length, void* signature, int signatureLength,
                                    const R_RSA_PRIVATE_KEY* key, int hashId, int hexFlag);
PAVLET_API int RsaPublicSignDigest(const void* data, int length, void* signature, int signatureLength,
                                   const R_RSA_PUBLIC_KEY* key, int hashId, int hexFlag);

// 1 when the signature deciphers to exactly the text, compared in constant time; else 0. The signature is not changed.
PAVLET_API int RsaPublicCheckDigest(const void* data, int length, const void* signature, int signatureLength,
                                    const R_RSA_PUBLIC_KEY* key, int hashId, int hexFlag);
PAVLET_API int RsaPrivateCheckDigest(const void* data, int length, const void* signature, int signatureLength,
                                     const R_RSA_PRIVATE_KEY* key, int hashId, int hexFlag);
