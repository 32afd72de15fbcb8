// The kind of drive that holds a path: this system has no drive letters, but its mount table says which file
// systems come over the network.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pavlet/platform/system_services.h"

namespace {

// File-system types whose data lives on another machine.
bool IsNetworkType(const std::string& type) {
    static const char* const kTypes[] = {"nfs",    "nfs4",       "cifs",           "smb3",     "smbfs",
                                         "ncpfs",  "afs",        "ceph",           "9p",       "glusterfs",
                                         "lustre", "fuse.sshfs", "fuse.glusterfs", "fuse.s3fs"};
    for (const char* known : kTypes)
        if (type == known) return true;
    return false;
}

// A field of the mount table with its octal escapes (a blank is written as \040) undone.
std::string Unescaped(const char* field) {
    std::string text;
    for (const char* p = field; *p != '\0'; ++p) {
        if (p[0] == '\\' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7') {
            text += static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
            p += 3;
        } else {
            text += *p;
        }
    }
    return text;
}

// Whether the mount point holds the path: the same folder or one of its descendants.
bool Holds(const std::string& mountPoint, const char* path) {
    const size_t length = mountPoint.size();
    if (std::strncmp(path, mountPoint.c_str(), length) != 0) return false;
    return mountPoint == "/" || path[length] == '\0' || path[length] == '/';
}

}  // namespace

// A path is on the file system of the longest mount point that holds it, the last mount of it winning; a relative
// path is taken from the current folder.
UINT GetDriveTypeA(const char* root) {
    if (root == nullptr || root[0] == '\0') return DRIVE_NO_ROOT_DIR;
    std::string absolute;
    if (root[0] != '/') {
        char folder[4096];
        if (getcwd(folder, sizeof folder) == nullptr) return DRIVE_NO_ROOT_DIR;
        absolute = std::string(folder) + "/" + root;
        root = absolute.c_str();
    }
    std::FILE* mounts = std::fopen("/proc/self/mounts", "re");
    if (mounts == nullptr) return DRIVE_FIXED;
    size_t best = 0;
    bool remote = false;
    char line[4096];
    while (std::fgets(line, sizeof(line), mounts) != nullptr) {
        char source[1024], point[1024], type[256];
        if (std::sscanf(line, "%1023s %1023s %255s", source, point, type) != 3) continue;
        const std::string mountPoint = Unescaped(point);
        if (!Holds(mountPoint, root) || mountPoint.size() < best) continue;
        best = mountPoint.size();
        remote = IsNetworkType(type);
    }
    std::fclose(mounts);
    return remote ? DRIVE_REMOTE : DRIVE_FIXED;
}
