#include "crypto/hex.h"

namespace pavlet::crypto {

namespace {

unsigned LenientDigit(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 55u;
    if (c >= 'a' && c <= 'z') return c - 87u;
    return c - static_cast<unsigned>('0');
}

}  // namespace

void HexEncodeUpper(const unsigned char* bytes, size_t size, char* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2 * size] = '\0';
}

void HexDecodeLenient(const char* text, size_t count, unsigned char* out) {
    for (size_t i = 0; i < count; ++i) {
        const unsigned high = LenientDigit(static_cast<unsigned char>(text[2 * i]));
        const unsigned low = LenientDigit(static_cast<unsigned char>(text[2 * i + 1]));
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
}

}  // namespace pavlet::crypto
