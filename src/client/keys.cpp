// The peer's keys: its RSA pair and key file, the server's public key, the fixed keys and the session cipher.

#include <cstring>
#include <string>

#include "client/internals.h"
#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/des.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/platform/file_io.h"

using namespace pavlet::client;
namespace wire = pavlet::wire;

namespace {

constexpr int kRsaBits[5] = {128, 256, 512, 768, 1024};
constexpr BYTE kLargestIndex = 4;
constexpr size_t kKeyFileSize = sizeof(R_RSA_PUBLIC_KEY) + sizeof(R_RSA_PRIVATE_KEY);
constexpr int kSignatureHash = 9;

// A key that the RSA calls can use: a size they support and a modulus that is not zero.
bool IsUsable(const R_RSA_PUBLIC_KEY& key) {
    if (key.bits == 0 || key.bits > 1024 || key.bits % 8 != 0) return false;
    for (unsigned char byte : key.modulus) {
        if (byte) return true;
    }
    return false;
}

}  // namespace

BOOL CVoraPeer::SetRSAOptions(BYTE bitsIdx, BYTE cipherId, BYTE keyLenIdx, BYTE digestOfPlain, BYTE digestOfCipher,
                              BYTE hashId, const char* keyFile) {
    // Only five sizes of each exist.
    if (bitsIdx > kLargestIndex || keyLenIdx > kLargestIndex) return FALSE;
    const TAutoLock guard(&m_lock);
    m_cRsaBitsIdx = bitsIdx;
    m_pClientRsa->SetBits(kRsaBits[bitsIdx]);
    m_cSessionCipher = cipherId;
    m_cSessionKeyLenIdx = keyLenIdx;
    m_cDigestOfPlain = digestOfPlain;
    m_cDigestOfCipher = digestOfCipher;
    m_cHashId = hashId;
    if (keyFile && !LoadClientRsaKey(keyFile)) {
        GenClientRsaKey();
        if (!SaveClientRsaKey(keyFile)) return FALSE;
    }
    // A new algorithm drops the session key's cipher object, so the key is gone with it.
    m_pSessionCipher->SetAlgorithm(cipherId);
    m_cSessionKeyPresent = 0;
    m_pDigest.reset();
    if (digestOfPlain || digestOfCipher) {
        m_pDigest = std::make_unique<THashRender>();
        m_pDigest->SetHashType(hashId);
    }
    return TRUE;
}

void CVoraPeer::SetBlowfishKey(const char* text) {
    if (!PAV_VERIFY(text != nullptr, "lpszKey!=NULL")) return;
    const TAutoLock guard(&m_lock);
    m_pBlowfish->SetKey(text, static_cast<int>(std::strlen(text)));
    m_bBlowfishKey = TRUE;
}

void CVoraPeer::SetDes3Key(const char* passPhrase, LONG mode) {
    const TAutoLock guard(&m_lock);
    m_pDes->SetKey(passPhrase, static_cast<int>(mode));
    m_bDesKey = TRUE;
}

BOOL CVoraPeer::GenClientRsaKey() {
    const TAutoLock guard(&m_lock);
    m_bClientKey = TRUE;
    m_pClientRsa->GenerateKeys(&m_keyClientPublic, &m_keyClientPrivate);
    return TRUE;
}

BOOL CVoraPeer::SetClientRsaKey(const R_RSA_PUBLIC_KEY* publicKey, const R_RSA_PRIVATE_KEY* privateKey) {
    const TAutoLock guard(&m_lock);
    if (publicKey && privateKey) {
        m_keyClientPublic = *publicKey;
        m_keyClientPrivate = *privateKey;
        m_bClientKey = TRUE;
    } else {
        m_keyClientPublic = R_RSA_PUBLIC_KEY{};
        Wipe(&m_keyClientPrivate, sizeof m_keyClientPrivate);
        m_bClientKey = FALSE;
    }
    return TRUE;
}

BOOL CVoraPeer::LoadClientRsaKey(const char* path) {
    if (!PAV_VERIFY(path != nullptr, "lpszRSAKeyFile!=NULL")) return FALSE;
    auto content = pavlet::ReadWholeFile(path);
    if (!content || content->size() != kKeyFileSize) return FALSE;
    R_RSA_PUBLIC_KEY publicKey;
    R_RSA_PRIVATE_KEY privateKey;
    std::memcpy(&publicKey, content->data(), sizeof publicKey);
    std::memcpy(&privateKey, content->data() + sizeof publicKey, sizeof privateKey);
    Wipe(content->data(), content->size());
    const DWORD bits = static_cast<DWORD>(kRsaBits[m_cRsaBitsIdx]);
    const bool accepted = publicKey.bits == bits && privateKey.bits == bits;
    if (accepted) SetClientRsaKey(&publicKey, &privateKey);
    Wipe(&privateKey, sizeof privateKey);
    return accepted;
}

BOOL CVoraPeer::SaveClientRsaKey(const char* path) {
    if (!PAV_VERIFY(path != nullptr, "lpszRSAKeyFile!=NULL")) return FALSE;
    const TAutoLock guard(&m_lock);
    if (!m_bClientKey) return FALSE;
    std::string content(reinterpret_cast<const char*>(&m_keyClientPublic), sizeof m_keyClientPublic);
    content.append(reinterpret_cast<const char*>(&m_keyClientPrivate), sizeof m_keyClientPrivate);
    // The private key: the file is replaced whole, and only its owner may read it.
    const bool written = pavlet::WriteWholeFile(path, content, pavlet::FileAccess::kOwnerOnly);
    Wipe(content.data(), content.size());
    return written;
}

