// Clients and jobs: reference counts, messages, error records and completion.

#include <cstdio>
#include <cstring>

#include "client/internals.h"
#include "pavlet/foundation/text_format.h"

using namespace pavlet::client;

void CVoraClient::PostUserMessage(UINT msg, UINT wParam, LONG lParam) {
    m_pModel->PostAndSignalMessageToProcess(VORA_OBJT_CLIENT, this, msg, wParam, lParam);
}

CVoraClient* CVoraClient::DbgQueryClientInstance(const char*, int) {
    InterlockedIncrement(&m_nRefCount);
    return this;
}

LONG CVoraClient::DbgReleaseClientInstance(const char*, int) {
    const LONG left = InterlockedDecrement(&m_nRefCount);
    if (left == 0) delete this;
    return left;
}

void CVoraClient::OnMessage(int, UINT, UINT, LONG) {}

void CVoraClient::OnHeartBeatTimer() {}

CVoraJob::CVoraJob(CVoraCliModel* model, ULONG type, ULONG flags, ULONG data)
    : m_pModel(model),
      m_nJobType(type),
      // A job that signals its completion is waited for, so it is never deleted under the waiter.
      m_nJobFlags(flags & VORA_JOBFLAG_EVENT ? flags & ~VORA_JOBFLAG_AUTODELETE : flags),
      m_nJobData(data),
      m_pReqSwap(new BYTE[pavlet::wire::kScratchSize]()) {
    if (m_nJobFlags & VORA_JOBFLAG_EVENT) m_hCompletion = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CVoraJob::~CVoraJob() {
    if (m_hCompletion) CloseHandle(m_hCompletion);
}

void CVoraJob::PostUserMessage(UINT msg, UINT wParam, LONG lParam) {
    m_pModel->PostAndSignalMessageToProcess(VORA_OBJT_JOB, this, msg, wParam, lParam);
}

void CVoraJob::SetErrorInfoV(LONG kind, LONG code, const char* format, va_list args) {
    m_nErrKind = kind;
    m_nErrCode = code;
    if (!format) {
        m_szErrInfo[0] = '\0';
        return;
    }
    std::vsnprintf(m_szErrInfo, sizeof m_szErrInfo, format, args);
    m_szErrInfo[sizeof m_szErrInfo - 1] = '\0';
}

void CVoraJob::SetErrorInfo(LONG kind, LONG code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetErrorInfoV(kind, code, format, args);
    va_end(args);
}

void CVoraJob::SetUserErr(LONG code, const char* text) {
    SetErrorInfo(VORA_ERRKIND_USER, code, "%s", text ? text : "");
}

void CVoraJob::CopyJobErr(const CVoraJob* other) {
    if (!other) return;
    m_nErrKind = other->m_nErrKind;
    m_nErrCode = other->m_nErrCode;
    std::memcpy(m_szErrInfo, other->m_szErrInfo, sizeof m_szErrInfo);
}

void CVoraJob::SignalJobCompleted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetErrorInfoV(0, 0, format, args);
    va_end(args);
    SignalJobToProcess();
}

void CVoraJob::SignalJobAbort(LONG kind, LONG code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetErrorInfoV(kind, code, format, args);
    va_end(args);
    SignalJobToProcess();
}

void CVoraJob::SignalJobToProcess() {
    __atomic_store_n(&m_bSignalled, TRUE, __ATOMIC_SEQ_CST);
    m_pModel->SignalJobToProcess(this);
}

CVoraJob* CVoraJob::DbgQueryJobInstance(const char*, int) {
    InterlockedIncrement(&m_nRefCount);
    return this;
}

LONG CVoraJob::DbgReleaseJobInstance(const char*, int) {
    const LONG left = InterlockedDecrement(&m_nRefCount);
    if (left == 0) delete this;
    return left;
}

void CVoraJob::OnMessage(int, UINT, UINT, LONG) {}

void CVoraJob::OnJobCompleted() {
    if (m_nJobFlags & VORA_JOBFLAG_AUTODELETE) {
        m_pModel->OnJobAutoDelete(this);
        // The creator's reference, given up once however often the job was signalled: the job goes once nothing else
        // holds it, and each further entry of the job list still holds one of its own.
        if (!InterlockedExchange(&m_bCreatorReleased, TRUE)) DbgReleaseJobInstance(PAV_HERE);
        return;
    }
    DbgQueryJobInstance(PAV_HERE);
    m_pModel->OnJobCompleted(this);
    if (m_hCompletion) SetEvent(m_hCompletion);
    DbgReleaseJobInstance(PAV_HERE);
}

void CVoraJob::OnAfterJobCompleted() {
    __atomic_store_n(&m_bFinished, TRUE, __ATOMIC_SEQ_CST);
}
