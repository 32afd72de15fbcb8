/*
 * Gives the DES and Blowfish engines the same operations: one block or a whole buffer, in either
 * direction. The engines work in place, so each path first copies the input to the output and then
 * runs the engine there. The buffer functions leave padding, the length trailer and the argument
 * checks to the templates of ecb_buffer.h and supply just the lambda that handles a run of whole
 * blocks.
 */
#include <cstring>

#include "crypto/ecb_buffer.h"
#include "pavlet/crypto/cipher.h"

using namespace pavlet::crypto;

TCipherDes::TCipherDes(int mode, const void* key, int length) : m_des(key, length, mode) {}

TCipherDes::~TCipherDes() = default;

void TCipherDes::EncryptBlock(const unsigned char* in, unsigned char* out) {
    // memmove, unlike memcpy, lets in and out overlap or be the same block.
    std::memmove(out, in, static_cast<size_t>(BlockSize()));
    m_des.Encrypt(out, static_cast<UINT>(BlockSize()));
}

void TCipherDes::DecryptBlock(const unsigned char* in, unsigned char* out) {
    std::memmove(out, in, static_cast<size_t>(BlockSize()));
    m_des.Decrypt(out, static_cast<UINT>(BlockSize()));
}

// The input is not const because padding zeros are written behind the data: it needs room up to
// the next block boundary, and the output 4 bytes more. With 8-byte blocks, 10 bytes are padded to
// 16 and the result is 20.
int TCipherDes::EncryptBuffer(void* input, int length, void* output) {
    const auto size = static_cast<UINT>(BlockSize());
    return EcbEncryptBuffer(input, length, output, size, false,
                            [this, size](const unsigned char* in, unsigned char* out, UINT n) {
                                std::memmove(out, in, size * n);
                                return m_des.Encrypt(out, size * n) != 0;
                            });
}

int TCipherDes::DecryptBuffer(const void* input, int length, void* output) {
    const auto size = static_cast<UINT>(BlockSize());
    return EcbDecryptBuffer(input, length, output, size,
                            [this, size](const unsigned char* in, unsigned char* out, UINT n) {
                                std::memmove(out, in, size * n);
                                return m_des.Decrypt(out, size * n) != 0;
                            });
}

TCipherBlowfish::TCipherBlowfish(const void* key, int length) : m_blowfish(key, length) {}

TCipherBlowfish::~TCipherBlowfish() = default;

void TCipherBlowfish::EncryptBlock(const unsigned char* in, unsigned char* out) {
    std::memmove(out, in, 8);
    m_blowfish.Encrypt(out, 8);
}

void TCipherBlowfish::DecryptBlock(const unsigned char* in, unsigned char* out) {
    std::memmove(out, in, 8);
    m_blowfish.Decrypt(out, 8);
}

int TCipherBlowfish::EncryptBuffer(void* input, int length, void* output) {
    return EcbEncryptBuffer(input, length, output, 8, false,
                            [this](const unsigned char* in, unsigned char* out, UINT n) {
                                std::memmove(out, in, 8 * n);
                                return m_blowfish.Encrypt(out, 8 * n) != 0;
                            });
}

// For 20 bytes in, two blocks are decrypted; if the trailer says 10, the result is 10 although 16
// bytes were written to the output.
int TCipherBlowfish::DecryptBuffer(const void* input, int length, void* output) {
    return EcbDecryptBuffer(input, length, output, 8, [this](const unsigned char* in, unsigned char* out, UINT n) {
        std::memmove(out, in, 8 * n);
        return m_blowfish.Decrypt(out, 8 * n) != 0;
    });
}
