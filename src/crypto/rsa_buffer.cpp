/*
 * Enciphers and deciphers whole buffers in place, block by block, with a prepared RsaOperation.
 * The enciphered form is a run of k-byte blocks followed by the plain length as four little-endian
 * bytes. The four key functions differ only in the record they load, since either key can work in
 * either direction. Results are built in scratch memory and copied back at the end, so a failure
 * leaves the caller's buffer as it was.
 */
#include "pavlet/crypto/trsa.h"

#include <cstring>
#include <vector>

#include "crypto/bytes.h"
#include "crypto/rsa_block.h"
#include "crypto/secure.h"
#include "pavlet/platform/random.h"

namespace pavlet::crypto {

namespace {

// Heap scratch that is wiped before it goes.
class WipedBuffer {
public:
    explicit WipedBuffer(size_t size) : m_bytes(size) {}
    ~WipedBuffer() { SecureWipe(m_bytes.data(), m_bytes.size()); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    unsigned char* data() { return m_bytes.data(); }

private:
    std::vector<unsigned char> m_bytes;
};

// The last block's tail: random bytes, or zeros when the random ones would lift the block above the modulus (the
// zeros keep it as low as the data allows).
bool FillTail(const RsaOperation& op, unsigned char* block, UINT used) {
    const UINT k = op.BlockBytes();
    if (!SecureRandom(block + used, k - used)) return false;
    // Zeros may still not bring the block below the modulus; Apply then refuses it and the whole
    // call returns -1.
    if (!op.Below(block)) std::memset(block + used, 0, k - used);
    return true;
}

// The buffer must have room for the result, which is longer than the input: with k = 64, 100 bytes
// become 128 + 4 = 132. An empty input yields just the four length bytes.
int Encrypt(void* buffer, int length, const RsaOperation& op) {
    if (!op.Sound() || !buffer || length < 0) return -1;
    const UINT k = op.BlockBytes(), plain = static_cast<UINT>(length);
    const UINT padded = (plain + k - 1) / k * k;
    WipedBuffer in(padded + 4), out(padded + 4);
    std::memcpy(in.data(), buffer, plain);
    // In that example the last block starts at 64 and holds 36 data bytes, leaving 28 to fill.
    if (padded > plain && !FillTail(op, in.data() + padded - k, plain - (padded - k))) return -1;
    for (UINT offset = 0; offset < padded; offset += k) {
        if (!op.Apply(in.data() + offset, out.data() + offset)) return -1;
    }
    StoreLe32(out.data() + padded, plain);
    std::memcpy(buffer, out.data(), padded + 4);
    return static_cast<int>(padded + 4);
}

int Decrypt(void* buffer, int length, const RsaOperation& op) {
    if (!op.Sound() || !buffer || length < 4) return -1;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const UINT k = op.BlockBytes();
    const UINT plain = LoadLe32(bytes + length - 4);
    const UINT whole = static_cast<UINT>(length - 4) / k * k;
    // The stored length comes from the input, so it is checked against the deciphered bytes before
    // it sizes the copy.
    if (plain > whole) return -1;
    WipedBuffer out(whole);
    for (UINT offset = 0; offset < whole; offset += k) {
        if (!op.Apply(bytes + offset, out.data() + offset)) return -1;
    }
    if (plain) std::memcpy(bytes, out.data(), plain);
    return static_cast<int>(plain);
}

}  // namespace

int RsaEncryptWith(void* buffer, int length, const RsaOperation& op) {
    return Encrypt(buffer, length, op);
}
int RsaDecryptWith(void* buffer, int length, const RsaOperation& op) {
    return Decrypt(buffer, length, op);
}

}  // namespace pavlet::crypto

using namespace pavlet::crypto;

int RsaPublicEncrypt(void* buffer, int length, const R_RSA_PUBLIC_KEY* key) {
    if (!key) return -1;
    const RsaOperation op(*key);
    return Encrypt(buffer, length, op);
}

int RsaPrivateEncrypt(void* buffer, int length, const R_RSA_PRIVATE_KEY* key) {
    if (!key) return -1;
    const RsaOperation op(*key);
    return Encrypt(buffer, length, op);
}

int RsaPrivateDecrypt(void* buffer, int length, const R_RSA_PRIVATE_KEY* key) {
    if (!key) return -1;
    const RsaOperation op(*key);
    return Decrypt(buffer, length, op);
}

int RsaPublicDecrypt(void* buffer, int length, const R_RSA_PUBLIC_KEY* key) {
    if (!key) return -1;
    const RsaOperation op(*key);
    return Decrypt(buffer, length, op);
}
