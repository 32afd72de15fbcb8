#include "crypto/secure.h"
#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/wire/frames.h"

namespace pavlet::wire {
namespace {

constexpr DWORD kTrailer = 4;

// The block of each algorithm id of the cipher selector; the DES family's depends on its mode.
DWORD BlockOf(UINT algorithm) {
    switch (algorithm) {
        case 3:
            return 16;
        case 5:
            return 24;
        case 6:
            return 16;
        default:
            return 8;
    }
}

DWORD DigestLength(THashRender* digest, SessionDigests digests) {
    if (!digests.ofPlain && !digests.ofCipher) return 0;
    return digest ? digest->DigestSize() : 0;
}

bool Digest(THashRender& digest, const BYTE* data, DWORD length, BYTE* out) {
    return digest.Update(data, length) && digest.Final(out);
}

bool Matches(THashRender& digest, const BYTE* data, DWORD length, DWORD size) {
    BYTE computed[kMaxDigest];
    // In constant time, so that how long a refusal takes tells a peer nothing of how much of a forged digest held.
    return Digest(digest, data, length, computed) && pavlet::crypto::ConstantTimeEqual(computed, data + length, size);
}

}  // namespace

long SessionEncrypt(TCipherRender& cipher, THashRender* digest, SessionDigests digests, BYTE* body, DWORD length,
                    DWORD room) {
    const DWORD size = DigestLength(digest, digests);
    if ((digests.ofPlain || digests.ofCipher) && (size < 1 || size > kMaxDigest)) return -1;
    const DWORD block = BlockOf(cipher.GetAlgorithm());
    const DWORD plain = length + (digests.ofPlain ? size : 0);
    // Digests, padding and trailer must all fit before the cipher writes any of them.
    const DWORD total = (plain + block - 1) / block * block + kTrailer + (digests.ofCipher ? size : 0);
    if (total > room || total > kMaxBody) return -1;
    if (digests.ofPlain && !Digest(*digest, body, length, body + length)) return -1;
    const int enciphered = cipher.EncryptBuffer(body, static_cast<int>(plain), body);
    if (enciphered <= 0 || static_cast<DWORD>(enciphered) + (digests.ofCipher ? size : 0) > total) return -1;
    DWORD result = static_cast<DWORD>(enciphered);
    if (digests.ofCipher) {
        if (!Digest(*digest, body, result, body + result)) return -1;
        result += size;
    }
    return static_cast<long>(result);
}

long SessionDecrypt(TCipherRender& cipher, THashRender* digest, SessionDigests digests, BYTE* body, DWORD length) {
    const DWORD size = DigestLength(digest, digests);
    if ((digests.ofPlain || digests.ofCipher) && (size < 1 || size > kMaxDigest)) return -1;
    if (digests.ofCipher) {
        if (length < size || !Matches(*digest, body, length - size, size)) return -1;
        length -= size;
    }
    if (length < kTrailer) return -1;
    const int plain = cipher.DecryptBuffer(body, static_cast<int>(length), body);
    // The trailer may claim more than the blocks hold; those bytes were never deciphered.
    if (plain < 0 || static_cast<DWORD>(plain) > length - kTrailer) return -1;
    DWORD result = static_cast<DWORD>(plain);
    if (digests.ofPlain) {
        if (result < size || !Matches(*digest, body, result - size, size)) return -1;
        result -= size;
    }
    return static_cast<long>(result);
}

}  // namespace pavlet::wire
