#pragma once

// The DES family on blocks in place, each block on its own (no chaining, no padding). Modes:
//     0  DES, 8-byte blocks, 8 key bytes
//     1  three passes with the second and third schedules left zero, 8-byte blocks: the same output as mode 0
//     2  two-key triple DES over 16-byte blocks, 16 key bytes
//     3  three-key triple DES over 24-byte blocks, 24 key bytes (so is every other value)
// The key is derived from a pass phrase. The object rebuilds its schedules when asked for the other direction than
// the last call's, so one object serves one thread at a time.

#include <cstdint>

#include "pavlet/platform/system.h"

class PAVLET_API TDes {
public:
    // With the default pass phrase.
    explicit TDes(int mode = 3);
    // The key bytes up to the first zero (at most 259) serve as the pass phrase.
    TDes(const void* key, int length, int mode);
    TDes(const char* passPhrase, int mode);
    ~TDes();

    // Derives the key from the pass phrase (at most its first 259 characters; null stands for the fallback pass
    // phrase) and builds the schedules for encryption. The caller's text is not changed.
    void SetKey(const char* passPhrase, int mode);

    // 8 for modes 0 and 1, 16 for mode 2, else 24.
    int BlockSize() const;

    // 1 when done, 1 for length 0; 0 for a length that is not a multiple of the block size, leaving the buffer.
    int Encrypt(void* buffer, UINT length) { return Crypt(0, buffer, length); }
    int Decrypt(void* buffer, UINT length) { return Crypt(1, buffer, length); }
    // Direction 0 enciphers, 1 deciphers.
    int Crypt(int direction, void* buffer, UINT length);

    // The process-wide pass phrases: the default serves TDes(mode), the fallback a null pass phrase. Null restores
    // the built-in value. Any thread may call these; objects made earlier keep their keys.
    static void SetDefaultPassPhrase(const char* passPhrase);
    static void SetFallbackPassPhrase(const char* passPhrase);

    static constexpr int kMaxPassPhrase = 259;

private:
    struct Schedule {
        uint32_t words[32];
    };

    int KeyBytes() const;
    void BuildSchedules(int direction);
    void ProcessBlock(unsigned char* block) const;

    int m_nMode = 0;
    WORD m_nDirection = 0;
    unsigned char m_abKey[24] = {};
    Schedule m_aSchedules[3] = {};
};
