// The server's RSA key pair and key file, its fixed keys, and the per-connection session keys.

#include <string>

#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/des.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/crypto/md5.h"
#include "pavlet/platform/file_io.h"
#include "pavlet/platform/random.h"
#include "server/internals.h"

using namespace pavlet;

namespace {

constexpr int kRsaBits[5] = {128, 256, 512, 768, 1024};
constexpr DWORD kKeyLengths[5] = {8, 16, 32, 64, 128};
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kKeyFileSize = sizeof(R_RSA_PUBLIC_KEY) + sizeof(R_RSA_PRIVATE_KEY);

// A key the RSA calls can use: a size they support and a modulus that is not zero.
bool IsUsable(const R_RSA_PUBLIC_KEY& key) {
    if (key.bits == 0 || key.bits > 1024 || key.bits % 8 != 0) return false;
    for (unsigned char byte : key.modulus) {
        if (byte) return true;
    }
    return false;
}

// Characters drawn evenly from the 62 of the alphabet: bytes from 248 up are thrown away, so no character is more
// likely than another.
bool RandomKeyText(char* out, DWORD length) {
    DWORD filled = 0;
    while (filled < length) {
        unsigned char bytes[64];
        if (!SecureRandom(bytes, sizeof bytes)) return false;
        for (unsigned char byte : bytes) {
            if (byte < 248 && filled < length) out[filled++] = kAlphabet[byte % 62];
        }
    }
    return true;
}

}  // namespace

ServerKeySlot* CIOCPSvrModel::Slot(DWORD index) {
    return index < m_aKeySlots.size() ? m_aKeySlots[index].get() : nullptr;
}

int CIOCPSvrModel::SetRSAOptions(BYTE bitsIndex, BYTE cipherId, BYTE keyLengthIndex, BYTE digestOfPlain,
                                 BYTE digestOfCipher, BYTE hashId, const char* keyFile) {
    // Only five sizes of each exist.
    if (bitsIndex > 4 || keyLengthIndex > 4) return 0;
    m_cRsaBitsIndex = bitsIndex;
    m_cCipherId = cipherId;
    m_cKeyLengthIndex = keyLengthIndex;
    m_cDigestOfPlain = digestOfPlain;
    m_cDigestOfCipher = digestOfCipher;
    m_cHashId = hashId;
    m_pRsa->SetBits(kRsaBits[bitsIndex]);
    if (LoadServerRsaKey(keyFile)) return 1;
    GenServerRsaKey();
    return SaveServerRsaKey(keyFile);
}

int CIOCPSvrModel::LoadServerRsaKey(const char* path) {
    if (!PAV_VERIFY(path != nullptr, "lpszFileName!=NULL")) return 0;
    const auto content = ReadWholeFile(path);
    if (!content || content->size() != kKeyFileSize) return 0;
    R_RSA_PUBLIC_KEY publicKey;
    R_RSA_PRIVATE_KEY privateKey;
    std::memcpy(&publicKey, content->data(), sizeof publicKey);
    std::memcpy(&privateKey, content->data() + sizeof publicKey, sizeof privateKey);
    const DWORD bits = static_cast<DWORD>(kRsaBits[m_cRsaBitsIndex]);
    if (publicKey.bits != bits || privateKey.bits != bits) return 0;
    *m_pPublicKey = publicKey;
    *m_pPrivateKey = privateKey;
    m_bServerKey = 1;
    Md5Buffer(m_pPublicKey.get(), sizeof(R_RSA_PUBLIC_KEY), reinterpret_cast<tagMD5BIN*>(m_abPublicMd5));
    return 1;
}

int CIOCPSvrModel::SaveServerRsaKey(const char* path) {
    if (!m_bServerKey || !path) return 0;
    std::string content(reinterpret_cast<const char*>(m_pPublicKey.get()), sizeof(R_RSA_PUBLIC_KEY));
    content.append(reinterpret_cast<const char*>(m_pPrivateKey.get()), sizeof(R_RSA_PRIVATE_KEY));
    // The private key: the file is replaced whole, and only its owner may read it.
    return WriteWholeFile(path, content, FileAccess::kOwnerOnly) ? 1 : 0;
}

int CIOCPSvrModel::GenServerRsaKey() {
    // A pair that could not be made is no key: nothing would be saved or used.
    if (m_pRsa->GenerateKeys(m_pPublicKey.get(), m_pPrivateKey.get()) != 0) return 1;
    m_bServerKey = 1;
    Md5Buffer(m_pPublicKey.get(), sizeof(R_RSA_PUBLIC_KEY), reinterpret_cast<tagMD5BIN*>(m_abPublicMd5));
    return 1;
}

