// The BIOS date and version as they stand in the BIOS area of physical memory.

#include <cstring>
#include <vector>

#include "host/smbios.h"
#include "pavlet/platform/system_services.h"

namespace pavlet {
namespace {

constexpr ULONG_PTR kBiosArea = 0xF0000;
constexpr DWORD kBiosAreaSize = 0xFFFF;
constexpr DWORD kTextSize = 127;

// Accepts the 127 bytes at the offset when they hold a text of printable characters with the marks at their places.
bool Accept(const char*& view, DWORD size, DWORD offset, char mark, size_t first, size_t second) {
    if (!view || offset > size || size - offset < kTextSize) return false;
    char text[kTextSize + 1] = {};
    std::memcpy(text, view + offset, kTextSize);
    const size_t length = std::strlen(text);
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    }
    if (length <= second || text[first] != mark || text[second] != mark) return false;
    view += offset;
    return true;
}

}  // namespace

BOOL FindBiosDateSlash(const char*& view, DWORD size) {
    return Accept(view, size, 0xEC71, '/', 2, 5);
}

BOOL FindBiosDateDash(const char*& view, DWORD size) {
    return Accept(view, size, 0xF478, '-', 2, 7);
}

BOOL FindBiosVersionDots(const char*& view, DWORD size) {
    for (const DWORD offset : {0x6577u, 0x7196u, 0x7550u}) {
        if (Accept(view, size, offset, '.', 7, 11)) return TRUE;
    }
    return FALSE;
}

LONG ProbeBiosDate() {
    std::vector<char> area(kBiosAreaSize);
    const LONG status = CopyPhysicalMemory(kBiosArea, area.data(), kBiosAreaSize);
    if (status != 0) return status;
    const char* view = area.data();
    if (!FindBiosDateSlash(view, kBiosAreaSize) && !FindBiosDateDash(view, kBiosAreaSize)) {
        FindBiosVersionDots(view, kBiosAreaSize);
    }
    return status;
}

}  // namespace pavlet
