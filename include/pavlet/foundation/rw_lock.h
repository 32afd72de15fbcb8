#pragma once

// TRWLock: many readers or one writer, with writers preferred. Read locks are counted per thread and may nest; a
// thread that holds read locks may take the write lock when no other thread reads. A writer holds the lock's
// critical section from Lock(1) to Unlock(1), which must therefore run on the same thread. Waits are polls of at
// most a second, so a missed signal delays a waiter by no more than that.

#include "pavlet/foundation/auto_lock.h"
#include "pavlet/foundation/map.h"

class PAVLET_API TRWLock {
public:
    TRWLock();
    virtual ~TRWLock();
    TRWLock(const TRWLock&) = delete;
    TRWLock& operator=(const TRWLock&) = delete;

    // write 0 takes a read lock, anything else the write lock.
    void Lock(int write);
    // Giving back a read lock that the thread does not hold is reported and changes nothing.
    void Unlock(int write);

protected:
    void LockRead();
    void LockWrite();
    void UnlockRead();

    int m_bWriterPreference = 1;
    TMap<DWORD, DWORD, DWORD, DWORD> m_mapReadLockCount;  // by thread id; guarded by m_lock
    int m_nReadLockCount = 0;                             // guarded by m_lock
    int m_nWaitingWriters = 0;                            // guarded by m_lock
    HANDLE m_hReadersChanged;                             // manual-reset; reset under m_lock before a wait
    HANDLE m_hWriterDone;                                 // manual-reset; reset under m_lock before a wait
    TCriticalSection m_lock;
};
