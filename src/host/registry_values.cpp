// CRegistry: binary values, structures and string arrays.

#include <cstring>
#include <memory>
#include <vector>

#include "host/key_closer.h"
#include "pavlet/host/registry.h"

using pavlet::host::KeyCloser;

BOOL CRegistry::GetProfileBinary(const char* section, const char* entry, BYTE** data, UINT* count) {
    *data = nullptr;
    *count = 0;
    const KeyCloser key{GetSectionKey(section)};
    if (!key.key) return FALSE;
    DWORD size = 0;
    const LONG sized = RegQueryValueExA(key.key, entry, nullptr, nullptr, nullptr, &size);
    *count = size;
    if (sized != ERROR_SUCCESS) return FALSE;
    std::unique_ptr<BYTE[]> bytes(new BYTE[size ? size : 1]);
    if (RegQueryValueExA(key.key, entry, nullptr, nullptr, bytes.get(), &size) != ERROR_SUCCESS) return FALSE;
    *count = size;
    *data = bytes.release();
    return TRUE;
}

UINT CRegistry::GetProfileBinary(const char* section, const char* entry, void* buffer, UINT size) {
    BYTE* data = nullptr;
    UINT count = 0;
    if (!GetProfileBinary(section, entry, &data, &count)) return 0;
    const std::unique_ptr<BYTE[]> owned(data);
    if (size > 0) {
        std::memset(buffer, 0, size);
        std::memcpy(buffer, data, count < size ? count : size);
    }
    return size;
}

BOOL CRegistry::GetProfileBinary(const char* section, const char* entry, CByteArray& bytes) {
    BYTE* data = nullptr;
    UINT count = 0;
    if (!GetProfileBinary(section, entry, &data, &count)) return FALSE;
    const std::unique_ptr<BYTE[]> owned(data);
    bytes.SetSize(count);
    if (count > 0) std::memcpy(bytes.GetData(), data, count);
    return TRUE;
}

BOOL CRegistry::WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT count) {
    const KeyCloser key{GetSectionKey(section)};
    return key.key && RegSetValueExA(key.key, entry, 0, REG_BINARY, data, count) == ERROR_SUCCESS;
}

BOOL CRegistry::WriteProfileBinary(const char* section, const char* entry, const CByteArray& bytes) {
    return WriteProfileBinary(section, entry, bytes.GetData(), static_cast<UINT>(bytes.GetSize()));
}

BOOL CRegistry::GetProfileStruct(const char* section, const char* entry, void* buffer, UINT size,
                                 const void* defaults) {
    if (GetProfileBinary(section, entry, buffer, size) == size) return TRUE;
    if (size != 0) {
        if (defaults) {
            std::memcpy(buffer, defaults, size);
        } else {
            std::memset(buffer, 0, size);
        }
    }
    return FALSE;
}

BOOL CRegistry::WriteProfileStruct(const char* section, const char* entry, const void* buffer, UINT size) {
    return WriteProfileBinary(section, entry, static_cast<const BYTE*>(buffer), size);
}

BOOL CRegistry::GetStringArrayFromRegistry(HKEY key, const char* entry, CStringArray& strings) {
    DWORD largest = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &largest, nullptr,
                         nullptr) != ERROR_SUCCESS) {
        return FALSE;
    }
    // Two zeros beyond the data, so that a list that lost its terminators still ends inside the block.
    std::vector<char> data(largest + 2, '\0');
    DWORD type = 0;
    DWORD size = largest;
    if (RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ) {
        return FALSE;
    }
    strings.RemoveAll();
    for (const char* text = data.data(); *text != '\0'; text += std::strlen(text) + 1) strings.Add(text);
    return TRUE;
}

BOOL CRegistry::SetStringArrayIntoRegistry(HKEY key, const char* entry, const CStringArray& strings) {
    std::vector<char> data;
    for (INT_PTR i = 0; i < strings.GetSize(); ++i) {
        const CString& text = strings.GetAt(i);
        data.insert(data.end(), text.GetString(), text.GetString() + text.GetLength() + 1);
    }
    data.push_back('\0');
    return RegSetValueExA(key, entry, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

BOOL CRegistry::GetProfileStringArray(const char* section, const char* entry, CStringArray& strings) {
    const KeyCloser key{GetSectionKey(section)};
    return key.key && GetStringArrayFromRegistry(key.key, entry, strings);
}

BOOL CRegistry::WriteProfileStringArray(const char* section, const char* entry, const CStringArray& strings) {
    const KeyCloser key{GetSectionKey(section)};
    return key.key && SetStringArrayIntoRegistry(key.key, entry, strings);
}
