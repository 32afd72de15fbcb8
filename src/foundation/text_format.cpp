#include "pavlet/foundation/text_format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "foundation/text_internal.h"
#include "pavlet/platform/format.h"

namespace pavlet {

int SafeVSprintf(char* buffer, int size, const char* format, va_list arguments) {
    if (size < 1) return 0;
    const size_t length = FormatInto(buffer, static_cast<size_t>(size), format, arguments);
    if (length < static_cast<size_t>(size)) return static_cast<int>(length);
    buffer[size - 1] = '\0';
    return size - 1;
}

}  // namespace pavlet

int SafeSprintf(char* buffer, int size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = pavlet::SafeVSprintf(buffer, size, format, arguments);
    va_end(arguments);
    return written;
}

int SafeAppendSprintf(char* buffer, int size, const char* format, ...) {
    if (size < 1) return 0;
    const int length = pavlet::BoundedLength(buffer, size);
    if (length + 1 >= size) return 0;
    va_list arguments;
    va_start(arguments, format);
    const int written = pavlet::SafeVSprintf(buffer + length, size - length, format, arguments);
    va_end(arguments);
    return written;
}

char* NumberToText(int value, char* buffer, int size) {
    SafeSprintf(buffer, size, "%d", value);
    return buffer;
}

char* NumberToText(unsigned char value, char* buffer, int size) {
    SafeSprintf(buffer, size, "%u", static_cast<unsigned>(value));
    return buffer;
}

char* NumberToText(unsigned short value, char* buffer, int size) {
    SafeSprintf(buffer, size, "%u", static_cast<unsigned>(value));
    return buffer;
}

char* NumberToText(unsigned int value, char* buffer, int size) {
    SafeSprintf(buffer, size, "%lu", static_cast<DWORD>(value));
    return buffer;
}

// Where unsigned long is wider than 32 bits it is printed whole rather than cut.
char* NumberToText(unsigned long value, char* buffer, int size) {
    SafeSprintf(buffer, size, "%llu", static_cast<ULONGLONG>(value));
    return buffer;
}

char* NumberToText(signed char value, char* buffer, int size, BOOL plusSign) {
    return NumberToText(static_cast<int>(value), buffer, size, plusSign);
}

char* NumberToText(short value, char* buffer, int size, BOOL plusSign) {
    return NumberToText(static_cast<int>(value), buffer, size, plusSign);
}

char* NumberToText(int value, char* buffer, int size, BOOL plusSign) {
    SafeSprintf(buffer, size, plusSign ? "%+d" : "%d", value);
    return buffer;
}

char* NumberToText(long value, char* buffer, int size, BOOL plusSign) {
    SafeSprintf(buffer, size, plusSign ? "%+lld" : "%lld", static_cast<LONGLONG>(value));
    return buffer;
}

// A double is a binary fraction, so its decimal expansion ends within 1074 places after the point: beyond that every
// further decimal is a zero. Formatting stops there and the zeros are added only as far as the buffer reaches, so
// the cost is bounded by the output whatever count of decimals is asked for.
constexpr int kExactDecimals = 1100;

char* NumberToText(double value, int decimals, char* buffer, int size, BOOL plusSign) {
    if (size < 1) return buffer;
    if (decimals < 0) decimals = 0;
    const int formatted = decimals < kExactDecimals ? decimals : kExactDecimals;
    // Room for the sign, the 309 digits before the point of the largest double, the point and the decimals.
    char text[kExactDecimals + 320];
    int length = SafeSprintf(text, sizeof(text), plusSign ? "%+.*f" : "%.*f", formatted, value);
    const bool hasPoint = std::memchr(text, '.', static_cast<size_t>(length)) != nullptr;
    if (length >= size) length = size - 1;
    std::memcpy(buffer, text, static_cast<size_t>(length));
    if (hasPoint && decimals > formatted) {
        const long long zeros = std::min<long long>(decimals - formatted, size - 1 - length);
        std::memset(buffer + length, '0', static_cast<size_t>(zeros));
        length += static_cast<int>(zeros);
    }
    buffer[length] = '\0';
    return buffer;
}

char* NumberToText(float value, int decimals, char* buffer, int size, BOOL plusSign) {
    return NumberToText(static_cast<double>(value), decimals, buffer, size, plusSign);
}

int RoundToInt(float value, int decimals) {
    static constexpr double kScales[] = {1, 10, 100, 1000};
    const double scale = decimals >= 0 && decimals <= 3 ? kScales[decimals] : std::pow(10.0, decimals);
    const double magnitude = std::floor(std::fabs(static_cast<double>(value)) * scale + 0.5);
    if (!(magnitude < static_cast<double>(INT_MAX))) return value > 0 ? INT_MAX : INT_MIN + 1;
    const int rounded = static_cast<int>(magnitude);
    return value > 0 ? rounded : -rounded;
}
