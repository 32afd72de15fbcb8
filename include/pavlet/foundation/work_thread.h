#pragma once

// TWorkThread runs its group's DoWork on a thread of its own until DoWork returns nonzero or the thread is stopped.
// TWorkThreadGroup holds its threads in a list that it does not lock: AddThread, StopThread and StopAll are called
// from one controlling thread.

#include "pavlet/foundation/list.h"
#include "pavlet/platform/system.h"

class TWorkThreadGroup;

class PAVLET_API TWorkThread {
public:
    // Starts the thread at once. When it cannot start, the handle stays 0 and Stop does nothing.
    TWorkThread(TWorkThreadGroup* owner, DWORD id);
    // Stops the thread.
    virtual ~TWorkThread();
    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;

    // Asks the thread to stop, waits without limit until it has, and closes its handles. Not from the thread itself.
    void Stop();
    // 1 when the stop was asked for within the time-out; a work step sleeps on it until its next round.
    BOOL WaitForStop(DWORD timeoutMs);

    DWORD GetId() const { return m_dwId; }
    TWorkThreadGroup* GetOwner() const { return m_pOwner; }

private:
    static unsigned WINAPI Routine(void* self);

    TWorkThreadGroup* m_pOwner;
    DWORD m_dwId;
    HANDLE m_hThread = nullptr;
    unsigned m_nThreadId = 0;
    HANDLE m_hDone;  // manual-reset
    HANDLE m_hStop;  // manual-reset
};

class PAVLET_API TWorkThreadGroup {
public:
    TWorkThreadGroup();
    // Frees the list only: the owner calls StopAll first.
    virtual ~TWorkThreadGroup();
    TWorkThreadGroup(const TWorkThreadGroup&) = delete;
    TWorkThreadGroup& operator=(const TWorkThreadGroup&) = delete;

    // One work step on the thread's own thread: 0 to be called again, nonzero to end that thread.
    virtual int DoWork(TWorkThread* thread) = 0;

    // Starts a thread with this id and keeps it.
    TWorkThread* AddThread(DWORD id);
    // Stops and deletes every thread with this id.
    void StopThread(DWORD id);
    void StopAll();

protected:
    TListPtr m_lstThreads;
};