BOOL CVoraPeer::GetClientPublicKey(R_RSA_PUBLIC_KEY* key) {
    const TAutoLock guard(&m_lock);
    if (!m_bClientKey || !key) return FALSE;
    *key = m_keyClientPublic;
    return TRUE;
}

BOOL CVoraPeer::SetServerPublicKey(const R_RSA_PUBLIC_KEY* key) {
    const TAutoLock guard(&m_lock);
    if (!key) {
        m_keyServerPublic = R_RSA_PUBLIC_KEY{};
        m_cServerKeyPresent = 0;
        return TRUE;
    }
    m_keyServerPublic = *key;
    m_cServerKeyPresent = 1;
    m_pServerRsa->SetBits(static_cast<int>(key->bits));
    return IsUsable(*key);
}

tagMD5BIN CVoraPeer::GetServerPublicKeyMD5() {
    const TAutoLock guard(&m_lock);
    tagMD5BIN digest{};
    if (m_cServerKeyPresent) Md5Buffer(&m_keyServerPublic, sizeof m_keyServerPublic, &digest);
    return digest;
}

BOOL CVoraPeer::ExchangePubKey(BYTE* out, USHORT* outLength, BYTE* signature, ULONG* signatureSize) {
    const TAutoLock guard(&m_lock);
    if (outLength) *outLength = 0;
    if (!out || !outLength || !m_bBlowfishKey || !m_bClientKey) return FALSE;
    std::memcpy(out, &m_keyClientPublic, sizeof m_keyClientPublic);
    // The last four bytes travel as they are.
    if (!m_pBlowfish->Encrypt(out, sizeof m_keyClientPublic - 4)) return FALSE;
    if (signature) {
        if (!signatureSize || !m_cServerKeyPresent || !IsUsable(m_keyServerPublic)) return FALSE;
        const int length = RsaPublicSignDigest(&m_keyClientPublic, sizeof m_keyClientPublic, signature,
                                               static_cast<int>(*signatureSize), &m_keyServerPublic, kSignatureHash, 0);
        if (length <= 0) return FALSE;
        *signatureSize = static_cast<ULONG>(length);
    }
    *outLength = sizeof m_keyClientPublic;
    return TRUE;
}

BOOL CVoraPeer::ExchangeSessionKey(BYTE* blob, USHORT length) {
    const TAutoLock guard(&m_lock);
    if (!blob) {
        Wipe(m_abSessionKey, sizeof m_abSessionKey);
        m_cSessionKeyPresent = 0;
        m_pSessionCipher->SetAlgorithm(m_cSessionCipher);
        return TRUE;
    }
    const long plain = RSADecryptClient(blob, length);
    if (plain < 1 || plain > 255) return FALSE;
    if (!m_pSessionCipher->SetKey(blob, static_cast<int>(plain))) return FALSE;
    Wipe(m_abSessionKey, sizeof m_abSessionKey);
    std::memcpy(m_abSessionKey, blob, static_cast<size_t>(plain));
    m_cSessionKeyPresent = 1;
    return TRUE;
}

long CVoraPeer::RSAEncrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    if (!m_cServerKeyPresent || !IsUsable(m_keyServerPublic)) return -1;
    return RsaPublicEncrypt(buffer, static_cast<int>(length), &m_keyServerPublic);
}

long CVoraPeer::RSAEncryptClient(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    return m_bClientKey ? RsaPublicEncrypt(buffer, static_cast<int>(length), &m_keyClientPublic) : -1;
}

long CVoraPeer::RSADecryptClient(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    return m_bClientKey ? RsaPrivateDecrypt(buffer, static_cast<int>(length), &m_keyClientPrivate) : -1;
}

// A negative length is refused like a missing key, before it can turn into an unsigned one of four billion bytes.
int CVoraPeer::BlowfishEncrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    return m_bBlowfishKey && length >= 0 ? m_pBlowfish->Encrypt(buffer, static_cast<UINT>(length)) : 0;
}

int CVoraPeer::BlowfishDecrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    return m_bBlowfishKey && length >= 0 ? m_pBlowfish->Decrypt(buffer, static_cast<UINT>(length)) : 0;
}

int CVoraPeer::Des3Encrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    return m_bDesKey && length >= 0 ? m_pDes->Encrypt(buffer, static_cast<UINT>(length)) : 0;
}

int CVoraPeer::Des3Decrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    return m_bDesKey && length >= 0 ? m_pDes->Decrypt(buffer, static_cast<UINT>(length)) : 0;
}

long CVoraPeer::SessionEncrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    if (!m_cSessionKeyPresent || length < 0) return -1;
    return wire::SessionEncrypt(*m_pSessionCipher, m_pDigest.get(), {m_cDigestOfPlain != 0, m_cDigestOfCipher != 0},
                                buffer, static_cast<DWORD>(length), wire::kMaxBody);
}

long CVoraPeer::SessionDecrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    if (!m_cSessionKeyPresent || length < 0) return -1;
    return wire::SessionDecrypt(*m_pSessionCipher, m_pDigest.get(), {m_cDigestOfPlain != 0, m_cDigestOfCipher != 0},
                                buffer, static_cast<DWORD>(length));
}
