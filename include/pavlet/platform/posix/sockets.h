#pragma once

// Socket calls with the Windows meaning, over the system's descriptors.
//
// A socket is its descriptor's number. Each call takes a SOCKET, so that it is chosen over the system's call of the
// same name; socket and select are macros for the same reason. Errors are Windows numbers (WSAGetLastError), sends
// never raise SIGPIPE, and every descriptor is closed on exec. Sockets block unless ioctlsocket(FIONBIO) or
// WSAEventSelect made them non-blocking; overlapped calls never block.
//
// Overlapped calls (WSARecv, WSASend, AcceptEx) on a socket associated with a completion port queue exactly one packet
// on that port, also when they succeed at once or their socket is closed under them (ERROR_OPERATION_ABORTED). Bytes
// that arrived before the peer closed are received before the close is. On a socket without a port the result goes
// into the OVERLAPPED and its hEvent is signalled.

#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <type_traits>

#include "pavlet/platform/posix/completion_ports.h"
#include "pavlet/platform/posix/network.h"

struct WSABUF {
    ULONG len;
    char* buf;
};
using LPWSABUF = WSABUF*;

using LINGER = linger;
using WSAEVENT = HANDLE;
using GROUP = unsigned int;
struct WSAPROTOCOL_INFOA;
struct QOS;
using LPWSAOVERLAPPED_COMPLETION_ROUTINE = void (*)(DWORD error, DWORD bytes, OVERLAPPED* overlapped, DWORD flags);
using LPCONDITIONPROC = int (*)(WSABUF*, WSABUF*, QOS*, QOS*, WSABUF*, WSABUF*, GROUP*, DWORD_PTR);

inline constexpr DWORD WSA_FLAG_OVERLAPPED = 0x01;
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

// Options that only Windows has; both are accepted and change nothing here.
inline constexpr int SO_UPDATE_ACCEPT_CONTEXT = 0x700B;
inline constexpr int SO_UPDATE_CONNECT_CONTEXT = 0x7010;

namespace pavlet::posix {
PAVLET_API SOCKET Socket(int family, int type, int protocol);
PAVLET_API int Select(int ignored, fd_set* readable, fd_set* writable, fd_set* failed, const timeval* timeout);
}  // namespace pavlet::posix

#define socket(family, type, protocol) ::pavlet::posix::Socket(family, type, protocol)
// Descriptors from 1,024 up do not fit an fd_set; use event selection for those.
#define select(ignored, readable, writable, failed, timeout) \
    ::pavlet::posix::Select(ignored, readable, writable, failed, timeout)

// The flags may hold WSA_FLAG_OVERLAPPED, which every socket here allows anyway; info and group must be null and 0.
PAVLET_API SOCKET WSASocketA(int family, int type, int protocol, WSAPROTOCOL_INFOA* info, GROUP group, DWORD flags);
#define WSASocket WSASocketA

PAVLET_API int bind(SOCKET socket, const sockaddr* address, int length);
PAVLET_API int listen(SOCKET socket, int backlog);
PAVLET_API SOCKET accept(SOCKET socket, sockaddr* address, int* length);
// The condition must be null.
PAVLET_API SOCKET WSAAccept(SOCKET socket, sockaddr* address, int* length, LPCONDITIONPROC condition, DWORD_PTR data);
// On a non-blocking socket a connect that does not finish at once fails with WSAEWOULDBLOCK.
PAVLET_API int connect(SOCKET socket, const sockaddr* address, int length);
// The caller and callee data and both qualities of service must be null.
PAVLET_API int WSAConnect(SOCKET socket, const sockaddr* address, int length, WSABUF* callerData, WSABUF* calleeData,
                          QOS* socketQos, QOS* groupQos);
PAVLET_API int recv(SOCKET socket, char* buffer, int length, int flags);
PAVLET_API int send(SOCKET socket, const char* buffer, int length, int flags);

// The same for any byte pointer and any integer length, so that neither a sizeof nor a BYTE buffer picks the system's
// call in their place.
template <class Buffer, class Length, class = std::enable_if_t<std::is_pointer_v<Buffer> && std::is_integral_v<Length>>>
inline int recv(SOCKET socket, Buffer buffer, Length length, int flags) {
    return recv(socket, reinterpret_cast<char*>(buffer), static_cast<int>(length), flags);
}
template <class Buffer, class Length, class = std::enable_if_t<std::is_pointer_v<Buffer> && std::is_integral_v<Length>>>
inline int send(SOCKET socket, Buffer buffer, Length length, int flags) {
    return send(socket, reinterpret_cast<const char*>(buffer), static_cast<int>(length), flags);
}

