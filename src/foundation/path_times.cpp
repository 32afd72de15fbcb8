#include <cstring>

#include "foundation/path_limits.h"
#include "pavlet/foundation/date_time.h"
#include "pavlet/foundation/paths.h"

using namespace pavlet;

int FileTimeToTime(const FILETIME* fileTime, time_t* result) {
    if (!fileTime || !result) return 0;
    SYSTEMTIME system;
    *result = 0;
    if (!FileTimeToSystemTime(fileTime, &system)) return 0;
    // The fields are read as standard local time, which lies the zone's offset from the UTC that they hold.
    const time_t local =
        MakeTime(system.wYear, system.wMonth, system.wDay, system.wHour, system.wMinute, system.wSecond);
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
