// Feeds a hostile key file (public record, then private record) and a hostile buffer to the RSA buffer and check
// functions. The input's first 968 bytes are the key file, zero-filled when shorter; the rest is the buffer.

#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto_fuzz_support.h"
#include "pavlet/crypto/trsa.h"

using pavlet::fuzz::Require;

namespace {

struct KeyFile {
    R_RSA_PUBLIC_KEY publicKey;
    R_RSA_PRIVATE_KEY privateKey;
};

template <class Key, class Decrypt>
void Decipher(const std::vector<uint8_t>& buffer, const Key& key, Decrypt decrypt) {
    std::vector<uint8_t> work = buffer;
    const int plain = decrypt(work.data(), static_cast<int>(work.size()), &key);
    Require(plain == -1 || (plain >= 0 && plain + 4 <= static_cast<int>(work.size())));
    if (plain < 0) Require(work == buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pavlet::fuzz::NoMessages sink;
    KeyFile keys;
    std::memset(&keys, 0, sizeof(keys));
    const size_t keyBytes = size < sizeof(keys) ? size : sizeof(keys);
    std::memcpy(&keys, data, keyBytes);
    // Huge exponents and tiny blocks under a large modulus only cost time, with the same code paths: the public
    // exponents keep their last four bytes and the buffer at most eight blocks, so that the runs stay quick.
    std::memset(keys.publicKey.exponent, 0, sizeof(keys.publicKey.exponent) - 4);
    std::memset(keys.privateKey.publicExponent, 0, sizeof(keys.privateKey.publicExponent) - 4);
    const size_t block = keys.publicKey.bits >= 1 && keys.publicKey.bits <= 1024 ? (keys.publicKey.bits + 7) / 8 : 128;
    const size_t rest = size - keyBytes < 8 * block + 4 ? size - keyBytes : 8 * block + 4;
    const std::vector<uint8_t> buffer(data + keyBytes, data + keyBytes + rest);

    Decipher(buffer, keys.privateKey, RsaPrivateDecrypt);
    Decipher(buffer, keys.publicKey, RsaPublicDecrypt);

    const int length = static_cast<int>(buffer.size());
    const int hash = buffer.empty() ? 9 : static_cast<int>(buffer[0] % 12) - 1;
    Require(RsaPublicCheckDigest("data", 4, buffer.data(), length, &keys.publicKey, hash, 1) <= 1);
    Require(RsaPrivateCheckDigest("data", 4, buffer.data(), length, &keys.privateKey, hash, 0) <= 1);

    // Enciphering with a hostile key: a sound result has the promised length.
    std::vector<uint8_t> work(buffer);
    work.resize(2 * buffer.size() + 260);
    const int sealed = RsaPublicEncrypt(work.data(), length, &keys.publicKey);
    Require(sealed == -1 || sealed >= length + 4);
    return 0;
}