int CIOCPSvrModel::GetServerPublicKey(R_RSA_PUBLIC_KEY* key) {
    if (!m_bServerKey || !key) return 0;
    *key = *m_pPublicKey;
    return 1;
}

const R_RSA_PUBLIC_KEY* CIOCPSvrModel::GetServerPublicKeyAddr() const {
    return m_pPublicKey.get();
}

int CIOCPSvrModel::GetServerPrivateKey(R_RSA_PRIVATE_KEY* key) {
    if (!m_bServerKey || !key) return 0;
    *key = *m_pPrivateKey;
    return 1;
}

long CIOCPSvrModel::RSAEncryptServer(BYTE* buffer, long length) {
    return m_bServerKey ? RsaPublicEncrypt(buffer, static_cast<int>(length), m_pPublicKey.get()) : -1;
}

long CIOCPSvrModel::RSADecryptServer(BYTE* buffer, long length) {
    return m_bServerKey ? RsaPrivateDecrypt(buffer, static_cast<int>(length), m_pPrivateKey.get()) : -1;
}

void CIOCPSvrModel::SetBlowfishKey(const char* text) {
    m_pBlowfish->SetKey(text, text ? static_cast<int>(std::strlen(text)) : 0);
    m_bBlowfishKey = 1;
}

void CIOCPSvrModel::SetDes3Key(const char* passPhrase, int mode) {
    m_pDes->SetKey(passPhrase, mode);
    m_bDesKey = 1;
}

int CIOCPSvrModel::BlowfishEncrypt(BYTE* buffer, long length) {
    return m_bBlowfishKey && m_pBlowfish->Encrypt(buffer, static_cast<UINT>(length)) ? 1 : 0;
}

int CIOCPSvrModel::BlowfishDecrypt(BYTE* buffer, long length) {
    return m_bBlowfishKey && m_pBlowfish->Decrypt(buffer, static_cast<UINT>(length)) ? 1 : 0;
}

int CIOCPSvrModel::Des3Encrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lockDes);
    return m_bDesKey && m_pDes->Encrypt(buffer, static_cast<UINT>(length)) ? 1 : 0;
}

int CIOCPSvrModel::Des3Decrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lockDes);
    return m_bDesKey && m_pDes->Decrypt(buffer, static_cast<UINT>(length)) ? 1 : 0;
}

int CIOCPSvrModel::SetClientPublicKey(DWORD index, const R_RSA_PUBLIC_KEY* key) {
    ServerKeySlot* slot = Slot(index);
    if (!key || !slot) return 0;
    slot->clientKey = *key;
    slot->clientKeyPresent = 1;
    return IsUsable(*key) ? 1 : 0;
}

long CIOCPSvrModel::RSAEncryptForClient(DWORD index, BYTE* buffer, long length) {
    ServerKeySlot* slot = Slot(index);
    if (!slot || !slot->clientKeyPresent || !IsUsable(slot->clientKey)) return -1;
    return RsaPublicEncrypt(buffer, static_cast<int>(length), &slot->clientKey);
}

void CIOCPSvrModel::GenRandClientSessionKey(DWORD index) {
    ServerKeySlot* slot = Slot(index);
    if (!slot || index >= m_aCiphers.size()) return;
    const DWORD length = m_cCipherId == 4 ? 16 : kKeyLengths[m_cKeyLengthIndex];
    std::memset(slot->sessionKey, 0, sizeof slot->sessionKey);
    slot->sessionKeyPresent = 0;
    if (!RandomKeyText(slot->sessionKey, length)) return;
    m_aCiphers[index]->SetKey(slot->sessionKey, static_cast<int>(length));
    slot->sessionKeyPresent = 1;
}

short CIOCPSvrModel::GenAndGetClientSessionKey(DWORD index, BYTE* out) {
    GenRandClientSessionKey(index);
    ServerKeySlot* slot = Slot(index);
    if (!slot || !slot->sessionKeyPresent) return 0;
    const size_t length = std::strlen(slot->sessionKey);
    std::memcpy(out, slot->sessionKey, length);
    return static_cast<short>(length);
}

int CIOCPSvrModel::SetEncryptedClientSessionKey(DWORD index, BYTE* buffer, long length) {
    ServerKeySlot* slot = Slot(index);
    if (!slot || index >= m_aCiphers.size()) return 0;
    const long plain = RSADecryptServer(buffer, length);
    if (plain < 1 || plain >= 256) return 0;
    std::memset(slot->sessionKey, 0, sizeof slot->sessionKey);
    std::memcpy(slot->sessionKey, buffer, static_cast<size_t>(plain));
    m_aCiphers[index]->SetKey(buffer, static_cast<int>(plain));
    slot->sessionKeyPresent = 1;
    return 1;
}

