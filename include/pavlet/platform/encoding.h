#pragma once

// The library's texts are in code page 936 ("ANSI" here) on every target; wide texts are UTF-16.

#include <string>
#include <string_view>

#include "pavlet/platform/system.h"

namespace pavlet {

inline constexpr UINT kAnsiCodePage = 936;

using WideString = std::basic_string<WCHAR>;
using WideStringView = std::basic_string_view<WCHAR>;

// What cannot be converted becomes a replacement character.
PAVLET_API WideString ToWide(std::string_view text, UINT codePage = kAnsiCodePage);
PAVLET_API std::string FromWide(WideStringView text, UINT codePage = kAnsiCodePage);
PAVLET_API std::string AnsiFromUtf8(std::string_view text);
PAVLET_API std::string Utf8FromAnsi(std::string_view text);
PAVLET_API bool IsValidUtf8(std::string_view text);

constexpr bool IsLeadByte(char byte) {
    return static_cast<BYTE>(byte) >= 0x81 && static_cast<BYTE>(byte) <= 0xFE;
}

// The bytes of the ANSI character at an offset inside the text: 2, or 1 (also for a lead byte that ends the text).
constexpr size_t CharacterSize(std::string_view text, size_t offset) {
    return IsLeadByte(text[offset]) && offset + 1 < text.size() && text[offset + 1] != '\0' ? 2 : 1;
}

// The storage behind PAV_TEXT. It has no destructor, so the text can be used while the process ends.
template <size_t Size>
struct AnsiLiteral {
    explicit AnsiLiteral(const char (&utf8)[Size]) { AnsiFromUtf8({utf8, Size - 1}).copy(text, Size - 1); }
    char text[Size] = {};
};

}  // namespace pavlet

// A Chinese literal of a UTF-8 source as a `const char*` in code page 936, converted on first use.
#define PAV_TEXT(literal)                                                       \
    ([]() -> const char* {                                                      \
        static const ::pavlet::AnsiLiteral<sizeof(literal)> converted(literal); \
        return converted.text;                                                  \
    }())
