#pragma once

// The digest selector of session digests and signatures. It owns one digest object, chosen by hash id:
//     0 MD2, 1 MD5 (big-endian words), 2 SHA-1 (little-endian words), 3 SHA-1, 6 SHA-224, 7 SHA-256, 8 SHA-384,
//     9 SHA-512; 4, 5 and above 9 have none.
// Ids 0-2 accumulate across Update calls; for the others only the last Update before Final counts.
// One selector serves one thread at a time.

#include "pavlet/crypto/digest.h"

class PAVLET_API THashRender : public TSecurityObject {
public:
    THashRender() = default;
    ~THashRender() override;

    // Replaces the digest object; 1 for an id that has one (also when it could not be allocated), else 0.
    int SetHashType(UINT id);
    UINT GetHashType() const { return m_nHashType; }
    // The id's name in the library's code page.
    const char* GetHashName() const;

    // 1, or 0 without a digest object.
    int Update(const void* data, UINT length);
    int Final(void* out);
    // 0 without a digest object.
    UINT DigestSize() const;

private:
    UINT m_nHashType = 0;
    TDigest* m_pDigest = nullptr;
};
