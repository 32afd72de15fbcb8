#include "pavlet/platform/encoding.h"

#include <climits>

namespace pavlet {
namespace {

// The system calls count in int; a longer text is refused whole rather than converted in pieces.
bool Countable(size_t size) {
    return size <= static_cast<size_t>(INT_MAX);
}

}  // namespace

WideString ToWide(std::string_view text, UINT codePage) {
    if (text.empty() || !Countable(text.size())) return {};
    const int size = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    WideString wide(static_cast<size_t>(needed), WCHAR{});
    wide.resize(static_cast<size_t>(MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), needed)));
    return wide;
}

std::string FromWide(WideStringView wide, UINT codePage) {
    if (wide.empty() || !Countable(wide.size())) return {};
    const int size = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string text(static_cast<size_t>(needed), '\0');
    text.resize(static_cast<size_t>(
        WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), needed, nullptr, nullptr)));
    return text;
}

std::string AnsiFromUtf8(std::string_view text) {
    return FromWide(ToWide(text, CP_UTF8));
}

std::string Utf8FromAnsi(std::string_view text) {
    return FromWide(ToWide(text), CP_UTF8);
}

bool IsValidUtf8(std::string_view text) {
    if (text.empty()) return true;
    if (!Countable(text.size())) return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) >
           0;
}

}  // namespace pavlet
