/*
 * Enciphers and deciphers buffers with IDEA in blocks of 8 bytes. One block routine serves both
 * directions; the order and the inverses of the 52 subkeys decide which way it runs. The object
 * keeps the 16 key bytes, and each buffer call first derives the schedule from them, then passes
 * the ECB helper a callback that walks the blocks. Both directions write their schedule to the
 * same member, so the derivation has to come before the first block.
 */
#include <cstring>

#include "crypto/bytes.h"
#include "crypto/ecb_buffer.h"
#include "crypto/secure.h"
#include "pavlet/crypto/cipher.h"

using namespace pavlet::crypto;

namespace {

// Multiplication modulo 65537, with 0 standing for 65536.
inline uint32_t Mul(uint32_t a, uint32_t b) {
    // 65536 is -1 modulo 65537, so the product is 65537 - b, or 1 - b in 16 bits: b = 1 gives 0,
    // which stands for 65536, and b = 0 gives 1.
    if (a == 0) return (1 - b) & 0xffff;
    if (b == 0) return (1 - a) & 0xffff;
    const uint32_t product = a * b;
    const uint32_t low = product & 0xffff, high = product >> 16;
    // As 65536 is -1, high * 65536 + low reduces to low - high. A negative difference needs 65537
    // added, which is 1 in 16 bits: 256 * 256 has low 0 and high 1, and gives 0.
    return (low - high + (low < high ? 1 : 0)) & 0xffff;
}

// The multiplicative inverse as x^65535 modulo 65537.
uint32_t Inverse(uint32_t x) {
    // 65537 is prime, so x^65536 is 1 and x^65535 undoes x. A 0 comes back as 0, since -1 is its
    // own inverse.
    uint32_t result = 1, base = x;
    for (uint32_t exponent = 65535; exponent; exponent >>= 1) {
        if (exponent & 1) result = Mul(result, base);
        base = Mul(base, base);
    }
    return result;
}

inline uint32_t Negate(uint32_t x) {
    return (0x10000 - x) & 0xffff;
}

// The 52 encryption subkeys: the 128-bit key read as eight big-endian words, rotated left by 25 bits after each eight.
void EncryptionKeys(const unsigned char key[16], uint32_t z[52]) {
    for (int i = 0; i < 8; ++i) z[i] = static_cast<uint32_t>(key[2 * i] << 8 | key[2 * i + 1]);
    for (int i = 8; i < 52; ++i) {
        const int base = i - i % 8 - 8;  // the first word of the previous eight
        const int j = i % 8;
        // 25 bits are one word and 9 bits: z[8] joins the low 7 bits of z[1] to the high 9 bits of
        // z[2], and z[14] wraps round to z[7] and z[0].
        z[i] = ((z[base + (j + 1) % 8] << 9) | (z[base + (j + 2) % 8] >> 7)) & 0xffff;
    }
}

void DecryptionKeys(const unsigned char key[16], uint32_t dk[52]) {
    uint32_t z[52];
    EncryptionKeys(key, z);
    for (int round = 0; round <= 8; ++round) {
        // Decryption round r undoes encryption round 8 - r; the outer rounds keep their additive keys in place.
        const int e = 6 * (8 - round);
        const bool outer = round == 0 || round == 8;
        dk[6 * round] = Inverse(z[e]);
        // Block exchanges the middle words after each round, so the inner rounds need their two
        // additive keys exchanged as well.
        dk[6 * round + 1] = Negate(z[e + (outer ? 1 : 2)]);
        dk[6 * round + 2] = Negate(z[e + (outer ? 2 : 1)]);
        dk[6 * round + 3] = Inverse(z[e + 3]);
        if (round < 8) {
            dk[6 * round + 4] = z[e - 2];
            dk[6 * round + 5] = z[e - 1];
        }
    }
    SecureWipe(z, sizeof(z));
}

void Block(const uint32_t* k, const unsigned char* in, unsigned char* out) {
    uint32_t x1 = LoadLe16(in), x2 = LoadLe16(in + 2), x3 = LoadLe16(in + 4), x4 = LoadLe16(in + 6);
    for (int round = 0; round < 8; ++round, k += 6) {
        x1 = Mul(x1, k[0]);
        x2 = (x2 + k[1]) & 0xffff;
        x3 = (x3 + k[2]) & 0xffff;
        x4 = Mul(x4, k[3]);
        // x1 ^ x3 and x2 ^ x4 survive the XORs below, so decryption finds the same t1 and t2 with
        // k[4] and k[5] not inverted.
        const uint32_t t0 = Mul(x1 ^ x3, k[4]);
        const uint32_t t1 = Mul((t0 + (x2 ^ x4)) & 0xffff, k[5]);
        const uint32_t t2 = (t0 + t1) & 0xffff;
        x1 ^= t1;
        x4 ^= t2;
        const uint32_t swapped = x2 ^ t2;
        x2 = x3 ^ t1;
        x3 = swapped;
    }
    // The output transformation undoes the last round's exchange of the middle words.
    StoreLe16(out, static_cast<uint16_t>(Mul(x1, k[0])));
    StoreLe16(out + 2, static_cast<uint16_t>((x3 + k[1]) & 0xffff));
    StoreLe16(out + 4, static_cast<uint16_t>((x2 + k[2]) & 0xffff));
    StoreLe16(out + 6, static_cast<uint16_t>(Mul(x4, k[3])));
}

}  // namespace

TCipherIdea::TCipherIdea(const void* key, int length) {
    std::memset(m_aSubkeys, 0, sizeof(m_aSubkeys));
    std::memset(m_abKey, 0, sizeof(m_abKey));
    if (key && length > 0) std::memcpy(m_abKey, key, length < 16 ? length : 16);
}

TCipherIdea::~TCipherIdea() {
    SecureWipe(m_aSubkeys, sizeof(m_aSubkeys));
    SecureWipe(m_abKey, sizeof(m_abKey));
}

void TCipherIdea::EncryptBlock(const unsigned char*, unsigned char*) {}

void TCipherIdea::DecryptBlock(const unsigned char*, unsigned char*) {}

int TCipherIdea::EncryptBuffer(void* input, int length, void* output) {
    EncryptionKeys(m_abKey, m_aSubkeys);
    return EcbEncryptBuffer(input, length, output, 8, true,
                            [this](const unsigned char* in, unsigned char* out, UINT n) {
                                for (UINT i = 0; i < n; ++i) Block(m_aSubkeys, in + 8 * i, out + 8 * i);
                                return true;
                            });
}

int TCipherIdea::DecryptBuffer(const void* input, int length, void* output) {
    DecryptionKeys(m_abKey, m_aSubkeys);
    return EcbDecryptBuffer(input, length, output, 8, [this](const unsigned char* in, unsigned char* out, UINT n) {
        for (UINT i = 0; i < n; ++i) Block(m_aSubkeys, in + 8 * i, out + 8 * i);
        return true;
    });
}
