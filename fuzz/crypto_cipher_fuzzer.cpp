// Feeds hostile ciphertext to every cipher's DecryptBuffer and hostile hex text to the hex deciphering functions.
// The first byte picks the algorithm id, the second the key's length; the key follows, the rest is the input.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crypto_fuzz_support.h"
#include "pavlet/crypto/cipher_hex.h"
#include "pavlet/crypto/cipher_render.h"

using pavlet::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pavlet::fuzz::NoMessages sink;
    if (size < 2) return 0;
    const UINT id = data[0] % 11;
    const size_t keyLength = data[1] % 40 < size - 2 ? data[1] % 40 : size - 2;
    const std::string key(reinterpret_cast<const char*>(data + 2), keyLength);
    const uint8_t* input = data + 2 + keyLength;
    const size_t length = size - 2 - keyLength;

    TCipherRender render;
    render.SetAlgorithm(id);
    render.SetKey(key.data(), static_cast<int>(key.size()));
    // The output may be the exact size of the input: a result is never more than the bytes deciphered.
    std::vector<uint8_t> copy(input, input + length), output(length);
    const int plain = render.DecryptBuffer(copy.data(), static_cast<int>(length), output.data());
    Require(plain <= static_cast<int>(length));
    Require(copy == std::vector<uint8_t>(input, input + length));

    const std::string text(reinterpret_cast<const char*>(input), length);
    const std::string keyText = key.c_str();
    char out[64];
    const int fromBlowfish = BlowfishDecryptHexWithKey(text.c_str(), out, sizeof(out), keyText.c_str());
    Require(std::strlen(out) < sizeof(out) && (fromBlowfish || out[0] == '\0'));
    const int fromDes = DesDecryptHexWithKey(text.c_str(), out, sizeof(out), keyText.c_str(), data[1] % 5);
    Require(std::strlen(out) < sizeof(out) && (fromDes || out[0] == '\0'));
    return 0;
}
