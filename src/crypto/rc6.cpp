/*
 * Enciphers 16-byte blocks with RC6 as four big-endian 32-bit words, using the key schedule of RC5
 * with a table two words longer. The table is filled in the constructor, read by the block and
 * buffer methods and wiped in the destructor. Decipher walks the same table from its end to its
 * start.
 */
#include "crypto/bytes.h"
#include "crypto/ecb_buffer.h"
#include "crypto/rc5_key.h"
#include "crypto/secure.h"
#include "pavlet/crypto/cipher.h"

using namespace pavlet::crypto;

namespace {

// The product wraps modulo 2^32 before the rotation; x = 3 gives 3 * 7 = 21, and rotating by 5
// gives 672.
inline uint32_t Quadratic(uint32_t x) {
    return Rotl32(x * (2 * x + 1), 5);
}

void Encipher(const uint32_t* s, UINT rounds, const unsigned char* in, unsigned char* out) {
    uint32_t a = LoadBe32(in), b = LoadBe32(in + 4) + s[0], c = LoadBe32(in + 8), d = LoadBe32(in + 12) + s[1];
    for (UINT i = 1; i <= rounds; ++i) {
        // b and d leave the round unchanged, only moved to a and c, which is what lets Decipher
        // compute the same t and u again.
        const uint32_t t = Quadratic(b), u = Quadratic(d);
        const uint32_t nextA = Rotl32(a ^ t, u) + s[2 * i];
        const uint32_t nextC = Rotl32(c ^ u, t) + s[2 * i + 1];
        a = b;
        b = nextC;
        c = d;
        d = nextA;
    }
    StoreBe32(out, a + s[2 * rounds + 2]);
    StoreBe32(out + 4, b);
    StoreBe32(out + 8, c + s[2 * rounds + 3]);
    StoreBe32(out + 12, d);
}

void Decipher(const uint32_t* s, UINT rounds, const unsigned char* in, unsigned char* out) {
    // The last two table words come off first; b and d had nothing added after the last round.
    uint32_t a = LoadBe32(in) - s[2 * rounds + 2], b = LoadBe32(in + 4), c = LoadBe32(in + 8) - s[2 * rounds + 3],
             d = LoadBe32(in + 12);
    for (UINT i = rounds; i >= 1; --i) {
        // Undo the rotation of the four words, then the round.
        const uint32_t oldA = d, oldB = a, oldC = b, oldD = c;
        const uint32_t t = Quadratic(oldB), u = Quadratic(oldD);
        a = Rotr32(oldA - s[2 * i], u) ^ t;
        c = Rotr32(oldC - s[2 * i + 1], t) ^ u;
        b = oldB;
        d = oldD;
    }
    StoreBe32(out, a);
    StoreBe32(out + 4, b - s[0]);
    StoreBe32(out + 8, c);
    StoreBe32(out + 12, d - s[1]);
}

}  // namespace

// Twenty rounds take 2 * 20 + 4 = 44 words: two before the rounds, forty in them and two after.
// The initialisers build on one another, so the class must declare m_nRounds, m_nTableSize and
// m_pTable in that order.
TCipherRc6::TCipherRc6(const void* key, int length, int rounds)
    : m_nRounds(pavlet::crypto::CheckedRcRounds(rounds)),
      m_nTableSize(2 * m_nRounds + 4),
      m_pTable(new uint32_t[m_nTableSize]) {
    Rc5ExpandKey(key, length, m_pTable, m_nTableSize);
}

TCipherRc6::~TCipherRc6() {
    SecureWipe(m_pTable, m_nTableSize * sizeof(uint32_t));
    delete[] m_pTable;
}

void TCipherRc6::EncryptBlock(const unsigned char* in, unsigned char* out) {
    Encipher(m_pTable, m_nRounds, in, out);
}

void TCipherRc6::DecryptBlock(const unsigned char* in, unsigned char* out) {
    Decipher(m_pTable, m_nRounds, in, out);
}

int TCipherRc6::EncryptBuffer(void* input, int length, void* output) {
    return EcbEncryptBuffer(input, length, output, 16, true,
                            [this](const unsigned char* in, unsigned char* out, UINT n) {
                                for (UINT i = 0; i < n; ++i) Encipher(m_pTable, m_nRounds, in + 16 * i, out + 16 * i);
                                return true;
                            });
}

int TCipherRc6::DecryptBuffer(const void* input, int length, void* output) {
    return EcbDecryptBuffer(input, length, output, 16, [this](const unsigned char* in, unsigned char* out, UINT n) {
        for (UINT i = 0; i < n; ++i) Decipher(m_pTable, m_nRounds, in + 16 * i, out + 16 * i);
        return true;
    });
}
