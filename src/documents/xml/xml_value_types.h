#pragma once

// The one table of the profile's value types: how each is read from its text and written as text. Every value
// family of the profile is made from these entries.

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "documents/xml/xml_chars.h"
#include "pavlet/documents/xml/xmlprofile.h"
#include "pavlet/foundation/date_time.h"
#include "pavlet/foundation/text_format.h"

namespace pavlet::xml_values {

// Text buffers of the values.
inline constexpr int kValueText = 260;

template <class T>
bool Same(const T& a, const T& b) {
    if constexpr (std::is_scalar_v<T>)
        return a == b;
    else
        return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Unsigned values written with "%u": decimal texts up to 4294967295 come back whole (ParseInt stops at the signed
// limit); hexadecimal after "0X" reads as ParseInt reads it.
inline unsigned ParseUnsigned(const char* text) {
    while (pavlet::xml::IsBlank(*text)) ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return static_cast<unsigned>(ParseInt(text));
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10) & 0xFFFFFFFFu);
}

#define PAVLET_XML_VALUE(Name, T, parse, format)                                 \
    struct Name {                                                                \
        using Type = T;                                                          \
        static Type Parse(const char* text) { return static_cast<Type>(parse); } \
        static void Format(Type value, char* buffer, int size) { format; }       \
    };

PAVLET_XML_VALUE(Char, char, std::atol(text), SafeSprintf(buffer, size, "%d", int(value)))
PAVLET_XML_VALUE(Byte, BYTE, ParseInt(text), SafeSprintf(buffer, size, "%d", int(value & 0xFF)))
PAVLET_XML_VALUE(Short, short, std::atol(text), SafeSprintf(buffer, size, "%d", int(value)))
PAVLET_XML_VALUE(Word, WORD, ParseInt(text), SafeSprintf(buffer, size, "%d", int(value & 0xFFFF)))
PAVLET_XML_VALUE(Int, int, std::atol(text), SafeSprintf(buffer, size, "%d", value))
PAVLET_XML_VALUE(UInt, UINT, ParseUnsigned(text), SafeSprintf(buffer, size, "%u", value))
PAVLET_XML_VALUE(Long, LONG, std::atol(text), SafeSprintf(buffer, size, "%d", int(value)))
PAVLET_XML_VALUE(DWord, DWORD, ParseInt(text), SafeSprintf(buffer, size, "%d", int(value)))
PAVLET_XML_VALUE(ULong, ULONG, ParseUnsigned(text), SafeSprintf(buffer, size, "%u", unsigned(value)))
PAVLET_XML_VALUE(Bool, BOOL, ParseBool(text), BoolToText(value, buffer, size))
PAVLET_XML_VALUE(Float, float, std::atof(text), SafeSprintf(buffer, size, "%f", double(value)))
PAVLET_XML_VALUE(Double, double, std::atof(text), SafeSprintf(buffer, size, "%f", value))
PAVLET_XML_VALUE(Time, time_t, ParseDateTime(text), TimeToText(value, buffer, size))
PAVLET_XML_VALUE(Color, COLORREF, ParseColor(text), ColorToText(value, buffer, size))
PAVLET_XML_VALUE(HotKey, DWORD, ParseHotKey(text), HotKeyToText(value, buffer, size))
PAVLET_XML_VALUE(Binary, tagBINARY16, ParseBinary16(text), Binary16ToText(value, buffer, size))
PAVLET_XML_VALUE(Rect, RECT, ParseRect(text), RectToText(value, buffer, size))
PAVLET_XML_VALUE(Point, POINT, ParsePoint(text), PointToText(value, buffer, size))
PAVLET_XML_VALUE(Size, SIZE, ParseSize(text), SizeToText(value, buffer, size))
#undef PAVLET_XML_VALUE

template <class K>
typename K::Type DefaultOf(const TXmlSection& section, const char* name, typename K::Type fallback) {
    const char* text = section.GetDefaultValue(name, nullptr);
    return text ? K::Parse(text) : fallback;
}

template <class K>
BOOL ReadOf(const TXmlSection& section, const char* name, typename K::Type& value, typename K::Type fallback) {
    char text[kValueText];
    if (!section.ReadText(name, text, sizeof(text), nullptr)) {
        value = fallback;
        return FALSE;
    }
    value = K::Parse(text);
    return TRUE;
}

template <class K>
int WriteOf(TXmlSection& section, const char* name, typename K::Type value) {
    char text[kValueText] = {};
    K::Format(value, text, sizeof(text));
    return section.WriteText(name, text);
}

template <class K>
int ExchangeOf(TXmlSection* section, const char* name, typename K::Type& value, typename K::Type fallback) {
    if (section == nullptr) return 0;
    if (section->IsLoading()) return ReadOf<K>(*section, name, value, fallback);
    const typename K::Type preset = DefaultOf<K>(*section, name, fallback);
    if (section->IsDefaultCompare() && Same(value, preset)) return section->StoreDefault(name);
    return WriteOf<K>(*section, name, value);
}

}  // namespace pavlet::xml_values
