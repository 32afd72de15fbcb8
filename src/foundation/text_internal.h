#pragma once

// Small helpers that the text, time and URL functions share. Not exported.

#include <cstdarg>
#include <cstring>

#include "pavlet/platform/system.h"
#include "platform/ascii_case.h"
#include "platform/bounded_text.h"

namespace pavlet {

int SafeVSprintf(char* buffer, int size, const char* format, va_list arguments);

// The length of the text, but no more than limit - 1, reading no byte at or beyond text + limit.
inline int BoundedLength(const char* text, int limit) {
    int length = 0;
    while (length + 1 < limit && text[length] != '\0') ++length;
    return length;
}

// The decimal number at the start of the text as the runtime's 32-bit atol reads it: blanks skipped, an optional
// sign, digits; a value beyond 32 bits is held at its limit.
LONG ParseLong(const char* text);

// The library's lenient reading of a hexadecimal digit: A-Z as code - 55, a-z as code - 87, anything else as code - 48.
constexpr int LenientHexDigit(char digit) {
    if (digit >= 'A' && digit <= 'Z') return digit - 55;
    if (digit >= 'a' && digit <= 'z') return digit - 87;
    return digit - 48;
}

// Two lenient digits, the first one high, as a byte.
constexpr BYTE LenientHexByte(const char* digits) {
    return static_cast<BYTE>(LenientHexDigit(digits[0]) * 16 + LenientHexDigit(digits[1]));
}

constexpr bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Compares as the runtime's _stricmp does in the "C" locale.
int CompareNoCase(const char* left, const char* right);
int CompareNoCase(const char* left, const char* right, size_t count);

// Reads a text against a pattern of literal characters and "%d" fields, as sscanf would: a blank in the pattern
// skips any white space, "%d" skips white space and reads a signed decimal number. Returns the fields read.
int ScanInts(const char* text, const char* pattern, int* values, int count);

}  // namespace pavlet
