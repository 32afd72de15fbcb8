#pragma once

// Message digests. Each object holds the state of one computation and serves one thread at a time.
//
// Two classes use their own word order and so give other values than the published algorithms: TDigestMd5 reads and
// writes MD5's words big-endian, TDigestSha1 reads and writes SHA-1's words little-endian. Peers compare those values.

#include <cstdint>

#include "pavlet/crypto/security_object.h"

class PAVLET_API TDigest : public TSecurityObject {
public:
    // Feeds data. Whether a second call adds to the first or starts again is each class's rule.
    virtual void Update(const void* data, UINT length) = 0;
    // Writes DigestSize() bytes; 1 when written.
    virtual int Final(void* out) = 0;
    virtual UINT DigestSize() const = 0;
    // Update, then Final.
    virtual int Calculate(void* out, const void* data, UINT length);
};

// A digest over 64-byte blocks whose calls accumulate; Final gives the result and starts afresh.
class PAVLET_API TBlockDigest : public TDigest {
public:
    void Update(const void* data, UINT length) override;
    virtual void Init() = 0;
    virtual void HashBlock(const unsigned char* block) = 0;

protected:
    static constexpr UINT kBlockSize = 64;

    TBlockDigest() = default;
    ~TBlockDigest() override;
    // Pads the held bytes into the last blocks, with the 8 bytes that end the last one, and digests them.
    void FinishBlocks(const unsigned char lengthBytes[8]);

    uint64_t m_nBitCount = 0;
    unsigned char m_abBlock[kBlockSize] = {};
};

// MD5 with its words read and written big-endian. Calls accumulate.
class PAVLET_API TDigestMd5 : public TBlockDigest {
public:
    TDigestMd5() { Init(); }
    ~TDigestMd5() override;
    int Final(void* out) override;
    UINT DigestSize() const override { return 16; }
    void Init() override;
    void HashBlock(const unsigned char* block) override;

private:
    uint32_t m_aState[4] = {};
};

// SHA-1 with its words read and written little-endian. Calls accumulate.
class PAVLET_API TDigestSha1 : public TBlockDigest {
public:
    TDigestSha1() { Init(); }
    ~TDigestSha1() override;
    int Final(void* out) override;
    UINT DigestSize() const override { return 20; }
    void Init() override;
    void HashBlock(const unsigned char* block) override;

private:
    uint32_t m_aState[5] = {};
};

// MD2 as published. Calls accumulate; Final starts afresh.
class PAVLET_API TDigestMd2 : public TDigest {
public:
    TDigestMd2() = default;
    ~TDigestMd2() override;
    void Update(const void* data, UINT length) override;
    int Final(void* out) override;
    UINT DigestSize() const override { return 16; }

private:
    void Transform();

    unsigned char m_aX[48] = {};  // state, block, work area
    unsigned char m_aChecksum[16] = {};
    UINT m_nCount = 0;  // bytes held in the block
};

// SHA-256, or SHA-224 with the short form. Each Update digests exactly its own data.
class PAVLET_API TDigestSha256 : public TDigest {
public:
    explicit TDigestSha256(BOOL sha224 = FALSE);
    ~TDigestSha256() override;
    void Update(const void* data, UINT length) override;
    int Final(void* out) override;
    UINT DigestSize() const override { return m_bShort ? 28 : 32; }

    struct Context {
        uint64_t bitCount;
        uint32_t state[8];
        unsigned char block[64];
    };

private:
    BOOL m_bShort;
    Context m_context;
};

// SHA-512, or SHA-384 with the short form. Each Update digests exactly its own data.
class PAVLET_API TDigestSha512 : public TDigest {
public:
    explicit TDigestSha512(BOOL sha384 = FALSE);
    ~TDigestSha512() override;
    void Update(const void* data, UINT length) override;
    int Final(void* out) override;
    UINT DigestSize() const override { return m_bShort ? 48 : 64; }

    struct Context {
        uint64_t bitCount;
        uint64_t state[8];
        unsigned char block[128];
    };

private:
    BOOL m_bShort;
    Context m_context;
};
