#include "pavlet/foundation/code_page.h"

#include <cstring>
#include <string>
#include <vector>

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

// The length and size rules that both directions share, around the conversion itself.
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
    size_t written = converted.size();
    if (terminated && written > static_cast<size_t>(room) - 1) written = static_cast<size_t>(room) - 1;
    if (written > static_cast<size_t>(room)) written = static_cast<size_t>(room);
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
    const int limit = size > 0 ? size : static_cast<int>(length) + 1;
    int count =
        WideCharToMultiByte(to, 0, wide.data(), static_cast<int>(wide.size()), destination, limit, nullptr, nullptr);
    if (count > limit - 1) count = limit - 1;
    if (count < 0) count = 0;
    destination[count] = '\0';
    return count;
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
    std::vector<char> converted(static_cast<size_t>(size), '\0');
    const bool toBig5 = (fromCodePage == kGbk && flag) || (fromCodePage == kBig5 && !flag);
    const int written =
        toBig5 ? GbToBig5(text, -1, converted.data(), size) : Big5ToGb(text, -1, converted.data(), size);
    if (written < 0 || written >= size) return;
    std::memcpy(text, converted.data(), static_cast<size_t>(written));
    text[written] = '\0';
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
