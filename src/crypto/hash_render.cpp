/*
 * Lets a caller choose a digest by number and feed it through one interface. SetHashType creates
 * the object, and Update, Final and DigestSize forward to it or return 0 when there is none. The
 * object is owned here and deleted on a change of type and on destruction.
 */
#include "pavlet/crypto/hash_render.h"

#include <new>

#include "pavlet/crypto/tsha1.h"
#include "pavlet/platform/encoding.h"

namespace {

// The result is null for an unknown id and also when memory runs out, because of nothrow. The
// caller owns the object.
TDigest* CreateDigest(UINT id) {
    switch (id) {
        case 0:
            return new (std::nothrow) TDigestMd2;
        case 1:
            return new (std::nothrow) TDigestMd5;
        case 2:
            return new (std::nothrow) TDigestSha1;
        case 3:
            return new (std::nothrow) TSha1;
        case 6:
            return new (std::nothrow) TDigestSha256(TRUE);
        case 7:
            return new (std::nothrow) TDigestSha256(FALSE);
        case 8:
            return new (std::nothrow) TDigestSha512(TRUE);
        case 9:
            return new (std::nothrow) TDigestSha512(FALSE);
        default:
            return nullptr;
    }
}

// Must name the same ids as the switch in CreateDigest: 0 to 9 without 4 and 5.
bool HasDigest(UINT id) {
    return id <= 9 && id != 4 && id != 5;
}

}  // namespace

THashRender::~THashRender() {
    delete m_pDigest;
}

int THashRender::SetHashType(UINT id) {
    // Choosing a type drops the data hashed so far, even if the id stays the same.
    delete m_pDigest;
    m_nHashType = id;
    m_pDigest = CreateDigest(id);
    // Reports whether the id is known, not whether the object exists; if its allocation failed,
    // Update returns 0.
    return HasDigest(id) ? 1 : 0;
}

const char* THashRender::GetHashName() const {
    switch (m_nHashType) {
        case 0:
            return PAV_TEXT("MD2 Hash算法");
        case 1:
            return PAV_TEXT("MD5 Hash算法");
        case 2:
            return PAV_TEXT("SHA Hash算法");
        case 3:
            return PAV_TEXT("SHA1(160) Hash算法");
        case 6:
            return PAV_TEXT("SHA-224 Hash算法");
        case 7:
            return PAV_TEXT("SHA-256 Hash算法");
        case 8:
            return PAV_TEXT("SHA-384 Hash算法");
        case 9:
            return PAV_TEXT("SHA-512 Hash算法");
        default:
            return PAV_TEXT("其它加密算法");
    }
}

int THashRender::Update(const void* data, UINT length) {
    if (!m_pDigest) return 0;
    m_pDigest->Update(data, length);
    return 1;
}

int THashRender::Final(void* out) {
    // Without a digest nothing is written to out.
    return m_pDigest ? m_pDigest->Final(out) : 0;
}

UINT THashRender::DigestSize() const {
    return m_pDigest ? m_pDigest->DigestSize() : 0;
}
