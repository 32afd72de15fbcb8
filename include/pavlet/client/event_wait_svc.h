#pragma once

// CEventWaitSvc turns the signal of a handle, or the time-out of its wait, into one completion packet on a port, so
// that threads that wait only on ports can react to events. Each registration is a wait of the system's thread pool
// that fires once; a reclaimer thread frees finished waits, and Cleanup settles the rest, posting each unfinished one
// as timed out. Registrations and discards may come from any thread; the service lock guards the items.

#include "pavlet/foundation/auto_lock.h"
#include "pavlet/foundation/list.h"
#include "pavlet/platform/sockets.h"

class PAVLET_API CEventWaitSvc {
public:
    struct tagWORKITEM {
        CEventWaitSvc* m_pOwner;
        HANDLE m_hWaited;
        ULONG m_nTimeout;
        HANDLE m_hPort;
        ULONG_PTR m_nKey;
        OVERLAPPED* m_pOverlapped;
        ULONG m_nExtra;
        BOOL m_bDiscarded;
        POSITION m_posList;
        ULONG m_nState;  // 0 pending, 1 fired, 2 unregistering in Cleanup, 3 unregistered, 4 fired in Cleanup
        HANDLE m_hWait;
        BOOL m_bFired;        // the callback has decided to post
        BOOL m_bCloseWaited;  // the waited handle is closed with the item
    };

    CEventWaitSvc(ULONG waitFlags, LONG capacityHint);
    virtual ~CEventWaitSvc();
    CEventWaitSvc(const CEventWaitSvc&) = delete;
    CEventWaitSvc& operator=(const CEventWaitSvc&) = delete;

    // FALSE when already started.
    BOOL Startup();
    // Posts (timedOut, key, overlapped) to the port once the handle is signalled or the time-out passed. FALSE when
    // not started or stopping, or when the system refuses the wait; no item is left behind then.
    BOOL RegisterWaitEvent(HANDLE handle, ULONG timeoutMs, HANDLE port, ULONG_PTR key, OVERLAPPED* overlapped,
                           ULONG extra);
    // The waits of that handle post nothing when they fire.
    void DiscardWaitEvent(HANDLE handle);
    // As DiscardWaitEvent, and the service closes the handle once its waits are over, waking them now. Returns how
    // many waits were stopped before they could post: their packets will never come.
    int DiscardAndCloseWaitEvent(HANDLE handle);
    void Cleanup();

protected:
    // Posts the packet; a derived service may act otherwise.
    virtual void OnExecuteWorkItem(tagWORKITEM* item, BOOL timedOut);

private:
    static void CALLBACK RoutineWaited(void* context, BOOLEAN timedOut);
    static unsigned WINAPI RoutineReclaimer(void* service);
    // Frees the fired items; the count of those still pending. Needs m_lock.
    int ReclaimWorkItemsNotSafe();
    void FreeItem(POSITION position);  // needs m_lock

    const ULONG m_nWaitFlags;
    const LONG m_nCapacityHint;
    TCriticalSection m_lock;
    TListPtr* m_pItems = nullptr;  // of tagWORKITEM*; guarded by m_lock
    BOOL m_bStopping = FALSE;      // guarded by m_lock
    HANDLE m_hStop = nullptr;
    HANDLE m_hReclaim = nullptr;
    HANDLE m_hReclaimer = nullptr;
};
