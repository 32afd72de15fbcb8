#include "pavlet/platform/ole_strings.h"

#include <cstdlib>
#include <cstring>

namespace {

// The 32-bit byte count that comes before the characters.
DWORD* Header(BSTR text) {
    return reinterpret_cast<DWORD*>(text) - 1;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    const size_t bytes = size_t{length} * sizeof(OLECHAR);
    if (bytes > 0xFFFFFFFFu - sizeof(OLECHAR)) return nullptr;
    auto* header = static_cast<DWORD*>(std::malloc(sizeof(DWORD) + bytes + sizeof(OLECHAR)));
    if (header == nullptr) return nullptr;
    *header = static_cast<DWORD>(bytes);
    auto* result = reinterpret_cast<BSTR>(header + 1);
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = 0;
    return result;
}

// A new block in place of realloc, since the text may come from the old one.
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    BSTR result = SysAllocStringLen(text, length);
    if (result == nullptr) return FALSE;
    SysFreeString(*target);
    *target = result;
    return TRUE;
}

void SysFreeString(BSTR text) {
    if (text) std::free(Header(text));
}

UINT SysStringLen(BSTR text) {
    return text ? *Header(text) / sizeof(OLECHAR) : 0;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT length = 0;
    while (text[length]) ++length;
    return SysAllocStringLen(text, length);
}

// Any byte count, odd ones too; two zero bytes follow the text, so that it still ends in a whole zero unit.
BSTR SysAllocStringByteLen(const char* bytes, UINT length) {
    if (length > 0xFFFFFFFFu - 2 * sizeof(OLECHAR)) return nullptr;
    auto* header = static_cast<DWORD*>(std::malloc(sizeof(DWORD) + size_t{length} + sizeof(OLECHAR) + 1));
    if (header == nullptr) return nullptr;
    *header = length;
    char* result = reinterpret_cast<char*>(header + 1);
    if (bytes)
        std::memcpy(result, bytes, length);
    else
        std::memset(result, 0, length);
    std::memset(result + length, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(result);
}

UINT SysStringByteLen(BSTR text) {
    return text ? *Header(text) : 0;
}
