#pragma once

// CVoraCliModel: the engine under every client connection. It owns one completion port and a fixed number of
// workers that complete the socket I/O of its peers, deliver finished transactions, run completed jobs and dispatch
// posted messages; an optional timer thread drives heartbeats and the transaction time-out sweep.
//
// A host constructs it, configures it, calls Startup, creates peers on it, and at the end calls Shutdown and
// Clearup. Lock order: a peer's lock before the model lock, never the reverse. The model lock guards the active-peer
// set, the pending, job and message lists and the pools, and is held across no host hook.

#include <memory>

#include "pavlet/client/event_wait_svc.h"
#include "pavlet/client/records.h"
#include "pavlet/foundation/array.h"
#include "pavlet/foundation/set.h"

class TBlockPool;
class CVoraJob;
class CVoraClient;

class PAVLET_API CVoraCliModel {
    friend class CVoraPeer;
    friend class CVoraJob;
    friend class CVoraClient;

public:
    // The step a record is in; 10-32 are the first proxy level, 33-55 the same steps of the second (+ 23).
    enum enumSKEPOVLEVT : ULONG {
        VORA_OVLEVT_UNKNOWN = 0,
        VORA_OVLEVT_CONNECT = 1,
        VORA_OVLEVT_ACCEPT = 2,
        VORA_OVLEVT_CREATESOCKET = 3,
        VORA_OVLEVT_SOCKOPTIONS = 4,
        VORA_OVLEVT_BIND = 5,
        VORA_OVLEVT_LISTEN = 6,
        VORA_OVLEVT_ACCEPTWAIT = 7,
        VORA_OVLEVT_RESOLVE = 8,
        VORA_OVLEVT_DIRECTCONNECT = 9,
        VORA_OVLEVT_PROXYRESOLVE = 10,
        VORA_OVLEVT_PROXYCONNECT = 11,
        VORA_OVLEVT_HTTP_ENCODE = 12,
        VORA_OVLEVT_SOCK4_ENCODE = 13,
        VORA_OVLEVT_SOCK4A_ENCODE = 14,
        VORA_OVLEVT_SOCK5CONFIRM_ENCODE = 15,
        VORA_OVLEVT_SOCK5AUTH_ENCODE = 16,
        VORA_OVLEVT_SOCK5CONNECT_ENCODE = 17,
        VORA_OVLEVT_RELAY_ENCODE = 18,
        VORA_OVLEVT_HTTP_SEND = 19,
        VORA_OVLEVT_HTTP_RECV = 20,
        VORA_OVLEVT_SOCK4_SEND = 21,
        VORA_OVLEVT_SOCK4_RECV = 22,
        VORA_OVLEVT_SOCK4A_SEND = 23,
        VORA_OVLEVT_SOCK4A_RECV = 24,
        VORA_OVLEVT_SOCK5CONFIRM_SEND = 25,
        VORA_OVLEVT_SOCK5CONFIRM_RECV = 26,
        VORA_OVLEVT_SOCK5AUTH_SEND = 27,
        VORA_OVLEVT_SOCK5AUTH_RECV = 28,
        VORA_OVLEVT_SOCK5CONNECT_SEND = 29,
        VORA_OVLEVT_SOCK5CONNECT_RECV = 30,
        VORA_OVLEVT_RELAY_SEND = 31,
        VORA_OVLEVT_RELAY_RECV = 32,
        VORA_OVLEVT_SECOND_LEVEL = 23,  // added to 10-32 for the second proxy
        VORA_OVLEVT_SEND = 56,
        VORA_OVLEVT_RECV = 57,
        VORA_OVLEVT_TRANSACTIONS = 58,
        VORA_OVLEVT_JOBS = 59,
        VORA_OVLEVT_MESSAGES = 60,
    };

    using tagSKEPSIGNAL = tagSKEPOVERLAPPED;

    CVoraCliModel(ULONG reserved, ULONG nThreads, BYTE encType);
    virtual ~CVoraCliModel();
    CVoraCliModel(const CVoraCliModel&) = delete;
    CVoraCliModel& operator=(const CVoraCliModel&) = delete;

