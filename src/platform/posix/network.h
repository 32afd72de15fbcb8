#pragma once

// What the sockets layer shares inside the library.

#include "pavlet/platform/network.h"

namespace pavlet::posix {

// The Windows sockets number for the errno of a failed socket or name call.
int SocketErrorFromErrno(int number);

// Sets the last error and returns SOCKET_ERROR.
inline int FailSocket(int error) {
    WSASetLastError(error);
    return SOCKET_ERROR;
}

// Whether WSAStartup has been called more often than WSACleanup; calls that need the library fail with
// WSANOTINITIALISED otherwise.
bool SocketsStarted();

// Lets the layer that owns a socket's pending operations close it in place of closesocket's plain close. The closer
// returns 0, or SOCKET_ERROR with the last error set. Install it once, before sockets are opened.
using SocketCloser = int (*)(SOCKET socket);
void SetSocketCloser(SocketCloser closer);

}  // namespace pavlet::posix
