#pragma once

// Blowfish on 8-byte blocks, each on its own (no chaining, no padding), in place.
//
// Each block is read as two little-endian 32-bit halves (bytes 0-3, then 4-7) and written back the same way; the
// published algorithm reads them big-endian, so this output equals the published cipher's with the bytes of each half
// reversed before and after. Both ends of the protocol rely on this order.
//
// Once its key is set the object is only read, so several threads may encipher with it at once; SetKey must not
// overlap any other call.

#include <cstdint>

#include "pavlet/platform/system.h"

class PAVLET_API TBlowfish {
public:
    // Without a key: Encrypt and Decrypt refuse until SetKey.
    TBlowfish();
    TBlowfish(const void* key, int length);
    ~TBlowfish();

    // The published key schedule over the key's bytes (only the first 72 can matter). A null or empty key leaves the
    // object without a key.
    void SetKey(const void* key, int length);

    // 1 when done; 0 without a key or for a length that is not a multiple of 8, leaving the buffer as it was.
    int Encrypt(void* buffer, UINT length) const;
    int Decrypt(void* buffer, UINT length) const;

private:
    using Halves = void (TBlowfish::*)(uint32_t&, uint32_t&) const;

    void Reset();
    int Run(void* buffer, UINT length, Halves halves) const;
    void EncryptHalves(uint32_t& left, uint32_t& right) const;
    void DecryptHalves(uint32_t& left, uint32_t& right) const;

    DWORD m_nKeyFlag = 0;
    uint32_t m_aP[18];
    uint32_t m_aS[4][256];
};
