#include <cstring>

#include "foundation/path_limits.h"
#include "pavlet/foundation/paths.h"

using namespace pavlet;

int FileTimeToTime(const FILETIME* fileTime, time_t* result) {
    if (!fileTime || !result) return 0;
    SYSTEMTIME system;
    *result = 0;
    if (!FileTimeToSystemTime(fileTime, &system)) return 0;
    std::tm fields{};
    fields.tm_year = system.wYear - 1900;
    fields.tm_mon = system.wMonth - 1;
    fields.tm_mday = system.wDay;
    fields.tm_hour = system.wHour;
    fields.tm_min = system.wMinute;
    fields.tm_sec = system.wSecond;
    fields.tm_isdst = 0;
    // The fields are read as standard local time, which lies the zone's offset from the UTC that they hold.
    const time_t local = std::mktime(&fields);
    if (local == static_cast<time_t>(-1)) return 0;
    *result = local - _timezone;
    return *result != 0;
}

time_t GetFileModifyTime(const char* path) {
    std::string text;
    if (!WholePath(path, text)) return 0;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(text.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    time_t modified = 0;
    FileTimeToTime(&found.ftLastWriteTime, &modified);
    return modified;
}
