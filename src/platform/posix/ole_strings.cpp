// BSTR texts: a 32-bit byte count, the UTF-16 units, and a terminating unit that the count leaves out.

#include <cstdlib>
#include <cstring>

#include "pavlet/platform/ole_automation.h"

namespace {

constexpr size_t kPrefix = sizeof(UINT);

BSTR AllocateBytes(const void* bytes, UINT byteLength) {
    // Two terminating bytes, so that a text of an odd byte length still ends in a whole zero unit.
    auto* block = static_cast<char*>(std::malloc(kPrefix + size_t{byteLength} + sizeof(WCHAR) + 1));
    if (!block) return nullptr;
    std::memcpy(block, &byteLength, kPrefix);
    if (bytes) {
        std::memcpy(block + kPrefix, bytes, byteLength);
    } else {
        std::memset(block + kPrefix, 0, byteLength);
    }
    std::memset(block + kPrefix + byteLength, 0, sizeof(WCHAR) + 1);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

char* BlockOf(BSTR text) {
    return reinterpret_cast<char*>(text) - kPrefix;
}

}  // namespace

BSTR SysAllocString(const WCHAR* text) {
    if (!text) return nullptr;
    UINT length = 0;
    while (text[length]) ++length;
    return SysAllocStringLen(text, length);
}

BSTR SysAllocStringLen(const WCHAR* text, UINT length) {
    return AllocateBytes(text, length * static_cast<UINT>(sizeof(WCHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) {
    return AllocateBytes(bytes, length);
}

INT SysReAllocStringLen(BSTR* text, const WCHAR* source, UINT length) {
    if (!text) return FALSE;
    BSTR replacement = SysAllocStringLen(source, length);
    if (!replacement) return FALSE;
    SysFreeString(*text);
    *text = replacement;
    return TRUE;
}

void SysFreeString(BSTR text) {
    if (text) std::free(BlockOf(text));
}

UINT SysStringByteLen(BSTR text) {
    if (!text) return 0;
    UINT bytes;
    std::memcpy(&bytes, BlockOf(text), kPrefix);
    return bytes;
}

UINT SysStringLen(BSTR text) {
    return SysStringByteLen(text) / static_cast<UINT>(sizeof(WCHAR));
}
