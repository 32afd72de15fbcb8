#pragma once

// The two kinds of application object that receive the client engine's results. A client is a long-lived owner of
// peers: it gets the transactions addressed to it, posted messages and a heartbeat once per heartbeat period. A job
// is one piece of work that may span several requests: it gets its transactions, carries an error record and a
// 128 KB request scratch, and completes through the model's job list, optionally signalling an event or deleting
// itself. Both are reference counted; the engine holds a reference for every queued transaction or message for them.

#include <cstdarg>
#include <memory>

#include "pavlet/client/records.h"

class CVoraCliModel;

class PAVLET_API CVoraClient {
public:
    explicit CVoraClient(CVoraCliModel* model) : m_pModel(model) {}
    virtual ~CVoraClient() = default;
    CVoraClient(const CVoraClient&) = delete;
    CVoraClient& operator=(const CVoraClient&) = delete;

    void PostUserMessage(UINT msg, UINT wParam, LONG lParam);
    CVoraCliModel* GetCliModel() const { return m_pModel; }

    virtual CVoraClient* DbgQueryClientInstance(const char* file, int line);
    // The last release deletes the client.
    virtual LONG DbgReleaseClientInstance(const char* file, int line);
    virtual void OnTransactionProcess(CVoraPeer* caller, tagSKEPTHREADINFO* thread,
                                      tagSKEPTRANSACTION* transaction) = 0;
    virtual void OnMessage(int fromClearup, UINT msg, UINT wParam, LONG lParam);
    // Once per heartbeat period for every active peer that this client owns.
    virtual void OnHeartBeatTimer();

private:
    CVoraCliModel* m_pModel;
    volatile LONG m_nRefCount = 1;
};

// Job flags.
inline constexpr ULONG VORA_JOBFLAG_AUTODELETE = 1;
inline constexpr ULONG VORA_JOBFLAG_EVENT = 2;

class PAVLET_API CVoraJob {
public:
    // A job with VORA_JOBFLAG_EVENT is never deleted automatically; it gets a manual-reset completion event.
    CVoraJob(CVoraCliModel* model, ULONG type, ULONG flags, ULONG data);
    virtual ~CVoraJob();
    CVoraJob(const CVoraJob&) = delete;
    CVoraJob& operator=(const CVoraJob&) = delete;

    void PostUserMessage(UINT msg, UINT wParam, LONG lParam);

    void SetErrorInfo(LONG kind, LONG code, const char* format, ...);
    void SetErrorInfoV(LONG kind, LONG code, const char* format, va_list args);
    void SetUserErr(LONG code, const char* text);
    void CopyJobErr(const CVoraJob* other);
    LONG GetErrType() const { return m_nErrKind; }
    LONG GetErrCode() const { return m_nErrCode; }
    const char* GetErrInfo() const { return m_szErrInfo; }

    // Each hands the job to the model, which runs its completion hooks on a worker, once for every call. An
    // auto-deleting job gives up its creator's reference at the first completion only.
    void SignalJobCompleted(const char* format, ...);
    void SignalJobAbort(LONG kind, LONG code, const char* format, ...);
    void SignalJobToProcess();

    CVoraCliModel* GetCliModel() const { return m_pModel; }
    ULONG GetJobType() const { return m_nJobType; }
    ULONG GetJobFlag() const { return m_nJobFlags; }
    ULONG GetJobData() const { return m_nJobData; }
    HANDLE GetCompletionEvent() const { return m_hCompletion; }
    BYTE* GetReqSwap() { return m_pReqSwap.get(); }
    BOOL IsJobSignal() const { return __atomic_load_n(&m_bSignalled, __ATOMIC_SEQ_CST); }
    BOOL IsJobFinished() const { return __atomic_load_n(&m_bFinished, __ATOMIC_SEQ_CST); }

    virtual CVoraJob* DbgQueryJobInstance(const char* file, int line);
    virtual LONG DbgReleaseJobInstance(const char* file, int line);
    virtual void OnTransactionProcess(CVoraPeer* caller, tagSKEPTHREADINFO* thread,
                                      tagSKEPTRANSACTION* transaction) = 0;
    virtual void OnMessage(int fromClearup, UINT msg, UINT wParam, LONG lParam);
    virtual void OnJobCompleted();
    virtual void OnAfterJobCompleted();

private:
    volatile LONG m_nRefCount = 1;
    CVoraCliModel* m_pModel;
    ULONG m_nJobType;
    ULONG m_nJobFlags;
    ULONG m_nJobData;
    LONG m_nErrKind = 0;
    LONG m_nErrCode = 0;
    char m_szErrInfo[1024] = {};
    HANDLE m_hCompletion = nullptr;
    std::unique_ptr<BYTE[]> m_pReqSwap;
    volatile BOOL m_bSignalled = FALSE;
    volatile BOOL m_bFinished = FALSE;
    // Set by the first completion of an auto-deleting job, the one that gives up the creator's reference.
    volatile LONG m_bCreatorReleased = FALSE;
};
