#pragma once

// Critical sections, interlocked counters, events, threads, and waits on them.

#include <pthread.h>

#include "pavlet/platform/posix/types.h"

// A recursive lock.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

PAVLET_API void InitializeCriticalSection(CRITICAL_SECTION* section);
inline void DeleteCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_destroy(&section->mutex);
}
inline void EnterCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_lock(&section->mutex);
}
inline BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return pthread_mutex_trylock(&section->mutex) == 0;
}
inline void LeaveCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_unlock(&section->mutex);
}

// The first two return the new value, the exchange the old one.
inline LONG InterlockedIncrement(volatile LONG* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(volatile LONG* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// A closed handle is never valid again: calls on it fail with ERROR_INVALID_HANDLE. Its object lives on while a call
// is still using it.
PAVLET_API BOOL CloseHandle(HANDLE handle);

// Events belong to this process alone, so the name must be null.
PAVLET_API HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL signalled, const char* name);
PAVLET_API BOOL SetEvent(HANDLE event);
PAVLET_API BOOL ResetEvent(HANDLE event);

// Starts a thread and returns its handle, which is signalled when the routine has returned; 0 on failure. Closing the
// handle of a running thread abandons it. The flags must be 0.
PAVLET_API uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*routine)(void*), void* argument,
                                    unsigned flags, unsigned* threadId);
PAVLET_API DWORD GetCurrentThreadId();
PAVLET_API void Sleep(DWORD milliseconds);

// Milliseconds of a clock that is never set.
PAVLET_API ULONGLONG GetTickCount64();
inline DWORD GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

PAVLET_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waiting for any object gives WAIT_OBJECT_0 plus the lowest signalled index.
PAVLET_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
