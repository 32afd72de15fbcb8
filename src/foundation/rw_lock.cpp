#include "pavlet/foundation/rw_lock.h"

namespace {
constexpr DWORD kPollMs = 1000;
}

TRWLock::TRWLock()
    : m_mapReadLockCount(1),
      m_hReadersChanged(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_hWriterDone(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    m_mapReadLockCount.InitHashTable(256);
}

TRWLock::~TRWLock() {
    CloseHandle(m_hReadersChanged);
    CloseHandle(m_hWriterDone);
    m_mapReadLockCount.RemoveAll();
}

void TRWLock::Lock(int write) {
    if (write)
        LockWrite();
    else
        LockRead();
}

void TRWLock::Unlock(int write) {
    if (write) {
        SetEvent(m_hWriterDone);
        LeaveCriticalSection(&m_lock);
    } else {
        UnlockRead();
    }
}

// A thread that already reads does not give way to waiting writers: they wait for its read locks, so its nested
// read lock must not wait for them.
void TRWLock::LockRead() {
    const DWORD thread = GetCurrentThreadId();
    EnterCriticalSection(&m_lock);
    while (m_bWriterPreference && m_nWaitingWriters > 0 && m_mapReadLockCount.Lookup(thread) == 0) {
        ResetEvent(m_hWriterDone);
        LeaveCriticalSection(&m_lock);
        WaitForSingleObject(m_hWriterDone, kPollMs);
        EnterCriticalSection(&m_lock);
    }
    ++m_mapReadLockCount[thread];
    ++m_nReadLockCount;
    LeaveCriticalSection(&m_lock);
}

// Returns with the critical section held, which keeps out readers and other writers until Unlock(1).
void TRWLock::LockWrite() {
    const DWORD thread = GetCurrentThreadId();
    EnterCriticalSection(&m_lock);
    while (m_nReadLockCount != static_cast<int>(m_mapReadLockCount.Lookup(thread))) {
        ++m_nWaitingWriters;
        ResetEvent(m_hReadersChanged);
        LeaveCriticalSection(&m_lock);
        WaitForSingleObject(m_hReadersChanged, kPollMs);
        EnterCriticalSection(&m_lock);
        --m_nWaitingWriters;
    }
}

void TRWLock::UnlockRead() {
    const DWORD thread = GetCurrentThreadId();
    TAutoLock guard(&m_lock);
    DWORD count = 0;
    if (!PAV_VERIFY(m_mapReadLockCount.Lookup(thread, count), "m_mapReadLockCount.Lookup(dwThreadId,dwReadLockCount)"))
        return;
    if (count == 1)
        m_mapReadLockCount.RemoveKey(thread);
    else
        m_mapReadLockCount[thread] = count - 1;
    --m_nReadLockCount;
    SetEvent(m_hReadersChanged);
}