    // Configuration, before Startup.
    // Sizes below a frame head (12 bytes for requests, 16 for answers) are raised to it. A running model may only
    // shrink them: sizes that together need more than its Startup's are a verify report and change nothing.
    void SetCoreBufSize(ULONG reqBufSize, ULONG ansBufSize);
    void SetMaxQueueDepth(LONG depth) { m_nMaxQueueDepth = depth; }
    void SetUseHeartBeatThread(BOOL on) { m_bUseTimerThread = on; }
    void SetHeartBeatTimer(UINT seconds) { m_nHeartBeatSeconds = seconds; }
    // When on, the default OnTransactionTimeoutTimer sweeps every active peer once a second.
    void SetTransactionTimeoutSweep(BOOL on) { m_bTimeoutSweep = on; }
    BOOL IsTransactionTimeoutSweep() const { return m_bTimeoutSweep; }
    BYTE GetEncryptType() const { return m_cEncryptType; }
    ULONG GetReqBufSize() const { return m_nReqBufSize; }
    ULONG GetAnsBufSize() const { return m_nAnsBufSize; }
    LONG GetMaxQueueDepth() const { return m_nMaxQueueDepth; }
    ULONG GetThreadCount() const { return m_nThreads; }
    HANDLE GetSockIOCP() const { return m_hSockIOCP; }

    CVoraCliModel* DbgQueryCliModelInstance(const char* file, int line);
    // The last release deletes the model. On one of the model's own threads (a handler, a hook) it cannot wait for
    // that thread to end, so a thread of its own does the deleting once the handler has returned.
    LONG DbgReleaseCliModel(const char* file, int line);

    // TRUE when everything runs; else FALSE with the reason in errText, the model already cleared. On a model that
    // runs already it is refused with a verify report, and the model goes on as it was.
    BOOL Startup(char* errText, long errSize);
    // Stops the threads; 0 seconds waits without limit. The port stays open. Called from a handler or hook on one of
    // the model's threads, it waits for all but that one, which ends when its handler returns.
    void Shutdown(UINT seconds);
    // Closes every peer, delivers what they still hold, closes the port and deletes the pools. Any thread may call it,
    // a handler of the model included.
    void Clearup();

    // Records. Each comes with one reference; any thread may call these.
    tagSKEPTRANSACTION* DbgAllocTransaction(ULONG peerId, enumSKEPTRANSACTIONTYPE type, ULONG userValue,
                                            const char* file, int line);
    tagSKEPMESSAGE* DbgAllocVoraMessage(const char* file, int line);
    tagSKEPSIGNAL* DbgAllocVoraSignal(ULONG event, const char* file, int line);
    void DbgAddRefVoraOvl(tagSKEPOVERLAPPED* record, const char* file, int line);
    void DbgReleaseVoraOvl(tagSKEPOVERLAPPED* record, const char* file, int line);

    // Posts a message to a job (1), peer (2) or client (3); type 0 or a null target reaches nobody.
    void PostAndSignalMessageToProcess(enumSKEPOBJT type, void* target, UINT msg, UINT wParam, LONG lParam);

    // Counts of what is alive, for hosts and tests that account for every record.
    LONG GetLiveRecordCount() const { return __atomic_load_n(&m_nLiveRecords, __ATOMIC_SEQ_CST); }
    LONG GetActivePeerCount();

protected:
    virtual void OnSystemException(ULONG) {}
    virtual void OnShutdownTimeout() {}
    virtual void OnHeartBeatTimer();
    virtual void OnHeartBeatTickTimer() {}
    virtual void OnTransactionTimeoutTimer();
    virtual void OnJobCompleted(CVoraJob*) {}
    virtual void OnJobAutoDelete(CVoraJob*) {}

private:
    void RegisterPendingOvl(CVoraPeer* peer, tagSKEPOVERLAPPED* record);
    void UnRegisterPendingOvl(tagSKEPOVERLAPPED* record, CVoraPeer* peer, POSITION position);
    void UnRegisterAbortPendingOvl(tagSKEPOVERLAPPED* record);
    BOOL RegisterConnEvent(HANDLE event, UINT timeoutMs, tagSKEPOVERLAPPED* record);
    void CancelConnEvent(HANDLE event);
    // Discards the wait and leaves the event to the wait service; TRUE when its packet will never come.
    BOOL CancelAndCloseConnEvent(HANDLE event);
    BOOL BindPeerSocket(SOCKET socket);
    ULONG GeneratePeerID();

