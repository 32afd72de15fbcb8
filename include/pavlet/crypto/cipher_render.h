#pragma once

// The session cipher's selector: an algorithm id and a key make one cipher object, which enciphers and deciphers
// whole buffers in the format of cipher.h. Ids:
//     0 and 1 RC2 (1024 effective bits), 2 RC5 (12 rounds), 3 RC6 (20 rounds), 4 IDEA, 5 triple DES (three keys),
//     6 triple DES (two keys), 7 the three-pass DES of mode 1, 8 DES, 9 Blowfish.
// One selector belongs to one connection or peer: its owner must not change the id or key while a buffer call runs,
// nor run two buffer calls at once (encryption writes padding into its input, and some ciphers change state).

#include "pavlet/crypto/cipher.h"

class PAVLET_API TCipherRender : public TSecurityObject {
public:
    TCipherRender() = default;
    ~TCipherRender() override;

    // Stores the id unchecked and drops the cipher object until the next SetKey; 1.
    int SetAlgorithm(UINT id);
    UINT GetAlgorithm() const { return m_nAlgorithm; }
    // The id's name in the library's code page.
    const char* GetAlgorithmName() const;

    // Keeps the first 128 key bytes as text and makes the cipher object of the stored id from the key bytes. 1 when
    // made (or when it could not be allocated, leaving none); 0 for an id above 9 or a null or empty key.
    int SetKey(const void* key, int length);
    const char* GetKeyText() const { return m_szKeyText; }

    // The output length, or the plain length (see cipher.h); 0 without a cipher object.
    int EncryptBuffer(void* input, int length, void* output);
    int DecryptBuffer(const void* input, int length, void* output);

private:
    UINT m_nAlgorithm = 0;
    char m_szKeyText[129] = {};
    TCipher* m_pCipher = nullptr;
};
