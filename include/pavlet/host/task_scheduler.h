#pragma once

// CTaskScheduler runs a host's timer tasks on one thread of its own. The host adds tasks that fall due at a calendar
// time (seconds since 1970, as `time` gives) and may repeat at a fixed interval; the thread wakes once a second and
// calls OnTimerTaskInvoked for every task whose due time has passed, and runs tasks at once on request. A host derives
// from it and overrides the hook, which runs only on the scheduler's thread, one call at a time, with COM initialised
// multithreaded there.
//
// A derived class stops the thread in its own destructor (Clearup), since the hook that the thread calls is its own.
// Any host thread may add, remove and request tasks while the thread runs. The scheduler owns the task records; one
// that is removed while its hook runs stays valid until the hook returns.

#include "pavlet/platform/system.h"

class PAVLET_API CTaskScheduler {
public:
    struct tagTIMERTASK {
        LONG m_tStart;         // the first due time; never changed
        DWORD m_dwTaskID;      // the host's id; several tasks may share one
        DWORD m_dwParam;       // the host's value, passed through
        DWORD m_dwInterval;    // seconds between runs; 0 runs once
        BOOL m_bSkipMissed;    // after a late run, skip the runs that were missed
        LONG m_tLastRun;       // set just before each call of the hook; 0 until then
        DWORD m_dwLastResult;  // what the hook returned last; 0 until then
        LONG m_tNextRun;       // the next due time; 0 runs only on request
    };

    explicit CTaskScheduler(DWORD userValue = 0);
    // Stops the thread and frees the tasks.
    virtual ~CTaskScheduler();
    CTaskScheduler(const CTaskScheduler&) = delete;
    CTaskScheduler& operator=(const CTaskScheduler&) = delete;

    void AddTimerTask(LONG start, DWORD taskId, DWORD param, DWORD interval, BOOL skipMissed);
    void RemoveAllTimerTasks();
    // Runs every task with that id on the scheduler's thread as soon as it can; their due times stay.
    void DoTaskImmediately(DWORD taskId);

    // Starts the thread; FALSE when it cannot, or when it already runs.
    BOOL Startup();
    // Stops the thread, waiting until it has ended: without limit for 0 seconds, else calling OnShutdownTimeout once
    // the seconds have run out and then waiting on. The tasks stay for a later Startup.
    void Shutdown(UINT seconds);
    void Clearup();

protected:
    // The hook; what it returns is kept in the task. It may set m_tNextRun: 0 ends a repeating task.
    virtual DWORD OnTimerTaskInvoked(tagTIMERTASK* task);
    virtual void OnShutdownTimeout();

    static unsigned WINAPI RoutineTimer(void* scheduler);

    // One tick at the calendar time `now`: runs every scheduled task whose due time lies before it, then moves that
    // due time on. `clock` reads the time again after a hook; null is `time`.
    void RunTimerTick(LONG now, LONG (*clock)() = nullptr);
    // Runs the tasks of the requested ids, in the order they were requested.
    void RunRequestedTasks(LONG now);
    // The due time after a timed run that was due at `due`, with the clock reading `now`.
    static void AdvanceDueTime(tagTIMERTASK* task, LONG due, LONG now);

    DWORD m_dwUserValue;  // the host's; the scheduler does not use it

private:
    struct Tasks;

    void RunTask(tagTIMERTASK* task, LONG now);
    bool QuitRequested() const;

    HANDLE m_hThread = nullptr;
    unsigned m_uThreadId = 0;
    HANDLE m_hStopped = nullptr;
    HANDLE m_hQuit = nullptr;
    Tasks* m_pTasks;  // the task list and the run-now queue, with their lock
    HANDLE m_hRunNow = nullptr;
};
