/*
 * Turns a key of any length into a table of round words by mixing the key words repeatedly into a
 * fixed starting sequence.
 */
#include "crypto/rc5_key.h"

#include <stdexcept>
#include <vector>

#include "crypto/bytes.h"
#include "crypto/secure.h"
#include "pavlet/crypto/cipher.h"

namespace pavlet::crypto {

UINT CheckedRcRounds(int rounds) {
    if (rounds > kMaxRcRounds) throw std::invalid_argument("too many rounds");
    return rounds < 0 ? 0 : static_cast<UINT>(rounds);
}

void Rc5ExpandKey(const void* key, int length, uint32_t* table, UINT size) {
    const auto* bytes = static_cast<const unsigned char*>(key);
    const UINT keyBytes = bytes && length > 0 ? static_cast<UINT>(length) : 0;
    const UINT words = keyBytes ? (keyBytes + 3) / 4 : 1;
    std::vector<uint32_t> l(words, 0);
    // Running backwards leaves the first byte of each word lowest: five key bytes fill l[0] with
    // bytes 3 to 0 and l[1] with byte 4 alone.
    for (UINT i = keyBytes; i-- > 0;) l[i / 4] = (l[i / 4] << 8) + bytes[i];
    table[0] = 0xb7e15163;
    for (UINT i = 1; i < size; ++i) table[i] = table[i - 1] + 0x9e3779b9;
    uint32_t a = 0, b = 0;
    UINT i = 0, j = 0;
    // The longer array is passed three times: 26 table words and 4 key words give 78 steps.
    const UINT steps = 3 * (size > words ? size : words);
    for (UINT s = 0; s < steps; ++s) {
        a = table[i] = Rotl32(table[i] + a + b, 3);
        b = l[j] = Rotl32(l[j] + a + b, a + b);
        i = (i + 1) % size;
        j = (j + 1) % words;
    }
    SecureWipe(l.data(), l.size() * sizeof(uint32_t));
}

}  // namespace pavlet::crypto
