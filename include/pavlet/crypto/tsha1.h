#pragma once

#include "pavlet/crypto/digest.h"

// SHA-1 as published, for messages below 512 MiB (the bit count keeps 32 bits). Each Update digests exactly its own
// data and keeps the result until the next; null data keeps 20 zero bytes. Before the first Update it holds the
// empty message's digest.
class PAVLET_API TSha1 : public TDigest {
public:
    TSha1();
    ~TSha1() override;
    void Update(const void* data, UINT length) override;
    // Copies the kept result; a null output is a verify report and writes nothing.
    int Final(void* out) override;
    UINT DigestSize() const override { return 20; }

private:
    unsigned char m_abResult[20] = {};
};
