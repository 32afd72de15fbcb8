// CRegistry: its keys, and integers and strings.

#include "pavlet/host/registry.h"

#include <cstring>
#include <vector>

#include "host/key_closer.h"
#include "pavlet/platform/own_module.h"

namespace {

constexpr REGSAM kAccess = 0x2001F;  // read and write
constexpr int kResourceTextSize = 1024;

using pavlet::host::KeyCloser;

HKEY CreateKey(HKEY parent, const char* name) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key, &disposition) !=
        ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

}  // namespace

CRegistry::CRegistry() = default;

CRegistry::~CRegistry() = default;

void CRegistry::SetRegistryKey(const char* key) {
    m_strRegistryKey = key ? key : "";
    const std::string& text = m_strRegistryKey.str();
    const size_t separator = text.find_first_of("\\/");
    const std::string_view whole(text);
    m_strCompany = CString(whole.substr(0, separator));
    m_strProduct = CString(separator == std::string::npos ? std::string_view() : whole.substr(separator + 1));
    if (m_strCompany.IsEmpty()) m_strCompany = "Unknown Company";
    if (m_strProduct.IsEmpty()) m_strProduct = "Unknown Product";
}

void CRegistry::SetRegistryKey(UINT resourceId) {
    char text[kResourceTextSize] = {};
    LoadStringA(pavlet::LibraryModule(), resourceId, text, sizeof text);
    SetRegistryKey(text);
}

HKEY CRegistry::GetAppRegistryKey() {
    HKEY software = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, kAccess, &software) != ERROR_SUCCESS) return nullptr;
    const KeyCloser softwareCloser{software};
    HKEY company = CreateKey(software, m_strCompany);
    if (!company) return nullptr;
    const KeyCloser companyCloser{company};
    return CreateKey(company, m_strProduct);
}

HKEY CRegistry::GetSectionKey(const char* section) {
    HKEY application = GetAppRegistryKey();
    if (!application) return nullptr;
    const KeyCloser closer{application};
    return CreateKey(application, section);
}

UINT CRegistry::GetProfileInt(const char* section, const char* entry, int defaultValue) {
    const KeyCloser key{GetSectionKey(section)};
    if (!key.key) return static_cast<UINT>(defaultValue);
    // A shorter value fills only the low bytes; the rest stay zero.
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExA(key.key, entry, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) {
        return static_cast<UINT>(defaultValue);
    }
    return value;
}

BOOL CRegistry::WriteProfileInt(const char* section, const char* entry, int value) {
    const KeyCloser key{GetSectionKey(section)};
    return key.key && RegSetValueExA(key.key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                     sizeof value) == ERROR_SUCCESS;
}

CString CRegistry::GetProfileString(const char* section, const char* entry, const char* defaultText) {
    const KeyCloser key{GetSectionKey(section)};
    DWORD size = 0;
    if (!key.key || RegQueryValueExA(key.key, entry, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return defaultText;
    }
    // One byte more than the value has, so that a value stored without its terminator still ends inside the buffer.
    std::vector<char> text(size + 1, '\0');
    if (RegQueryValueExA(key.key, entry, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS) {
        return defaultText;
    }
    return CString(text.data());
}

BOOL CRegistry::WriteProfileString(const char* section, const char* entry, const char* value) {
    if (!entry) {
        const KeyCloser application{GetAppRegistryKey()};
        return application.key && RegDeleteKeyA(application.key, section) == ERROR_SUCCESS;
    }
    const KeyCloser key{GetSectionKey(section)};
    if (!key.key) return FALSE;
    if (!value) return RegDeleteValueA(key.key, entry) == ERROR_SUCCESS;
    const auto size = static_cast<DWORD>(std::strlen(value) + 1);
    return RegSetValueExA(key.key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size) == ERROR_SUCCESS;
}
