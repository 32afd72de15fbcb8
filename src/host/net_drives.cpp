// Mapped network drives: their state, and touching them so that the system reconnects them.

#include <cstring>

#include "pavlet/host/file_helpers.h"
#include "platform/ascii_case.h"

namespace {

constexpr int kNameSize = 260;
constexpr int kReadWrite = 6;

void ToAnsi(const WCHAR* wide, char (&text)[kNameSize]) {
    text[0] = '\0';
    if (!wide) return;
    const int written = WideCharToMultiByte(CP_ACP, 0, wide, -1, text, kNameSize, nullptr, nullptr);
    text[written > 0 ? std::min(written, kNameSize - 1) : 0] = '\0';
}

bool SameName(const char* left, const char* right) {
    return left && right && pavlet::EqualNoCase(left, right);
}

// Frees the enumeration's buffer at the end of the scope.
struct NetBuffer {
    BYTE* bytes = nullptr;
    ~NetBuffer() {
        if (bytes) NetApiBufferFree(bytes);
    }
};

}  // namespace

int GetNetUseStatus(const char* local, const char* remote) {
    NetBuffer buffer;
    DWORD read = 0, total = 0, resume = 0;
    if (NetUseEnum(nullptr, 2, &buffer.bytes, MAX_PREFERRED_LENGTH, &read, &total, &resume) != NERR_Success) {
        return NETUSE_ENUMFAILED;
    }
    const auto* uses = reinterpret_cast<const USE_INFO_2*>(buffer.bytes);
    const bool byLocal = local && *local;
    for (DWORD i = 0; uses && i < read; ++i) {
        char name[kNameSize];
        ToAnsi(byLocal ? uses[i].ui2_local : uses[i].ui2_remote, name);
        if (!SameName(name, byLocal ? local : remote)) continue;
        return uses[i].ui2_status <= 5 ? static_cast<int>(uses[i].ui2_status) + 1 : NETUSE_OTHERSTATE;
    }
    return NETUSE_NOTFOUND;
}

int NetUseReconnect(const char* local) {
    if (local) _access(local, kReadWrite);
    return GetNetUseStatus(local, nullptr);
}

int GetRemovableFileStatus(const char* path) {
    if (!path || std::strlen(path) < 2) return NETUSE_CONNECTED;
    // A path on a file system that is not remote is on no network drive. A UNC name goes by the status of the
    // connection below, as does a path on a remote drive.
    const bool unc = path[0] == '\\' && path[1] == '\\';
    if (!unc && GetDriveTypeA(path) != DRIVE_REMOTE) return NETUSE_CONNECTED;
    const char drive[3] = {path[0], ':', '\0'};
    return GetNetUseStatus(drive, nullptr);
}

int RemovableFileReconnect(const char* path) {
    if (path) _access(path, kReadWrite);
    return GetRemovableFileStatus(path);
}

int RemovableFileVerifyReconnect(const char* path, int* reconnected) {
    if (reconnected) *reconnected = 0;
    const int status = GetRemovableFileStatus(path);
    if (status == NETUSE_CONNECTED) return status;
    if (reconnected) *reconnected = 1;
    return RemovableFileReconnect(path);
}
