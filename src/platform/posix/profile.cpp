// The private profile calls over ProfileDocument.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pavlet/platform/file_io.h"
#include "platform/posix/errors.h"
#include "platform/posix/profile_document.h"
#include "platform/posix/registry_store.h"

namespace pavlet::posix {
namespace {

// Writers in this process take turns, so that no change is made on a file that another is replacing.
std::mutex g_writeLock;

ProfileDocument ReadDocument(const char* path) {
    return ProfileDocument(ReadWholeFile(path).value_or(std::string()));
}

// Copies a text, cut to fit; the result is what the profile calls return for it.
DWORD CopyText(std::string_view text, char* buffer, DWORD size) {
    if (size == 0) return 0;
    const size_t length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

// Names one after the other, each terminated, and a final zero. A list that does not fit is cut after as much of it
// as fits, with both zeros still written.
DWORD CopyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
    if (size == 0) return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (const std::string& name : names) {
        if (used + name.size() + 2 > size) {
            const DWORD room = size - 2 - used;
            std::memcpy(buffer + used, name.data(), room);
            buffer[size - 2] = buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + used, name.c_str(), name.size() + 1);
        used += static_cast<DWORD>(name.size() + 1);
    }
    buffer[used] = '\0';
    if (used == 0) buffer[1] = '\0';
    return used;
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultText, char* buffer, DWORD size,
                               const char* path) {
    if (!buffer || !path) return 0;
    const ProfileDocument document = ReadDocument(path);
    if (!section) return CopyList(document.SectionNames(), buffer, size);
    if (!key) return CopyList(document.KeyNames(section), buffer, size);
    if (const std::optional<std::string> value = document.Value(section, key)) return CopyText(*value, buffer, size);
    std::string_view fallback = defaultText ? defaultText : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return CopyText(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* path) {
    char text[64];
    if (!section || !key || GetPrivateProfileStringA(section, key, "", text, sizeof text, path) == 0) {
        return static_cast<UINT>(defaultValue);
    }
    const char* digits = text;
    const bool negative = *digits == '-';
    if (*digits == '-' || *digits == '+') ++digits;
    int base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits += 2;
    }
    const unsigned long long number = std::strtoull(digits, nullptr, base);  // stops at the first non-digit
    const auto value = static_cast<UINT>(number);
    return negative ? 0u - value : value;
}

DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* path) {
    return buffer && path ? CopyList(ReadDocument(path).SectionNames(), buffer, size) : 0;
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path) {
    if (!section || !path) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(g_writeLock);
    ProfileDocument document = ReadDocument(path);
    if (!key) {
        if (!document.RemoveSection(section)) return TRUE;
    } else if (!value) {
        if (!document.RemoveKey(section, key)) return TRUE;
    } else {
        document.SetValue(section, key, value);
    }
    return pavlet::WriteWholeFile(path, document.Text()) ? TRUE : FALSE;
}
