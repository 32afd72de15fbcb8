#include "pavlet/foundation/code_page.h"

#include <cstring>
#include <string>

#include "pavlet/platform/encoding.h"

namespace {

constexpr UINT kGbk = 936;
constexpr UINT kBig5 = 950;
constexpr LCID kTraditionalLocale = 0x20804;
constexpr LCID kSimplifiedLocale = 2052;

std::string FromWideText(const pavlet::WideString& wide, UINT codePage) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                            nullptr);
    }
    return text;
}

pavlet::WideString ToWideText(const char* text, size_t length, UINT codePage) {
    if (length == 0) return {};
    const int count = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    pavlet::WideString wide(static_cast<size_t>(count > 0 ? count : 0), u'\0');
    if (count > 0) MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), wide.data(), count);
    return wide;
}

std::string MapChinese(const std::string& text, LCID locale, DWORD flags) {
    if (text.empty()) return {};
    const int size = LCMapStringA(locale, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::string mapped(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) LCMapStringA(locale, flags, text.data(), static_cast<int>(text.size()), mapped.data(), size);
    return mapped;
}

std::string ToTraditionalBig5(const char* source, size_t length) {
    const std::string traditional =
        MapChinese(std::string(source, length), kTraditionalLocale, LCMAP_TRADITIONAL_CHINESE);
    return FromWideText(ToWideText(traditional.data(), traditional.size(), kGbk), kBig5);
}

std::string ToSimplifiedGbk(const char* source, size_t length) {
    const std::string gbk = FromWideText(ToWideText(source, length, kBig5), kGbk);
    return MapChinese(gbk, kSimplifiedLocale, LCMAP_SIMPLIFIED_CHINESE);
}

// The longest start of a GBK or Big5 text, no longer than the limit, that ends on a character boundary.
size_t DoubleByteCut(const std::string& text, size_t limit) {
    size_t kept = 0;
    while (kept < text.size()) {
        const size_t step = pavlet::CharacterSize(text, kept);
        if (kept + step > limit) break;
        kept += step;
    }
    return kept;
}

// The same for a text in any code page, converted from the wide text: whole UTF-8 sequences, or for other pages
// whole characters as the page writes them, one wide character (or surrogate pair) at a time up to the limit.
size_t WholeCharacterCut(const pavlet::WideString& wide, const std::string& text, UINT codePage, size_t limit) {
    if (text.size() <= limit) return text.size();
    if (codePage == CP_UTF8) {
        size_t kept = limit;
        while (kept > 0 && (static_cast<BYTE>(text[kept]) & 0xC0) == 0x80) --kept;
        return kept;
    }
    size_t kept = 0;
    for (size_t i = 0; i < wide.size();) {
        const size_t units = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() ? 2 : 1;
        const int bytes =
            WideCharToMultiByte(codePage, 0, wide.data() + i, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
        if (bytes <= 0 || kept + static_cast<size_t>(bytes) > limit) break;
        kept += static_cast<size_t>(bytes);
        i += units;
    }
    return kept;
}

// The length and size rules that both directions share, around the conversion itself. A result that is cut ends
// on a whole character, so that no lone lead byte joins with whatever the next reader puts after it.
template <class Convert>
int ConvertChinese(const char* source, int length, char* destination, int size, Convert convert) {
    if (destination == nullptr || size == 0) return 0;
    if (source == nullptr || length == 0 || length < -1) {
        if (size > 0 && length != -1 && source != destination) destination[0] = '\0';
        return 0;
    }
    const bool terminated = length == -1;
    const size_t count = terminated ? std::strlen(source) : static_cast<size_t>(length);
    const long long room = size >= 0 ? size : terminated ? static_cast<long long>(count) + 1 : length;
    if (!terminated && source != destination && room > 0) destination[0] = '\0';
    if (room < 1) return 0;
    const std::string converted = convert(source, count);
    const size_t limit = static_cast<size_t>(terminated ? room - 1 : room);
    const size_t written = converted.size() <= limit ? converted.size() : DoubleByteCut(converted, limit);
    std::memcpy(destination, converted.data(), written);
    if (written < static_cast<size_t>(room)) destination[written] = '\0';
    return static_cast<int>(written);
}

// A zero-terminated text through UTF-16 into a destination of the given size (negative: its length + 1).
int ConvertThroughWide(const char* source, UINT from, char* destination, int size, UINT to) {
    if (destination == nullptr || size == 0) return 0;
    destination[0] = '\0';
    if (source == nullptr) return 0;
    const size_t length = std::strlen(source);
    const pavlet::WideString wide = ToWideText(source, length, from);
    if (wide.empty()) return 0;
    const size_t limit = size > 0 ? static_cast<size_t>(size) - 1 : length;
    const std::string converted = FromWideText(wide, to);
    const size_t count = WholeCharacterCut(wide, converted, to, limit);
    std::memcpy(destination, converted.data(), count);
    destination[count] = '\0';
    return static_cast<int>(count);
}

}  // namespace

int GbToBig5(const char* source, int length, char* destination, int size) {
    return ConvertChinese(source, length, destination, size, ToTraditionalBig5);
}

int Big5ToGb(const char* source, int length, char* destination, int size) {
    return ConvertChinese(source, length, destination, size, ToSimplifiedGbk);
}

void ConvertGbBig5InPlace(char* text, int size, UINT fromCodePage, UINT toCodePage, BOOL flag) {
    const bool pair = (fromCodePage == kGbk && toCodePage == kBig5) || (fromCodePage == kBig5 && toCodePage == kGbk);
    if (!pair || text == nullptr || size < 1) return;
    const bool toBig5 = (fromCodePage == kGbk && flag) || (fromCodePage == kBig5 && !flag);
    // The whole result is made first, so that one that would not fit leaves the text as it is rather than cut.
    const size_t length = strnlen(text, static_cast<size_t>(size));
    if (length == static_cast<size_t>(size)) return;
    const std::string converted = toBig5 ? ToTraditionalBig5(text, length) : ToSimplifiedGbk(text, length);
    if (converted.size() >= static_cast<size_t>(size)) return;
    std::memcpy(text, converted.data(), converted.size());
    text[converted.size()] = '\0';
}

int Utf8ToCodePage(const char* utf8, UINT codePage, char* destination, int size) {
    return ConvertThroughWide(utf8, CP_UTF8, destination, size, codePage);
}

int CodePageToUtf8(const char* text, UINT codePage, char* destination, int size) {
    return ConvertThroughWide(text, codePage, destination, size, CP_UTF8);
}

int ConvertCodePage(const char* text, UINT fromCodePage, char* destination, int size, UINT toCodePage) {
    return ConvertThroughWide(text, fromCodePage, destination, size, toCodePage);
}
