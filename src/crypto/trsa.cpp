// Signatures: the hex text of a digest (or of the data), enciphered in the buffer format, and checked again.

#include "pavlet/crypto/trsa.h"

#include <cstring>
#include <vector>

#include "crypto/hex.h"
#include "crypto/rsa_block.h"
#include "crypto/secure.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/foundation/diagnostics.h"

using namespace pavlet::crypto;

namespace {

// The text that a signature enciphers, wiped when it goes.
class SignedText {
public:
    // Empty and not Valid() for a hash id that selects no digest.
    SignedText(const void* data, int length, int hashId, int hexFlag);
    ~SignedText() { SecureWipe(m_text.data(), m_text.size()); }
    SignedText(const SignedText&) = delete;
    SignedText& operator=(const SignedText&) = delete;

    // Tells an empty text from a refused one: hash id -1 with no data is valid with size 0.
    bool Valid() const { return m_bValid; }
    const unsigned char* data() const { return m_text.data(); }
    UINT size() const { return static_cast<UINT>(m_text.size()); }

private:
    bool m_bValid = false;
    std::vector<unsigned char> m_text;
};

// Hash id -1 takes the data itself, as hex if hexFlag is set; another id takes the digest, which
// is hex whatever hexFlag says. Null data or a length of zero or less counts as empty.
SignedText::SignedText(const void* data, int length, int hashId, int hexFlag) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const UINT size = bytes && length > 0 ? static_cast<UINT>(length) : 0;
    if (hashId == -1) {
        m_bValid = true;
        if (hexFlag && size) {
            // The encoder gets one byte beyond the digits, which pop_back drops again: 3 data
            // bytes make 7 bytes here and leave 6.
            m_text.resize(2 * size + 1);
            HexEncodeUpper(bytes, size, reinterpret_cast<char*>(m_text.data()));
            m_text.pop_back();
        } else {
            m_text.assign(bytes, bytes + size);
        }
        return;
    }
    THashRender hashRender;
    if (hashId < 0 || !hashRender.SetHashType(static_cast<UINT>(hashId)) || hashRender.DigestSize() == 0) return;
    unsigned char digest[256];
    char acHashData[513];
    // The largest digest that passes is 255 bytes (2 * 255 + 1 = 511); 256 would give 513 and
    // fail. The same bound keeps Final within digest[256].
    if (!PAV_VERIFY(hashRender.DigestSize() * 2 + 1 < sizeof(acHashData),
                    "HashRender.DigestSize()*2+1<sizeof(acHashData)")) {
        return;
    }
    hashRender.Update(bytes, size);
    hashRender.Final(digest);
    HexEncodeUpper(digest, hashRender.DigestSize(), acHashData);
    m_text.assign(acHashData, acHashData + 2 * hashRender.DigestSize());
    SecureWipe(digest, sizeof(digest));
    SecureWipe(acHashData, sizeof(acHashData));
    // Set last, so each early return above leaves the text empty and not Valid().
    m_bValid = true;
}

// Rounds the text up to whole blocks of k bytes and adds 4. With k = 128, 64 hex digits need 128 +
// 4 = 132 bytes, and 129 bytes need 260. k divides, so it must not be zero; Sign and Check ask
// op.Sound() before they come here.
UINT EncipheredSize(UINT plain, UINT k) {
    return (plain + k - 1) / k * k + 4;
}

// Returns the number of bytes written to signature, or 0 on failure. signatureLength is the room
// in the buffer, which must hold the full EncipheredSize even if fewer bytes were to come out.
int Sign(const void* data, int length, void* signature, int signatureLength, const RsaOperation& op, int hashId,
         int hexFlag) {
    const SignedText text(data, length, hashId, hexFlag);
    if (!text.Valid() || !signature || signatureLength <= 0 || !op.Sound()) return 0;
    const UINT needed = EncipheredSize(text.size(), op.BlockBytes());
    if (static_cast<UINT>(signatureLength) < needed) return 0;
    // Enciphered in a copy, so that a failure leaves the caller's buffer as it was.
    std::vector<unsigned char> work(needed);
    std::memcpy(work.data(), text.data(), text.size());
    const int result = RsaEncryptWith(work.data(), static_cast<int>(text.size()), op);
    if (result > 0) std::memcpy(signature, work.data(), static_cast<size_t>(result));
    SecureWipe(work.data(), work.size());
    return result > 0 ? result : 0;
}

// Builds the text anew from the data, deciphers the signature and compares the two, so hashId and
// hexFlag must be those used for signing. Returns 1 on a match and 0 for a mismatch or a failure
// alike.
int Check(const void* data, int length, const void* signature, int signatureLength, const RsaOperation& op, int hashId,
          int hexFlag) {
    const SignedText text(data, length, hashId, hexFlag);
    if (!text.Valid() || !signature || signatureLength <= 0 || !op.Sound()) return 0;
    const UINT size = static_cast<UINT>(signatureLength);
    // Deciphering happens in place, so it gets a copy and the caller's signature stays as it was.
    // The size formula only adds room: with k = 128, a 132-byte signature gets 260 bytes.
    std::vector<unsigned char> work(EncipheredSize(size, op.BlockBytes()));
    std::memcpy(work.data(), signature, size);
    const int plain = RsaDecryptWith(work.data(), signatureLength, op);
    // The sign is tested before the cast, which would turn a negative result into a huge length.
    // Equal lengths are required before the bytes are compared.
    const bool same = plain >= 0 && static_cast<UINT>(plain) == text.size() &&
                      ConstantTimeEqual(work.data(), text.data(), text.size());
    SecureWipe(work.data(), work.size());
    return same ? 1 : 0;
}

}  // namespace

// The key is tested before RsaOperation is built, because building it dereferences the pointer.
// The other three entry points do the same.
int RsaPrivateSignDigest(const void* data, int length, void* signature, int signatureLength,
                         const R_RSA_PRIVATE_KEY* key, int hashId, int hexFlag) {
    if (!PAV_VERIFY(key != nullptr, "pPriKey!=NULL")) return 0;
    const RsaOperation op(*key);
    return Sign(data, length, signature, signatureLength, op, hashId, hexFlag);
}

int RsaPublicSignDigest(const void* data, int length, void* signature, int signatureLength, const R_RSA_PUBLIC_KEY* key,
                        int hashId, int hexFlag) {
    if (!PAV_VERIFY(key != nullptr, "pPubKey!=NULL")) return 0;
    const RsaOperation op(*key);
    return Sign(data, length, signature, signatureLength, op, hashId, hexFlag);
}

// Checks what RsaPrivateSignDigest made, with the public half of the same key pair;
// RsaPrivateCheckDigest does so for RsaPublicSignDigest.
int RsaPublicCheckDigest(const void* data, int length, const void* signature, int signatureLength,
                         const R_RSA_PUBLIC_KEY* key, int hashId, int hexFlag) {
    if (!PAV_VERIFY(key != nullptr, "pPubKey!=NULL")) return 0;
    const RsaOperation op(*key);
    return Check(data, length, signature, signatureLength, op, hashId, hexFlag);
}

int RsaPrivateCheckDigest(const void* data, int length, const void* signature, int signatureLength,
                          const R_RSA_PRIVATE_KEY* key, int hashId, int hexFlag) {
    if (!PAV_VERIFY(key != nullptr, "pPriKey!=NULL")) return 0;
    const RsaOperation op(*key);
    return Check(data, length, signature, signatureLength, op, hashId, hexFlag);
}
