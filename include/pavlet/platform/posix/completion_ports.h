#pragma once

// Completion ports and registered waits.
//
// A port queues one packet for every overlapped operation that was started on a handle associated with it: when the
// operation succeeds at once, when it completes later, and when it fails or its socket is closed under it. Any number
// of threads may wait on one port. A thread that waits on a port also performs the socket I/O that became possible,
// so packets usually stay with the thread that produced them; an idle waiter takes over those of a thread that is
// busy elsewhere. Closing the port's handle wakes every waiter, which then fails with ERROR_ABANDONED_WAIT_0.

#include "pavlet/platform/posix/threads.h"
#include "pavlet/platform/posix/types.h"

struct OVERLAPPED {
    ULONG_PTR Internal;      // the result: a Windows error number, 0 on success, ERROR_IO_PENDING while pending
    ULONG_PTR InternalHigh;  // the bytes transferred
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        void* Pointer;
    };
    HANDLE hEvent;  // signalled on completion when the handle has no port
};
using LPOVERLAPPED = OVERLAPPED*;

struct OVERLAPPED_ENTRY {
    ULONG_PTR lpCompletionKey;
    OVERLAPPED* lpOverlapped;
    ULONG_PTR Internal;
    DWORD dwNumberOfBytesTransferred;
};

inline constexpr LONG ERROR_ABANDONED_WAIT_0 = 735;
inline constexpr LONG ERROR_OPERATION_ABORTED = 995;
inline constexpr LONG ERROR_IO_INCOMPLETE = 996;
inline constexpr LONG ERROR_IO_PENDING = 997;
inline constexpr LONG ERROR_NETNAME_DELETED = 64;

// With file INVALID_HANDLE_VALUE creates a port (existing must be null). Concurrency is not enforced; it says how many
// threads are meant to wait on the port at once (0 counts as 1), and the port spreads its sockets over as many epoll
// sets, one for each waiting thread, so that threads that serve different sockets do not contend.
// With a socket, associates it with the existing port under the key; a socket belongs to one port for its life.
PAVLET_API HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD concurrency);

// Takes the next packet. TRUE for an operation that succeeded. FALSE with *overlapped set for one that failed (the last
// error is its error); FALSE with *overlapped null for a time-out (WAIT_TIMEOUT) or a closed port.
PAVLET_API BOOL GetQueuedCompletionStatus(HANDLE port, DWORD* bytes, ULONG_PTR* key, OVERLAPPED** overlapped,
                                          DWORD milliseconds);

// Queues a packet of the caller's making; it is taken as a successful one. Any thread may call this.
PAVLET_API BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, OVERLAPPED* overlapped);

// Registered waits. The callback runs on a thread of the wait's own, once the object is signalled (timedOut 0) or the
// time-out has passed (timedOut 1); again and again unless WT_EXECUTEONLYONCE is given.
using WAITORTIMERCALLBACK = void (*)(void* context, BOOLEAN timedOut);

inline constexpr ULONG WT_EXECUTEDEFAULT = 0x00;
inline constexpr ULONG WT_EXECUTEINIOTHREAD = 0x01;
inline constexpr ULONG WT_EXECUTEONLYONCE = 0x08;
inline constexpr ULONG WT_EXECUTELONGFUNCTION = 0x10;

PAVLET_API BOOL RegisterWaitForSingleObject(HANDLE* waitHandle, HANDLE object, WAITORTIMERCALLBACK callback,
                                            void* context, ULONG milliseconds, ULONG flags);

// Ends a registered wait; no callback starts afterwards. With completionEvent INVALID_HANDLE_VALUE it returns once a
// running callback has returned; with an event, that event is signalled then; with null it does not wait, and fails
// with ERROR_IO_PENDING while a callback still runs. Called from the wait's own callback, it never waits.
PAVLET_API BOOL UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent);
inline BOOL UnregisterWait(HANDLE waitHandle) {
    return UnregisterWaitEx(waitHandle, nullptr);
}
