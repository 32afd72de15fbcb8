// Case changes, trimming and byte removal.

#include <cctype>
#include <cstring>

#include "foundation/text_internal.h"
#include "pavlet/foundation/text_edit.h"

namespace {

// Keeps the bytes for which the predicate holds, in order.
template <class Keep>
char* KeepBytes(char* text, Keep keep) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (keep(*in)) *out++ = *in;
    }
    *out = '\0';
    return text;
}

// Drops the leading bytes in `lead` and the trailing bytes in `trail`, moving what remains to the front.
char* TrimBytes(char* text, const char* lead, const char* trail) {
    const char* begin = text;
    while (*begin != '\0' && std::strchr(lead, *begin) != nullptr) ++begin;
    size_t length = std::strlen(begin);
    while (length > 0 && std::strchr(trail, begin[length - 1]) != nullptr) --length;
    std::memmove(text, begin, length);
    text[length] = '\0';
    return text;
}

}  // namespace

char* StrUpper(char* text) {
    for (; *text != '\0'; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    return text;
}

char* StrUpperAscii(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    }
    return text;
}

char* StrLowerAscii(char* text) {
    for (char* p = text; *p != '\0'; ++p) *p = pavlet::AsciiLower(*p);
    return text;
}

char* StrTrimSpaces(char* text) {
    return TrimBytes(text, " ", " ");
}

char* StrTrim(char* text) {
    return TrimBytes(text, " \t", " \t");
}

char* StrTrimLeadingZeros(char* text) {
    return TrimBytes(text, " \t0", " \t");
}

char* StrRemoveSpaces(char* text) {
    return KeepBytes(text, [](char c) { return c != ' '; });
}

char* StrRemoveBlanks(char* text) {
    return KeepBytes(text, [](char c) { return !pavlet::IsBlankOrTab(c); });
}

char* StrKeepAlnum(char* text) {
    return KeepBytes(text,
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

char* StrKeepPrintable(char* text) {
    return KeepBytes(text, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

char* StrRemoveChars(char* text, const char* set) {
    return KeepBytes(text, [set](char c) { return std::strchr(set, c) == nullptr; });
}
