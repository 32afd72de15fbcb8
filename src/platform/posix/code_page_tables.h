#pragma once

// The converters behind MultiByteToWideChar and WideCharToMultiByte. Each appends to its output; a decoder reports
// whether every byte was valid, an encoder whether every character could be written.

#include <string>
#include <string_view>

#include "pavlet/platform/system.h"

namespace pavlet::posix {

inline constexpr WCHAR kReplacement = 0xFFFD;

bool DecodeUtf8(std::string_view text, std::u16string& wide);
void EncodeUtf8(std::u16string_view wide, std::string& text);

bool DecodeUtf7(std::string_view text, std::u16string& wide);
void EncodeUtf7(std::u16string_view wide, std::string& text);

// Code pages of one and two bytes a character (936, 950, 1252), read from the system's converter once.
class ByteCodePage {
public:
    // Null for a code page that the layer does not know.
    static const ByteCodePage* Find(UINT codePage);

    bool Decode(std::string_view text, std::u16string& wide) const;
    // Characters without a form in the code page become the default text; returns whether none did.
    bool Encode(std::u16string_view wide, std::string_view defaultText, std::string& text) const;
    bool IsLead(BYTE byte) const { return m_lead[byte]; }

private:
    explicit ByteCodePage(const char* name);

    bool m_lead[256] = {};
    std::u16string m_decoded;  // by lead << 8 | trail for pairs, by the byte itself for single bytes; 0 = none
    std::u16string m_encoded;  // by character: the byte, or lead << 8 | trail; 0 = none
};

}  // namespace pavlet::posix