const char* CIOCPSvrModel::PeekSessionKeyOfClient(DWORD index) {
    ServerKeySlot* slot = Slot(index);
    return slot && slot->sessionKeyPresent ? slot->sessionKey : "";
}

long CIOCPSvrModel::SessionEncryptForClient(DWORD index, BYTE* buffer, long length, long room) {
    ServerKeySlot* slot = Slot(index);
    if (!slot || !slot->sessionKeyPresent || index >= m_aCiphers.size()) return -1;
    // The host's signed numbers: no body is negative or longer than a frame carries, and no room is negative.
    if (length < 0 || length > static_cast<long>(wire::kMaxBody) || room < 0) return -1;
    THashRender* digest = index < m_aDigests.size() ? m_aDigests[index].get() : nullptr;
    return wire::SessionEncrypt(*m_aCiphers[index], digest, {m_cDigestOfPlain != 0, m_cDigestOfCipher != 0}, buffer,
                                static_cast<DWORD>(length), static_cast<DWORD>(room));
}

long CIOCPSvrModel::SessionDecryptForClient(DWORD index, BYTE* buffer, long length) {
    ServerKeySlot* slot = Slot(index);
    if (!slot || !slot->sessionKeyPresent || index >= m_aCiphers.size()) return -1;
    if (length < 0 || length > static_cast<long>(wire::kMaxBody)) return -1;
    THashRender* digest = index < m_aDigests.size() ? m_aDigests[index].get() : nullptr;
    return wire::SessionDecrypt(*m_aCiphers[index], digest, {m_cDigestOfPlain != 0, m_cDigestOfCipher != 0}, buffer,
                                static_cast<DWORD>(length));
}

int CIOCPSvrModel::VerifyClientSignature(const BYTE* data, long length, const BYTE* signature, long signatureLength,
                                         int hashId, int flag) {
    if (!m_bServerKey) return 0;
    return RsaPrivateCheckDigest(data, static_cast<int>(length), signature, static_cast<int>(signatureLength),
                                 m_pPrivateKey.get(), hashId, flag);
}

int CIOCPConnect::ExchangeSessionKey(BYTE* blob, int blobLength, const BYTE* signature, int signatureLength,
                                     BYTE* outKey, WORD* outLength) {
    if (blobLength != static_cast<int>(sizeof(R_RSA_PUBLIC_KEY)) || !blob || !outKey || !outLength) return 0;
    const TAutoLock guard(&m_lock);
    const long enciphered = EncipherNewSessionKey(blob, blobLength, signature, signatureLength, outKey);
    if (enciphered <= 0 || enciphered > 0xFFFF) {
        // The client asked for a new key and cannot read one: whatever key the connection had is void, and the slot's
        // cipher may already hold the key that was thrown away.
        if (pavlet::ServerKeySlot* slot = m_pModel->Slot(m_dwConnectNo)) slot->sessionKeyPresent = 0;
        __atomic_and_fetch(&m_dwFlags, ~static_cast<DWORD>(IOCPCF_SESSIONKEY), __ATOMIC_SEQ_CST);
        return 0;
    }
    *outLength = static_cast<WORD>(enciphered);
    __atomic_or_fetch(&m_dwFlags, IOCPCF_SESSIONKEY, __ATOMIC_SEQ_CST);
    return 1;
}

long CIOCPConnect::EncipherNewSessionKey(BYTE* blob, int blobLength, const BYTE* signature, int signatureLength,
                                         BYTE* outKey) {
    CIOCPSvrModel* model = m_pModel;
    if (!model->BlowfishDecrypt(blob, 256)) return -1;
    if (signature && signatureLength > 0 &&
        !model->VerifyClientSignature(blob, blobLength, signature, signatureLength, 9, 1)) {
        return -1;
    }
    R_RSA_PUBLIC_KEY key;
    std::memcpy(&key, blob, sizeof key);
    if (!model->SetClientPublicKey(m_dwConnectNo, &key)) return -1;
    const short length = model->GenAndGetClientSessionKey(m_dwConnectNo, outKey);
    return length > 0 ? model->RSAEncryptForClient(m_dwConnectNo, outKey, length) : -1;
}

const char* CIOCPConnect::PeekSessionKey() {
    const TAutoLock guard(&m_lock);
    return m_pModel->PeekSessionKeyOfClient(m_dwConnectNo);
}

long CIOCPConnect::SessionEncrypt(BYTE* buffer, long length, long room) {
    const TAutoLock guard(&m_lock);
    return m_pModel->SessionEncryptForClient(m_dwConnectNo, buffer, length, room);
}

long CIOCPConnect::SessionDecrypt(BYTE* buffer, long length) {
    const TAutoLock guard(&m_lock);
    return m_pModel->SessionDecryptForClient(m_dwConnectNo, buffer, length);
}
