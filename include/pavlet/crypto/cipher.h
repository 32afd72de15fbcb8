#pragma once

// Block ciphers behind one interface, and their common buffer format (electronic code book):
//
//     EncryptBuffer(input, n, output): the whole blocks, then the last partial block zero-filled in the input itself
//     (the input needs room up to the next whole block), each enciphered on its own into the output at the same
//     offset; then n as 4 bytes little-endian. The result is the rounded-up length plus 4. Input and output may be
//     the same buffer. An empty input gives the 4-byte trailer alone for RC2, RC5, RC6 and IDEA, and nothing (0) for
//     the DES family and Blowfish.
//     DecryptBuffer(input, n, output): the trailer L, read as a signed number, is the result. 0 for an empty input,
//     -1 for 1-3 bytes or when L exceeds the bytes of the whole blocks, L itself when negative; only in the other
//     cases are the whole blocks before the trailer deciphered into the output.
//
// Several classes read their block words in another byte order than the published algorithm: RC5 and RC6 big-endian,
// IDEA little-endian (and Blowfish, see TBlowfish). Both ends of the protocol rely on these orders.
// An object serves one thread at a time.

#include <cstdint>

#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/des.h"
#include "pavlet/crypto/security_object.h"

class PAVLET_API TCipher : public TSecurityObject {
public:
    // One block of BlockSize() bytes from `in` to `out`.
    virtual void EncryptBlock(const unsigned char* in, unsigned char* out) = 0;
    virtual void DecryptBlock(const unsigned char* in, unsigned char* out) = 0;
    virtual int BlockSize() const = 0;
};

// RC2 with the given effective key bits (the selector uses 1024); at most 128 key bytes count, and an empty key
// stands for one zero byte.
class PAVLET_API TCipherRc2 : public TCipher {
public:
    TCipherRc2(const void* key, int length, int effectiveBits);
    ~TCipherRc2() override;
    void EncryptBlock(const unsigned char* in, unsigned char* out) override;
    void DecryptBlock(const unsigned char* in, unsigned char* out) override;
    int BlockSize() const override { return 8; }
    int EncryptBuffer(void* input, int length, void* output);
    int DecryptBuffer(const void* input, int length, void* output);

private:
    uint16_t m_aKey[64];
};

// The most rounds that RC5 and RC6 take, as the published algorithms allow.
inline constexpr int kMaxRcRounds = 255;

// RC5 with 32-bit words, its block words read big-endian. A count of rounds outside 0 to kMaxRcRounds is refused
// with std::invalid_argument.
class PAVLET_API TCipherRc5 : public TCipher {
public:
    TCipherRc5(const void* key, int length, int rounds);
    ~TCipherRc5() override;
    void EncryptBlock(const unsigned char* in, unsigned char* out) override;
    void DecryptBlock(const unsigned char* in, unsigned char* out) override;
    int BlockSize() const override { return 8; }
    int EncryptBuffer(void* input, int length, void* output);
    int DecryptBuffer(const void* input, int length, void* output);

private:
    UINT m_nRounds;
    UINT m_nTableSize;  // 2 * rounds + 2
    uint32_t* m_pTable;
};

// RC6 with 32-bit words, its block words read big-endian. Rounds as for TCipherRc5.
class PAVLET_API TCipherRc6 : public TCipher {
public:
    TCipherRc6(const void* key, int length, int rounds);
    ~TCipherRc6() override;
    void EncryptBlock(const unsigned char* in, unsigned char* out) override;
    void DecryptBlock(const unsigned char* in, unsigned char* out) override;
    int BlockSize() const override { return 16; }
    int EncryptBuffer(void* input, int length, void* output);
    int DecryptBuffer(const void* input, int length, void* output);

private:
    UINT m_nRounds;
    UINT m_nTableSize;  // 2 * rounds + 4
    uint32_t* m_pTable;
};

// IDEA with a 16-byte key (a shorter key is filled up with zeros), its block words read little-endian. Each buffer
// call builds the subkeys of its direction first.
class PAVLET_API TCipherIdea : public TCipher {
public:
    TCipherIdea(const void* key, int length);
    ~TCipherIdea() override;
    // The selector's buffer calls run the cipher; these two leave `out` as it is.
    void EncryptBlock(const unsigned char* in, unsigned char* out) override;
    void DecryptBlock(const unsigned char* in, unsigned char* out) override;
    int BlockSize() const override { return 8; }
    int EncryptBuffer(void* input, int length, void* output);
    int DecryptBuffer(const void* input, int length, void* output);

private:
    uint32_t m_aSubkeys[52];
    unsigned char m_abKey[16];
};

// A TDes in the given mode, its pass phrase the key bytes up to the first zero.
class PAVLET_API TCipherDes : public TCipher {
public:
    TCipherDes(int mode, const void* key, int length);
    ~TCipherDes() override;
    void EncryptBlock(const unsigned char* in, unsigned char* out) override;
    void DecryptBlock(const unsigned char* in, unsigned char* out) override;
    int BlockSize() const override { return m_des.BlockSize(); }
    int EncryptBuffer(void* input, int length, void* output);
    int DecryptBuffer(const void* input, int length, void* output);

private:
    TDes m_des;
};

class PAVLET_API TCipherBlowfish : public TCipher {
public:
    TCipherBlowfish(const void* key, int length);
    ~TCipherBlowfish() override;
    void EncryptBlock(const unsigned char* in, unsigned char* out) override;
    void DecryptBlock(const unsigned char* in, unsigned char* out) override;
    int BlockSize() const override { return 8; }
    int EncryptBuffer(void* input, int length, void* output);
    int DecryptBuffer(const void* input, int length, void* output);

private:
    TBlowfish m_blowfish;
};