    void OnTransactionInqueue(tagSKEPTRANSACTION* transaction, CVoraPeer* peer, enumSKEPOBJT type, void* target);
    void OnTransactionDequeue(tagSKEPTRANSACTION* transaction);
    void SignalTransactionToProcess(CVoraPeer* peer);
    void SignalJobToProcess(CVoraJob* job);
    void SignalMessageToProcess();
    void OnMessageInqueue(tagSKEPMESSAGE* message, enumSKEPOBJT type, void* target);
    void OnMessageDequeue(tagSKEPMESSAGE* message);
    void ClonePeerList(TListPtr& out);
    static void DestroyPeerList(TListPtr& list);
    void PostSignal(CVoraPeer* peer, ULONG event);

    static unsigned WINAPI RoutineSock(void* threadInfo);
    static unsigned WINAPI RoutineTimer(void* model);
    static unsigned WINAPI RoutineDelete(void* model);
    // Whether the calling thread is one of this model's workers, or its timer thread.
    bool OnOwnWorker() const;
    bool OnOwnTimer() const;
    void Dispatch(tagSKEPTHREADINFO* thread, tagSKEPOVERLAPPED* record, CVoraPeer* peer, BOOL ok, DWORD bytes);
    void DrainJobs();
    void DrainMessages(int fromClearup);
    void DeliverQueued(tagSKEPTHREADINFO* thread, CVoraPeer* peer);
    void SettlePendingRecords();
    static void AddTargetRef(enumSKEPOBJT type, void* target);
    static void ReleaseTargetRef(enumSKEPOBJT type, void* target);

    ULONG m_nReserved;
    volatile LONG m_nRefCount = 1;
    TArray<tagSKEPTHREADINFO*, tagSKEPTHREADINFO*> m_aThreads;
    ULONG m_nThreads;
    BYTE m_cEncryptType;
    volatile LONG m_nLiveWorkers = 0;
    BOOL m_bUseTimerThread = FALSE;
    UINT m_nHeartBeatSeconds = 10;
    BOOL m_bTimeoutSweep = FALSE;
    HANDLE m_hSockIOCP = nullptr;
    std::unique_ptr<CEventWaitSvc> m_pWaitSvc;
    TCriticalSection m_lock;
    ULONG m_nReqBufSize = 4096;
    ULONG m_nAnsBufSize = 65536;
    LONG m_nMaxQueueDepth = -1;
    TSet<void*> m_setPeers{1024};  // of CVoraPeer*; guarded by m_lock
    // Every I/O registers and unregisters, so the pending list has a lock of its own beside the model lock.
    TCriticalSection m_lockPending;
    TListPtr m_lstPending{1024};  // of tagSKEPOVERLAPPED*; guarded by m_lockPending
    TListPtr m_lstJobs;           // of CVoraJob*; guarded by m_lock
    TListPtr m_lstMessages;       // of tagSKEPMESSAGE*; guarded by m_lock
    HANDLE m_hTimerThread = nullptr;
    ULONG m_nTimerThreadId = 0;
    HANDLE m_hTimerThreadQuited = nullptr;
    HANDLE m_hTimerThreadQuit = nullptr;
    volatile LONG m_nPeerIdCounter = 0;
    volatile LONG m_nRequestIdCounter = 0;
    // The pools lock themselves; they are replaced only by Startup and Clearup, while no record is out.
    TBlockPool* m_pTransactionPool = nullptr;
    TBlockPool* m_pMessagePool = nullptr;
    TBlockPool* m_pSignalPool = nullptr;
    volatile LONG m_nLiveRecords = 0;
};
