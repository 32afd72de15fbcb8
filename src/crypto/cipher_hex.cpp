#include "pavlet/crypto/cipher_hex.h"

#include <cstring>
#include <vector>

#include "crypto/hex.h"
#include "crypto/secure.h"
#include "pavlet/foundation/text_convert.h"

using namespace pavlet::crypto;

namespace {

// The texts are at most what the caller's output can hold, so scratch copies stay small; the stack serves the
// common sizes and the heap the rest.
class Scratch {
public:
    explicit Scratch(size_t size) : m_heap(size > sizeof(m_stack) ? size : 0) {
        m_data = m_heap.empty() ? m_stack : m_heap.data();
        std::memset(m_data, 0, size);
        m_size = size;
    }
    ~Scratch() { SecureWipe(m_data, m_size); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    unsigned char* data() { return m_data; }

private:
    unsigned char m_stack[512];
    std::vector<unsigned char> m_heap;
    unsigned char* m_data;
    size_t m_size;
};

int Fail(char* out, int outSize) {
    if (out && outSize >= 1) out[0] = '\0';
    return 0;
}

template <class Encipher>
int EncryptHex(const char* text, char* out, int outSize, size_t blockSize, Encipher encipher) {
    if (!text || !out) return Fail(out, outSize);
    const size_t length = std::strlen(text);
    const size_t padded = (length / blockSize + 1) * blockSize;
    if (outSize < 0 || static_cast<size_t>(outSize) < 2 * padded + 1) return Fail(out, outSize);
    Scratch scratch(padded);
    std::memcpy(scratch.data(), text, length);
    if (!encipher(scratch.data(), static_cast<UINT>(padded))) return Fail(out, outSize);
    HexEncodeUpper(scratch.data(), padded, out);
    return 1;
}

template <class Decipher>
int DecryptHex(const char* hex, char* out, int outSize, size_t blockSize, Decipher decipher) {
    if (!hex) return Fail(out, outSize);
    const size_t digits = std::strlen(hex);
    if (digits % (2 * blockSize)) return Fail(out, outSize);
    const size_t bytes = digits / 2;
    Scratch scratch(bytes + 1);
    // The scratch has a byte to spare, as the reader asks.
    HexToBytes(hex, scratch.data(), static_cast<int>(bytes + 1));
    if (!decipher(scratch.data(), static_cast<UINT>(bytes))) return Fail(out, outSize);
    if (outSize < 1 || !out) return 1;
    const size_t length = strnlen(reinterpret_cast<const char*>(scratch.data()), bytes);
    if (length >= static_cast<size_t>(outSize)) return Fail(out, outSize);
    std::memcpy(out, scratch.data(), length);
    out[length] = '\0';
    return 1;
}

}  // namespace

int BlowfishEncryptHex(const char* text, char* out, int outSize, const TBlowfish& cipher) {
    return EncryptHex(text, out, outSize, 8, [&](unsigned char* b, UINT n) { return cipher.Encrypt(b, n); });
}

int BlowfishDecryptHex(const char* hex, char* out, int outSize, const TBlowfish& cipher) {
    return DecryptHex(hex, out, outSize, 8, [&](unsigned char* b, UINT n) { return cipher.Decrypt(b, n); });
}

int BlowfishEncryptHexWithKey(const char* text, char* out, int outSize, const char* key) {
    const TBlowfish cipher(key, key ? static_cast<int>(std::strlen(key)) : 0);
    return BlowfishEncryptHex(text, out, outSize, cipher);
}

int BlowfishDecryptHexWithKey(const char* hex, char* out, int outSize, const char* key) {
    const TBlowfish cipher(key, key ? static_cast<int>(std::strlen(key)) : 0);
    return BlowfishDecryptHex(hex, out, outSize, cipher);
}

int DesEncryptHex(const char* text, char* out, int outSize, TDes& cipher) {
    return EncryptHex(text, out, outSize, cipher.BlockSize(),
                      [&](unsigned char* b, UINT n) { return cipher.Encrypt(b, n); });
}

int DesDecryptHex(const char* hex, char* out, int outSize, TDes& cipher) {
    return DecryptHex(hex, out, outSize, cipher.BlockSize(),
                      [&](unsigned char* b, UINT n) { return cipher.Decrypt(b, n); });
}

int DesEncryptHexWithKey(const char* text, char* out, int outSize, const char* passPhrase, int mode) {
    TDes cipher(passPhrase, mode);
    return DesEncryptHex(text, out, outSize, cipher);
}

int DesDecryptHexWithKey(const char* hex, char* out, int outSize, const char* passPhrase, int mode) {
    TDes cipher(passPhrase, mode);
    return DesDecryptHex(hex, out, outSize, cipher);
}
