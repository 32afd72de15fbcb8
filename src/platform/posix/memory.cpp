#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pavlet/platform/system.h"

namespace {

std::string ReadMappings() {
    std::string text;
    const int file = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (file < 0) return text;
    char block[8192];
    for (ssize_t got; (got = read(file, block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(got));
    close(file);
    return text;
}

// Whether every byte from the start up to the end lies in mappings, one after the other, that allow the access.
bool Covered(UINT_PTR start, UINT_PTR size, char access, size_t column) {
    if (size == 0) return true;
    if (start + size < start) return false;
    const UINT_PTR end = start + size;
    const std::string mappings = ReadMappings();
    UINT_PTR reached = start;
    for (size_t line = 0; line < mappings.size() && reached < end;) {
        unsigned long low = 0, high = 0;
        char permissions[5] = {};
        if (std::sscanf(mappings.c_str() + line, "%lx-%lx %4s", &low, &high, permissions) == 3 && low <= reached &&
            reached < high) {
            if (permissions[column] != access) return false;
            reached = high;
        }
        const size_t next = mappings.find('\n', line);
        line = next == std::string::npos ? mappings.size() : next + 1;
    }
    return reached >= end;
}

}  // namespace

BOOL IsBadReadPtr(const void* pointer, UINT_PTR size) {
    return !Covered(reinterpret_cast<UINT_PTR>(pointer), size, 'r', 0);
}

BOOL IsBadWritePtr(void* pointer, UINT_PTR size) {
    return !Covered(reinterpret_cast<UINT_PTR>(pointer), size, 'w', 1);
}
