/*
 * Enciphers 8-byte blocks with RC5 as two big-endian 32-bit words, although the key bytes load
 * little-endian. The constructor expands the key into a table that the other methods only read,
 * until the destructor wipes it. Single blocks go straight to Encipher or Decipher; buffers go
 * through the ECB helpers, which call back with runs of blocks.
 */
#include "crypto/bytes.h"
#include "crypto/ecb_buffer.h"
#include "crypto/rc5_key.h"
#include "crypto/secure.h"
#include "pavlet/crypto/cipher.h"

using namespace pavlet::crypto;

namespace {

void Encipher(const uint32_t* s, UINT rounds, const unsigned char* in, unsigned char* out) {
    uint32_t a = LoadBe32(in) + s[0];
    uint32_t b = LoadBe32(in + 4) + s[1];
    for (UINT i = 1; i <= rounds; ++i) {
        // The second line mixes in the a just computed, so the two cannot change places.
        a = Rotl32(a ^ b, b) + s[2 * i];
        b = Rotl32(b ^ a, a) + s[2 * i + 1];
    }
    StoreBe32(out, a);
    StoreBe32(out + 4, b);
}

void Decipher(const uint32_t* s, UINT rounds, const unsigned char* in, unsigned char* out) {
    uint32_t a = LoadBe32(in);
    uint32_t b = LoadBe32(in + 4);
    for (UINT i = rounds; i >= 1; --i) {
        // b was changed last, with the new a, so it is undone first.
        b = Rotr32(b - s[2 * i + 1], a) ^ a;
        a = Rotr32(a - s[2 * i], b) ^ b;
    }
    StoreBe32(out, a - s[0]);
    StoreBe32(out + 4, b - s[1]);
}

}  // namespace

// Twelve rounds take 2 * 12 + 2 = 26 words: two added before the first round and two for each
// round.
TCipherRc5::TCipherRc5(const void* key, int length, int rounds)
    : m_nRounds(pavlet::crypto::CheckedRcRounds(rounds)),
      m_nTableSize(2 * m_nRounds + 2),
      m_pTable(new uint32_t[m_nTableSize]) {
    Rc5ExpandKey(key, length, m_pTable, m_nTableSize);
}

TCipherRc5::~TCipherRc5() {
    SecureWipe(m_pTable, m_nTableSize * sizeof(uint32_t));
    delete[] m_pTable;
}

void TCipherRc5::EncryptBlock(const unsigned char* in, unsigned char* out) {
    Encipher(m_pTable, m_nRounds, in, out);
}

void TCipherRc5::DecryptBlock(const unsigned char* in, unsigned char* out) {
    Decipher(m_pTable, m_nRounds, in, out);
}

int TCipherRc5::EncryptBuffer(void* input, int length, void* output) {
    return EcbEncryptBuffer(input, length, output, 8, true,
                            [this](const unsigned char* in, unsigned char* out, UINT n) {
                                // n counts blocks, not bytes, and each block is enciphered
                                // independently of the others.
                                for (UINT i = 0; i < n; ++i) Encipher(m_pTable, m_nRounds, in + 8 * i, out + 8 * i);
                                return true;
                            });
}

int TCipherRc5::DecryptBuffer(const void* input, int length, void* output) {
    return EcbDecryptBuffer(input, length, output, 8, [this](const unsigned char* in, unsigned char* out, UINT n) {
        for (UINT i = 0; i < n; ++i) Decipher(m_pTable, m_nRounds, in + 8 * i, out + 8 * i);
        return true;
    });
}
