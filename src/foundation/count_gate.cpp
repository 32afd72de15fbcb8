#include "pavlet/foundation/count_gate.h"

TCountGate::TCountGate(int maxAdmitted, int maxActive, DWORD timeoutMs)
    : m_nMaxAdmitted(maxAdmitted),
      m_nMaxActive(maxActive),
      m_dwTimeout(timeoutMs),
      m_hCancel(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_hFreed(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

TCountGate::~TCountGate() {
    SetEvent(m_hCancel);
    CloseHandle(m_hCancel);
    CloseHandle(m_hFreed);
}

int TCountGate::Enter() {
    {
        TAutoLock guard(&m_lock);
        if (m_nAdmitted >= m_nMaxAdmitted) return kFull;
        ++m_nAdmitted;
        if (m_nActive < m_nMaxActive) {
            ++m_nActive;
            return kAdmitted;
        }
    }
    const int code = WaitForPlace();
    if (code != kAdmitted) {
        TAutoLock guard(&m_lock);
        --m_nAdmitted;
    }
    return code;
}

// The cancel event comes first, so that a cancelled gate refuses even when a place is free as well.
int TCountGate::WaitForPlace() {
    if (m_dwTimeout == 0) return kTimedOut;
    const HANDLE events[2] = {m_hCancel, m_hFreed};
    for (;;) {
        const DWORD result = WaitForMultipleObjects(2, events, FALSE, m_dwTimeout);
        if (result == WAIT_TIMEOUT) return kTimedOut;
        if (result == WAIT_OBJECT_0) return kCancelled;
        if (result != WAIT_OBJECT_0 + 1) return kWaitFailed;
        TAutoLock guard(&m_lock);
        if (m_nActive < m_nMaxActive) {
            ++m_nActive;
            return kAdmitted;
        }
        // Reset while the lock is held: a Leave after this point sets the event again, so no place is missed.
        ResetEvent(m_hFreed);
    }
}

void TCountGate::Leave() {
    TAutoLock guard(&m_lock);
    --m_nActive;
    --m_nAdmitted;
    SetEvent(m_hFreed);
}

void TCountGate::Cancel() {
    SetEvent(m_hCancel);
}
