#include "foundation/text_internal.h"

#include <cctype>
#include <climits>

namespace pavlet {
namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads [sign] digits at *cursor; false when there is no digit. The value is held within 32 bits.
bool ReadNumber(const char*& cursor, LONG& value) {
    const char* p = cursor;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude <= LLONG_MAX / 10 - 10) magnitude = magnitude * 10 + (*p - '0');
    }
    if (negative) magnitude = -magnitude;
    value = static_cast<LONG>(magnitude < INT_MIN ? INT_MIN : magnitude > INT_MAX ? INT_MAX : magnitude);
    cursor = p;
    return true;
}

}  // namespace

LONG ParseLong(const char* text) {
    while (IsSpace(*text)) ++text;
    LONG value = 0;
    ReadNumber(text, value);
    return value;
}

int CompareNoCase(const char* left, const char* right) {
    return CompareNoCase(left, right, static_cast<size_t>(-1));
}

int CompareNoCase(const char* left, const char* right, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const int l = static_cast<unsigned char>(AsciiLower(left[i]));
        const int r = static_cast<unsigned char>(AsciiLower(right[i]));
        if (l != r || l == 0) return l - r;
    }
    return 0;
}

int ScanInts(const char* text, const char* pattern, int* values, int count) {
    int read = 0;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            while (IsSpace(*text)) ++text;
            LONG value = 0;
            if (read >= count || !ReadNumber(text, value)) break;
            values[read++] = value;
            ++p;
        } else if (IsSpace(*p)) {
            while (IsSpace(*text)) ++text;
        } else if (*text == *p) {
            ++text;
        } else {
            break;
        }
    }
    return read;
}

}  // namespace pavlet
