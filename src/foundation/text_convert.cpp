// Numbers, hexadecimal bytes and booleans.

#include "pavlet/foundation/text_convert.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "foundation/text_internal.h"
#include "pavlet/foundation/text_format.h"

namespace {
// From 2^52 on, every double is a whole number.
constexpr double kWholeDoubles = 4503599627370496.0;
}  // namespace

int ParseInt(const char* text) {
    while (*text == ' ') ++text;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    if (length < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return pavlet::ParseLong(text);
    DWORD value = 0;
    for (size_t i = 2; i < length; ++i) {
        value = value * 16 + static_cast<DWORD>(pavlet::LenientHexDigit(pavlet::AsciiUpper(text[i])));
    }
    return static_cast<int>(value);
}

char* IntToHexText(int value, char* buffer, int size) {
    SafeSprintf(buffer, size, "0X%X", static_cast<unsigned>(value));
    return buffer;
}

double RoundDecimals(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // A value whose scaled form has no fraction left is already as round as a double can be; scaling it would only
    // overflow to infinity.
    if (!(std::fabs(value * scale) < kWholeDoubles)) return value;
    const double up = std::floor((value + 5 / (10 * scale)) * scale);
    const double down = std::floor(value * scale);
    return (up - down >= 1 ? up : down) / scale;
}

int HexToBytes(const char* hex, BYTE* output, int size) {
    const size_t length = std::strlen(hex);
    if (length % 2 != 0 || static_cast<long long>(length / 2) >= size) return 0;
    for (size_t i = 0; i < length / 2; ++i) output[i] = pavlet::LenientHexByte(hex + 2 * i);
    return static_cast<int>(length / 2);
}

char* BytesToHex(const BYTE* bytes, int count, char* buffer, int size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (size < 1) return buffer;
    buffer[0] = '\0';
    if (size < 9 || count <= 0) return buffer;
    const int fitting = (size - 1) / 2 < count ? (size - 1) / 2 : count;
    for (int i = 0; i < fitting; ++i) {
        buffer[2 * i] = kDigits[bytes[i] >> 4];
        buffer[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    buffer[2 * fitting] = '\0';
    return buffer;
}

BOOL ParseBool(const char* text) {
    if (text == nullptr) return FALSE;
    for (const char* yes : {"YES", "TRUE", "1"}) {
        if (pavlet::CompareNoCase(text, yes) == 0) return TRUE;
    }
    return FALSE;
}

char* BoolToText(BOOL value, char* buffer, int size) {
    SafeSprintf(buffer, size, "%s", value ? "YES" : "NO");
    return buffer;
}
