#include "support/fixtures.h"

#include <dirent.h>

namespace pavlet::test {

bool IsWindows() {
    return false;
}

bool IsWine() {
    return false;
}

namespace {

int CountEntries(const char* path) {
    DIR* folder = opendir(path);
    if (!folder) return -1;
    int count = 0;
    while (const dirent* entry = readdir(folder)) count += entry->d_name[0] != '.';
    closedir(folder);
    return count;
}

}  // namespace

int ProcessThreadCount() {
    return CountEntries("/proc/self/task");
}

int ProcessDescriptorCount() {
    // Less the one that the listing itself holds open.
    return CountEntries("/proc/self/fd") - 1;
}

}  // namespace pavlet::test
