#pragma once

// TCountGate: admits at most a number of holders at once, and lets at most a further number wait for a place. Any
// thread may call it; a holder calls Leave once for each Enter that gave 0.

#include "pavlet/foundation/auto_lock.h"

class PAVLET_API TCountGate {
public:
    enum : int { kAdmitted = 0, kTimedOut = 1, kCancelled = 2, kWaitFailed = 3, kFull = 4 };

    // maxAdmitted limits holders plus waiters, maxActive the holders. A time-out of 0 means that an entrant never
    // waits.
    TCountGate(int maxAdmitted, int maxActive, DWORD timeoutMs);
    virtual ~TCountGate();
    TCountGate(const TCountGate&) = delete;
    TCountGate& operator=(const TCountGate&) = delete;

    // One of the codes above; every refusal leaves the counts as they were.
    int Enter();
    void Leave();
    // Every waiter, and every later wait, gives kCancelled from now on.
    void Cancel();

private:
    // Waits for a place; kAdmitted with the place taken, or the code of the refusal.
    int WaitForPlace();

    int m_nMaxAdmitted;
    int m_nMaxActive;
    DWORD m_dwTimeout;
    int m_nAdmitted = 0;  // guarded by m_lock
    int m_nActive = 0;    // guarded by m_lock
    HANDLE m_hCancel;     // manual-reset
    HANDLE m_hFreed;      // manual-reset; reset under m_lock before a wait
    TCriticalSection m_lock;
};
