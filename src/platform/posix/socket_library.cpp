#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/bounded_text.h"
#include "platform/posix/network.h"

namespace pavlet::posix {
namespace {

constexpr WORD kHighestVersion = MAKEWORD(2, 2);

std::atomic<int> g_starts{0};
std::atomic<SocketCloser> g_closer{nullptr};

// Versions compare major number first; a WORD holds the major number in its low byte.
constexpr int VersionRank(WORD version) {
    return LOBYTE(version) << 8 | HIBYTE(version);
}

}  // namespace

bool SocketsStarted() {
    return g_starts.load() > 0;
}

void SetSocketCloser(SocketCloser closer) {
    g_closer.store(closer);
}

}  // namespace pavlet::posix

using namespace pavlet::posix;

int WSAStartup(WORD versionRequested, WSADATA* data) {
    if (LOBYTE(versionRequested) < 1) return WSAVERNOTSUPPORTED;
    if (!data) return WSAEFAULT;
    *data = {};
    const bool newer = VersionRank(versionRequested) > VersionRank(kHighestVersion);
    data->wVersion = newer ? kHighestVersion : versionRequested;
    data->wHighVersion = kHighestVersion;
    pavlet::CopyBounded(data->szDescription, sizeof data->szDescription, "Sockets 2.2");
    pavlet::CopyBounded(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    ++g_starts;
    return 0;
}

int WSACleanup() {
    for (int starts = g_starts.load(); starts > 0;) {
        if (g_starts.compare_exchange_weak(starts, starts - 1)) return 0;
    }
    return FailSocket(WSANOTINITIALISED);
}

int closesocket(SOCKET socket) {
    if (!SocketsStarted()) return FailSocket(WSANOTINITIALISED);
    if (const SocketCloser closer = g_closer.load()) return closer(socket);
    if (socket > static_cast<SOCKET>(INT32_MAX)) return FailSocket(WSAENOTSOCK);
    // The descriptor is gone even when close reports an interruption, so that is no failure.
    if (::close(static_cast<int>(socket)) == 0 || errno == EINTR) return 0;
    return FailSocket(errno == EBADF ? WSAENOTSOCK : SocketErrorFromErrno(errno));
}
