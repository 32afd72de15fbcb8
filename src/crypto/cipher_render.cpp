#include "pavlet/crypto/cipher_render.h"

#include <cstring>
#include <new>

#include "crypto/secure.h"
#include "pavlet/platform/encoding.h"

namespace {

constexpr UINT kHighestId = 9;

TCipher* CreateCipher(UINT id, const void* key, int length) {
    const int clamped = length < 0 ? 0 : length > 128 ? 128 : length;
    switch (id) {
        case 0:
        case 1:
            return new (std::nothrow) TCipherRc2(key, clamped, 1024);
        case 2:
            return new (std::nothrow) TCipherRc5(key, length, 12);
        case 3:
            return new (std::nothrow) TCipherRc6(key, length, 20);
        case 4:
            return new (std::nothrow) TCipherIdea(key, length);
        case 5:
            return new (std::nothrow) TCipherDes(3, key, length);
        case 6:
            return new (std::nothrow) TCipherDes(2, key, length);
        case 7:
            return new (std::nothrow) TCipherDes(1, key, length);
        case 8:
            return new (std::nothrow) TCipherDes(0, key, length);
        case 9:
            return new (std::nothrow) TCipherBlowfish(key, length);
        default:
            return nullptr;
    }
}

// The buffer calls are not virtual: each class's own is reached through the id that made the object.
template <class Call>
int WithCipher(UINT id, TCipher* cipher, Call call) {
    switch (id) {
        case 0:
        case 1:
            return call(static_cast<TCipherRc2*>(cipher));
        case 2:
            return call(static_cast<TCipherRc5*>(cipher));
        case 3:
            return call(static_cast<TCipherRc6*>(cipher));
        case 4:
            return call(static_cast<TCipherIdea*>(cipher));
        case 5:
        case 6:
        case 7:
        case 8:
            return call(static_cast<TCipherDes*>(cipher));
        case 9:
            return call(static_cast<TCipherBlowfish*>(cipher));
        default:
            return 0;
    }
}

}  // namespace

TCipherRender::~TCipherRender() {
    delete m_pCipher;
}

int TCipherRender::SetAlgorithm(UINT id) {
    delete m_pCipher;
    m_pCipher = nullptr;
    m_nAlgorithm = id;
    return 1;
}

const char* TCipherRender::GetAlgorithmName() const {
    switch (m_nAlgorithm) {
        case 0:
            return PAV_TEXT("RC2加密算法");
        case 1:
            return PAV_TEXT("RC4加密算法");
        case 2:
            return PAV_TEXT("RC5加密算法");
        case 3:
            return PAV_TEXT("RC6加密算法");
        case 4:
            return PAV_TEXT("IDEA加密算法");
        case 5:
            return PAV_TEXT("D3DES加密算法");
        case 6:
            return PAV_TEXT("D2DES加密算法");
        case 7:
            return PAV_TEXT("DDES加密算法");
        case 8:
            return PAV_TEXT("DES加密算法");
        case 9:
            return PAV_TEXT("BLOWFIS加密算法");
        default:
            return PAV_TEXT("其它加密算法");
    }
}

int TCipherRender::SetKey(const void* key, int length) {
    delete m_pCipher;
    m_pCipher = nullptr;
    std::memset(m_szKeyText, 0, sizeof(m_szKeyText));
    if (key && length > 0) {
        std::memcpy(m_szKeyText, key, static_cast<size_t>(length < 128 ? length : 128));
    }
    if (m_nAlgorithm > kHighestId || !key || length <= 0) return 0;
    m_pCipher = CreateCipher(m_nAlgorithm, key, length);
    return 1;
}

int TCipherRender::EncryptBuffer(void* input, int length, void* output) {
    if (!m_pCipher) return 0;
    return WithCipher(m_nAlgorithm, m_pCipher,
                      [&](auto* cipher) { return cipher->EncryptBuffer(input, length, output); });
}

int TCipherRender::DecryptBuffer(const void* input, int length, void* output) {
    if (!m_pCipher) return 0;
    return WithCipher(m_nAlgorithm, m_pCipher,
                      [&](auto* cipher) { return cipher->DecryptBuffer(input, length, output); });
}
