#include <cstring>

#include "foundation/text_internal.h"
#include "pavlet/foundation/text_encoding.h"
#include "pavlet/platform/encoding.h"

namespace {

constexpr int kMaxCharacters = 1023;

// Four lenient digits, the first one highest.
WCHAR EscapedCharacter(const char* digits) {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) value = value * 16 + static_cast<unsigned>(pavlet::LenientHexDigit(digits[i]));
    return static_cast<WCHAR>(value);
}

}  // namespace

char* UnescapeUnicode(char* text) {
    WCHAR wide[kMaxCharacters];
    int count = 0;
    for (const char* p = text; *p != '\0' && count < kMaxCharacters;) {
        if (p[0] == '\\' && p[1] == 'u') {
            if (p[2] == '\0' || p[3] == '\0' || p[4] == '\0' || p[5] == '\0') break;
            wide[count++] = EscapedCharacter(p + 2);
            p += 6;
        } else {
            // A byte stands for the character of its signed value, as the conversion always did.
            wide[count++] = static_cast<WCHAR>(static_cast<signed char>(*p++));
        }
    }
    char ansi[2 * kMaxCharacters + 1];
    int length = count == 0 ? 0 : WideCharToMultiByte(936, 0, wide, count, ansi, sizeof(ansi) - 1, "?", nullptr);
    if (length < 0) length = 0;
    // Cut to what the text held and to the limit, never inside a double-byte character.
    const int limit =
        static_cast<int>(std::strlen(text)) < kMaxCharacters ? static_cast<int>(std::strlen(text)) : kMaxCharacters;
    int kept = 0;
    for (int step; kept < length; kept += step) {
        step = static_cast<int>(pavlet::CharacterSize({ansi, static_cast<size_t>(length)}, static_cast<size_t>(kept)));
        if (kept + step > limit) break;
    }
    std::memcpy(text, ansi, static_cast<size_t>(kept));
    text[kept] = '\0';
    return text;
}
