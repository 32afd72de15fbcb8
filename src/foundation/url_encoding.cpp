#include <cstring>

#include "pavlet/foundation/text_encoding.h"

namespace {

// The value of a strict hexadecimal digit, or -1.
int StrictHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The decoded octet at *cursor, which moves past what it used. In place the output never overtakes the input.
char DecodedByte(const char*& cursor) {
    if (cursor[0] == '%') {
        const int high = StrictHexDigit(cursor[1]);
        const int low = high < 0 ? -1 : StrictHexDigit(cursor[2]);
        if (low >= 0) {
            cursor += 3;
            return static_cast<char>(high * 16 + low);
        }
    }
    return *cursor++;
}

}  // namespace

int UrlEncode(const char* text, char* output, int size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (size < 1) return -1;
    int written = 0;
    output[0] = '\0';
    for (; *text != '\0'; ++text) {
        const auto octet = static_cast<unsigned char>(*text);
        const bool plain =
            (octet >= 'A' && octet <= 'Z') || (octet >= 'a' && octet <= 'z') || (octet >= '0' && octet <= '9');
        const int needed = plain ? 1 : 3;
        if (written + needed + 1 > size) {
            output[written] = '\0';
            return -1;
        }
        if (plain) {
            output[written++] = static_cast<char>(octet);
        } else {
            output[written++] = '%';
            output[written++] = kDigits[octet >> 4];
            output[written++] = kDigits[octet & 15];
        }
    }
    output[written] = '\0';
    return written;
}

int UrlDecode(const char* text, char* output, int size) {
    if (size < 1) return -1;
    int written = 0;
    while (*text != '\0') {
        if (written + 1 >= size) {
            output[written] = '\0';
            return -1;
        }
        output[written++] = DecodedByte(text);
    }
    output[written] = '\0';
    return written;
}

char* UrlDecodeInPlace(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0';) *out++ = DecodedByte(in);
    *out = '\0';
    return text;
}
