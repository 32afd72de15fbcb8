/*
 * Writes bytes as hexadecimal text, high digit first: 0x3F gives 3F, and a size of 0 just the
 * terminator.
 */
#include "crypto/hex.h"

namespace pavlet::crypto {

void HexEncodeUpper(const unsigned char* bytes, size_t size, char* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2 * size] = '\0';
}

}  // namespace pavlet::crypto
