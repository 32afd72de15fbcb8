// The system's name and version as texts.

#include <cstring>
#include <string>

#include "host/system_status.h"
#include "pavlet/host/system_status.h"
#include "pavlet/platform/format.h"
#include "platform/ascii_case.h"
#include "platform/bounded_text.h"

namespace pavlet {
namespace {

std::string Windows9xName(const OSVERSIONINFOEXA& version) {
    if (version.dwMajorVersion != 4) return "";
    const char mark = version.szCSDVersion[0] ? version.szCSDVersion[1] : '\0';
    switch (version.dwMinorVersion) {
        case 0:
            return mark == 'C' || mark == 'B' ? "Windows 95 OSR2" : "Windows 95";
        case 10:
            return mark == 'A' ? "Windows 98 SE" : "Windows 98";
        case 90:
            return "Windows Me";
        default:
            return "";
    }
}

std::string NtName(const OSVERSIONINFOEXA& version) {
    const DWORD major = version.dwMajorVersion;
    if (major <= 4) return "Windows NT";
    if (major == 5 && version.dwMinorVersion == 0) return "Windows 2000";
    if (major == 5 && version.dwMinorVersion == 1) return "Windows XP";
    if (major == 5 && version.dwMinorVersion == 2) return "Windows 2003";
    if (major == 6) return "Windows Vista";
    if (major == 7) return "Windows7";
    return "";
}

std::string NtEdition(const OSVERSIONINFOEXA& version, bool extended, const char* productType) {
    if (extended) {
        if (version.wProductType == VER_NT_WORKSTATION) {
            return version.wSuiteMask & VER_SUITE_PERSONAL ? " Personal" : " Professional";
        }
        if (version.wProductType != VER_NT_SERVER) return "";
        if (version.wSuiteMask & VER_SUITE_DATACENTER) return " DataCenter Server";
        return version.wSuiteMask & VER_SUITE_ENTERPRISE ? " Advanced Server" : " Server";
    }
    if (!productType) return "";
    if (EqualNoCase(productType, "WINNT")) return " Professional";
    if (EqualNoCase(productType, "LANMANNT")) return " Server";
    if (EqualNoCase(productType, "SERVERNT")) return " Advanced Server";
    return "";
}

// The product type that systems without the extended record keep in the registry.
std::string RegistryProductType() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
        return "";
    }
    char text[80] = {};
    DWORD size = sizeof text - 1;
    const LONG result = RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(text) : "";
}

// The extended record, or the basic one when the system knows only that; false when it answers neither.
bool QueryVersion(OSVERSIONINFOEXA& version, bool& extended) {
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    extended = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)) != FALSE;
    if (extended) return true;
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)) != FALSE;
}

}  // namespace

std::string OsVersionText(const OSVERSIONINFOEXA& version, bool extended, const char* productType) {
    char servicePack[sizeof version.szCSDVersion + 1] = {};
    std::memcpy(servicePack, version.szCSDVersion, sizeof version.szCSDVersion);
    switch (version.dwPlatformId) {
        case VER_PLATFORM_WIN32s:
            return "Win32s";
        case VER_PLATFORM_WIN32_WINDOWS:
            return Windows9xName(version);
        case VER_PLATFORM_WIN32_NT: {
            std::string text = NtName(version) + NtEdition(version, extended, productType);
            if (version.dwMajorVersion > 4) {
                return text + Format(" %s (Build %d)", servicePack, static_cast<int>(version.dwBuildNumber & 0xFFFF));
            }
            return text + Format(" version %d.%d %s (Build %d)\n", static_cast<int>(version.dwMajorVersion),
                                 static_cast<int>(version.dwMinorVersion), servicePack,
                                 static_cast<int>(version.dwBuildNumber & 0xFFFF));
        }
        default:
            return "";
    }
}

}  // namespace pavlet

using namespace pavlet;

char* GetOsVer(char* buffer, DWORD size) {
    if (!buffer || size == 0) return buffer;
    *buffer = '\0';
    OSVERSIONINFOEXA version;
    bool extended = false;
    if (!QueryVersion(version, extended)) return buffer;
    const std::string productType =
        !extended && version.dwPlatformId == VER_PLATFORM_WIN32_NT ? RegistryProductType() : std::string();
    CopyBounded(buffer, size, OsVersionText(version, extended, productType.c_str()).c_str());
    return buffer;
}

char* GetOsVerEx(char* buffer, DWORD size) {
    if (!buffer || size == 0) return buffer;
    *buffer = '\0';
    OSVERSIONINFOEXA version;
    bool extended = false;
    if (QueryVersion(version, extended)) {
        CopyBounded(buffer, size,
                    Format("%d.%d.%d", static_cast<int>(version.dwMajorVersion),
                           static_cast<int>(version.dwMinorVersion), static_cast<int>(version.dwBuildNumber)));
    }
    return buffer;
}
