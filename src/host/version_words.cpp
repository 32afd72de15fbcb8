// Version numbers packed into 16-bit words, and an integer written into an INI file.

#include <cmath>
#include <cstdlib>
#include <string>

#include "pavlet/host/file_helpers.h"
#include "pavlet/platform/format.h"
#include "platform/bounded_text.h"

unsigned short VersionString2Word(const char* text, unsigned short* build) {
    int parts[3] = {};
    const char* at = text ? text : "";
    for (int i = 0; i < 3 && at; ++i) {
        parts[i] = std::atoi(at);
        at = std::strchr(at, '.');
        if (at) ++at;
    }
    if (build) *build = static_cast<unsigned short>(parts[2]);
    return static_cast<unsigned short>((parts[0] << 8) + parts[1]);
}

void VersionWordString(unsigned short version, unsigned short build, char* buffer, DWORD size) {
    pavlet::CopyBounded(buffer, size, pavlet::Format("%d.%02d.%d", version >> 8, version & 0xFF, build));
}

unsigned short FloatVersionToWord(float version) {
    const int major = static_cast<int>(version) & 0xFF;
    const int minor =
        static_cast<int>(std::lround((version - static_cast<float>(static_cast<int>(version))) * 100)) & 0xFF;
    return static_cast<unsigned short>(major * 256 + minor);
}

BOOL WritePrivateProfileInt(const char* section, const char* key, int value, const char* path) {
    char text[260];
    pavlet::CopyBounded(text, sizeof text, pavlet::Format("%d", value));
    return WritePrivateProfileStringA(section, key, text, path);
}