PAVLET_API int shutdown(SOCKET socket, int how);
PAVLET_API int getsockname(SOCKET socket, sockaddr* address, int* length);
PAVLET_API int getpeername(SOCKET socket, sockaddr* address, int* length);
// SO_RCVTIMEO and SO_SNDTIMEO take a DWORD of milliseconds; SO_ERROR gives a Windows number.
PAVLET_API int setsockopt(SOCKET socket, int level, int name, const char* value, int length);
PAVLET_API int getsockopt(SOCKET socket, int level, int name, char* value, int* length);
// FIONBIO and FIONREAD.
PAVLET_API int ioctlsocket(SOCKET socket, long command, u_long* argument);

// Overlapped receive and send. The completion routine must be null. Returns 0 when the operation succeeded at once
// (its packet is queued all the same), else SOCKET_ERROR with WSA_IO_PENDING or the error. A send completes once all
// its bytes are sent; a receive with whatever has arrived.
PAVLET_API int WSARecv(SOCKET socket, WSABUF* buffers, DWORD count, DWORD* bytes, DWORD* flags, OVERLAPPED* overlapped,
                       LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
PAVLET_API int WSASend(SOCKET socket, WSABUF* buffers, DWORD count, DWORD* bytes, DWORD flags, OVERLAPPED* overlapped,
                       LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);

// Accepts the next connection of the listening socket into acceptSocket, a fresh socket that keeps its number. The
// receive length must be 0; each address length must be at least sizeof(sockaddr_in) + 16. TRUE when it succeeded at
// once; FALSE with WSA_IO_PENDING when it will complete later.
PAVLET_API BOOL AcceptEx(SOCKET listenSocket, SOCKET acceptSocket, void* buffer, DWORD receiveLength, DWORD localLength,
                         DWORD remoteLength, DWORD* bytes, OVERLAPPED* overlapped);
// Points into the buffer that AcceptEx filled.
PAVLET_API void GetAcceptExSockaddrs(void* buffer, DWORD receiveLength, DWORD localLength, DWORD remoteLength,
                                     sockaddr** local, int* localSize, sockaddr** remote, int* remoteSize);

// The result of an overlapped call on a socket without a port; waits for it when wait is set.
PAVLET_API BOOL WSAGetOverlappedResult(SOCKET socket, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait, DWORD* flags);

// Event selection: the socket's events of interest are recorded and the event signalled; each kind is recorded again
// only after the call that re-enables it (recv for FD_READ, accept for FD_ACCEPT, a send that would block for
// FD_WRITE). A mask of 0 ends it; the socket stays non-blocking.
inline constexpr LONG FD_READ = 0x01;
inline constexpr LONG FD_WRITE = 0x02;
inline constexpr LONG FD_OOB = 0x04;
inline constexpr LONG FD_ACCEPT = 0x08;
inline constexpr LONG FD_CONNECT = 0x10;
inline constexpr LONG FD_CLOSE = 0x20;
inline constexpr int FD_READ_BIT = 0;
inline constexpr int FD_WRITE_BIT = 1;
inline constexpr int FD_OOB_BIT = 2;
inline constexpr int FD_ACCEPT_BIT = 3;
inline constexpr int FD_CONNECT_BIT = 4;
inline constexpr int FD_CLOSE_BIT = 5;
inline constexpr int FD_MAX_EVENTS = 10;

struct WSANETWORKEVENTS {
    LONG lNetworkEvents;
    int iErrorCode[FD_MAX_EVENTS];
};
using LPWSANETWORKEVENTS = WSANETWORKEVENTS*;

#define WSA_INVALID_EVENT (static_cast<WSAEVENT>(nullptr))
inline constexpr DWORD WSA_WAIT_EVENT_0 = WAIT_OBJECT_0;
inline constexpr DWORD WSA_WAIT_TIMEOUT = WAIT_TIMEOUT;
inline constexpr DWORD WSA_WAIT_FAILED = WAIT_FAILED;
inline constexpr DWORD WSA_INFINITE = INFINITE;
inline constexpr DWORD WSA_MAXIMUM_WAIT_EVENTS = MAXIMUM_WAIT_OBJECTS;

// A manual-reset event, unsignalled.
inline WSAEVENT WSACreateEvent() {
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}
inline BOOL WSACloseEvent(WSAEVENT event) {
    return CloseHandle(event);
}
inline BOOL WSASetEvent(WSAEVENT event) {
    return SetEvent(event);
}
inline BOOL WSAResetEvent(WSAEVENT event) {
    return ResetEvent(event);
}
// The alertable flag is ignored.
inline DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* events, BOOL waitAll, DWORD milliseconds, BOOL) {
    return WaitForMultipleObjects(count, events, waitAll, milliseconds);
}

PAVLET_API int WSAEventSelect(SOCKET socket, WSAEVENT event, LONG events);
// Hands over the recorded events with their error numbers, forgets them, and resets the event when one is given.
PAVLET_API int WSAEnumNetworkEvents(SOCKET socket, WSAEVENT event, WSANETWORKEVENTS* events);
