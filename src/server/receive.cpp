// The receive step: splitting the byte stream into requests, and posting the next receive.

#include "server/internals.h"

using namespace pavlet;

// Cuts a connection's incoming bytes into request frames and passes each to the receiving thread,
// the core port or a worker. OnRecvIOCPEvent sorts out a completion, OnBusinessPartRecvd adds its
// bytes to those held, SplitHeld cuts off complete frames and PostReceive asks for more.
// m_pRecving and m_dwHeld are guarded by m_lock, which is let go just while a request is handed
// on. A new receive is posted after the held bytes are split, which keeps requests in order. A
// result of 0 means that the connection is to be closed for the given cause.
int CIOCPConnect::PostReceive(DWORD* cause, DWORD* error, DWORD* taken) {
    const DWORD needed = m_pModel->OnBusinessReqSeparate(this, m_pRecving->m_pData, m_dwHeld);
    // Size 0 marks a header that cannot be used. A frame above m_dwReqBufSize would not fit the
    // request buffer that SplitHeld copies it into.
    if (needed == 0 || needed > m_pModel->m_dwReqBufSize) return *cause = kCauseBadHeader, *error = 0, 0;
    // Nothing goes to a socket after its close: its number may already name another connection's socket.
    if (m_bSocketClosed) return *cause = kCausePeerClosed, *error = 0, 0;
    // Each receive asks for the rest of the current frame only, so none reaches into the next.
    DWORD length = needed > m_dwHeld ? needed - m_dwHeld : 0;
    const long segment = m_pModel->m_nReqSegment;
    // With 30 bytes held of a 100-byte frame the rest is 70, and a segment of 50 cuts this receive
    // to 50. The remaining 20 are asked for next time.
    if (segment > 0 && length > static_cast<DWORD>(segment)) length = static_cast<DWORD>(segment);
    // The rest of a frame whose start has come has mostly come with it: taken at once, it costs no completion. A
    // frame not yet begun is waited for, as a client mostly sends it only after its last answer.
    if (taken && m_dwHeld > 0 && length > 0 && !(GetConnFlag() & IOCPCF_DROPPED)) {
        *taken = MoveAtOnce(m_hSocket, reinterpret_cast<char*>(m_pRecving->m_pData + m_dwHeld), length, false);
        // Bytes were taken and no receive was posted, so the caller has to process them and call
        // again. Otherwise the connection would wait for a completion that never comes.
        if (*taken) return 1;
    }
    tagIOCPBUSINESS_IN* record = m_pRecving;
    record->m_ovl = {};
    record->m_dwKind = IOCPKIND_RECV;
    record->m_wsaBuf.buf = reinterpret_cast<char*>(record->m_pData + m_dwHeld);
    record->m_wsaBuf.len = length;
    // Belongs to the overlapped receive and is released by OnRecvIOCPEvent. It has to be taken
    // before WSARecv, as the completion can run on another thread at once.
    m_pModel->DbgAddRefBusinessIn(record, __FILE__, __LINE__);
    DWORD bytes = 0, flags = 0;
    if (WSARecv(m_hSocket, &record->m_wsaBuf, 1, &bytes, &flags, &record->m_ovl, nullptr) != 0) {
        const int failure = WSAGetLastError();
        if (failure != WSA_IO_PENDING) {
            // No completion follows a real failure, so the reference taken for it goes back here.
            m_pModel->DbgReleaseBusinessIn(record, __FILE__, __LINE__);
            return *cause = kCausePostFailed, *error = static_cast<DWORD>(failure), 0;
        }
    }
    return 1;
}

// Needs m_lock held through guard and m_pRecving set, and returns with the lock held again. A
// frame that is still incomplete is success: the loop is skipped and its bytes stay in the buffer.
int CIOCPConnect::SplitHeld(tagIOCPTHREADINFO* thread, TAutoLock& guard, DWORD* cause, DWORD* error) {
    CIOCPSvrModel* model = m_pModel;
    DWORD needed = model->OnBusinessReqSeparate(this, m_pRecving->m_pData, m_dwHeld);
    if (needed == 0 || needed > model->m_dwReqBufSize) return *cause = kCauseBadHeader, *error = 0, 0;
    // With 40 bytes held of a 100-byte frame nothing is cut. At 100 the frame is copied out,
    // m_dwHeld drops to 0 and the loop ends, whatever size the empty buffer reports.
    while (m_dwHeld > 0 && m_dwHeld >= needed) {
        // The frame at hand is not in the count yet, so a limit of 8 refuses once 9 requests are
        // in process. A limit of 0 or less turns the test off.
        if (model->m_nMaxQueuePerConnect > 0 && GetRequestsInProcess() > model->m_nMaxQueuePerConnect) {
            return *cause = kCauseQueueOverload, *error = 0, 0;
        }
        DWORD spare = 0;
        const DWORD sizeClass = model->GetBusinessAnsBufSize(this, m_pRecving->m_pData, needed, &spare);
        if (model->IsBusinessPoolOverload(sizeClass, spare)) return *cause = kCausePoolOverload, *error = 0, 0;
        tagIOCPBUSINESS* business = model->DbgAllocBusiness(m_dwConnectID, sizeClass, spare, __FILE__, __LINE__);
        if (!business) return *cause = kCauseAllocFailed, *error = 0, 0;
        std::memcpy(business->m_pReqBuf, m_pRecving->m_pData, needed);
        business->m_dwReqLen = needed;
        m_dwHeld -= needed;
        m_pRecving->m_dwRemain = m_dwHeld;
        // The ranges may overlap, hence memmove. The rest has to start at the front, because sizes
        // are read from there and receives append at m_dwHeld.
        std::memmove(m_pRecving->m_pData, m_pRecving->m_pData + needed, m_dwHeld);
        const DWORD length = needed;
        needed = model->OnBusinessReqSeparate(this, m_pRecving->m_pData, m_dwHeld);
        // The bytes that follow are judged before this request is handed on. If they are bad, the
        // request is dropped too, still uncounted on the connection.
        if (needed == 0 || needed > model->m_dwReqBufSize) {
            model->DbgDiscardBusiness(business, 1, __FILE__, __LINE__);
            return *cause = kCauseBadHeader, *error = 0, 0;
        }
        // Counted before the lock is let go: an inline request can be answered inside the call
        // below, and sending its answer lowers the count.
        InterlockedIncrement(&m_nInProcess);
        InterlockedIncrement(&m_nReceived);
        model->SetBusinessInitParam(this, business, length);
        // The handler may run inside this call, so holding m_lock would block other threads that
        // send on this connection. No receive is posted meanwhile, so the held bytes and the size
        // in needed still match afterwards.
        guard.Unlock();
        const int result = model->OnBusinessFullRecvd(this, thread, business, cause, error);
        guard.Lock(&m_lock);
        // The business was used up by the call in both cases, so nothing is freed here.
        if (!result) return 0;
    }
    return 1;
}

int CIOCPConnect::OnBusinessPartRecvd(tagIOCPTHREADINFO* thread, DWORD bytes, DWORD* cause, DWORD* error) {
    TAutoLock guard(&m_lock);
    // Bytes that the socket already holds are taken at once, as if their receive had completed.
    for (;;) {
        // Without a buffer there is nothing to split: the call then just starts receiving, and
        // bytes is ignored.
        if (m_pRecving) {
            m_dwHeld += bytes;
            __atomic_store_n(&m_tmLastActive, PacketNow(), __ATOMIC_RELAXED);
            if (!SplitHeld(thread, guard, cause, error)) return 0;
        }
        if (m_pModel->IsBusinessInPoolOverload()) return *cause = kCauseInPoolOverload, *error = 0, 0;
        if (!m_pRecving) {
            m_pRecving = m_pModel->DbgAllocBusinessIn(m_dwConnectID, __FILE__, __LINE__);
            // Without a buffer nothing can be received: the connection closes as if its buffers were overloaded.
            if (!m_pRecving) return *cause = kCauseInPoolOverload, *error = 0, 0;
            m_dwHeld = 0;
        }
        // Tells the two successes of PostReceive apart: still 0 means that a receive was posted
        // and its completion continues the work, more means that the loop has to process those
        // bytes now.
        bytes = 0;
        if (!PostReceive(cause, error, &bytes)) return 0;
        if (bytes == 0) return 1;
        // OnRecvIOCPEvent counts the bytes of completed receives, so those taken at once are added
        // here.
        m_pModel->CountBytes(false, bytes);
    }
}

int CIOCPSvrModel::OnRecvIOCPEvent(tagIOCPTHREADINFO* thread, CIOCPConnect* connect, tagIOCPBUSINESS_IN* record,
                                   DWORD bytes, DWORD* cause, DWORD* error) {
    *error = 0;
    // The drop flag is tested first, so a dropped connection reports that cause even when its
    // receive brought data.
    if (connect->GetConnFlag() & IOCPCF_DROPPED)
        *cause = kCauseDropped;
    else if (bytes == 0)
        *cause = kCausePeerClosed;
    else if (bytes == 0xFFFFFFFF)
        *cause = kCauseMinusOne;
    else
        *cause = 0;
    if (*cause) {
        DbgReleaseBusinessIn(record, __FILE__, __LINE__);
        return 0;
    }
    CountBytes(false, bytes);
    const int result = connect->OnBusinessPartRecvd(thread, bytes, cause, error);
    // Released last: the call above reads the record's buffer and may post the same record again,
    // under a new reference.
    DbgReleaseBusinessIn(record, __FILE__, __LINE__);
    return result;
}

// Sets a business up for its new request, overwriting fields that may still hold an earlier one's
// values. It reads the connection's user and client data, so SplitHeld calls it before letting go
// of the lock.
void CIOCPSvrModel::SetBusinessInitParam(CIOCPConnect* connect, tagIOCPBUSINESS* business, DWORD length) {
    RaisePeak(&m_nTopBusiness, InterlockedIncrement(&m_nCurBusiness));
    CountBusiness(ServerTally::kTotal);
    business->m_dwBusinessID = GenBusinessId();
    // An id of 0 is passed over by drawing once more.
    if (business->m_dwBusinessID == 0) business->m_dwBusinessID = GenBusinessId();
    business->m_ipRaw = connect->GetRawIp();
    CopyBounded(business->m_szUOrg, connect->GetOpUOrg());
    CopyBounded(business->m_szUID, connect->GetOpUID());
    business->m_tmRecv = PacketNow();
    business->m_tmProc = business->m_tmAns = 0;
    business->m_dwThreadValue = 0;
    business->m_wThreadValue = 0;
    business->m_szComment[0] = '\0';
    business->m_dwUser1 = business->m_dwUser2 = 0;
    business->m_wUser = 0;
    business->m_szUser1[0] = business->m_szUser2[0] = '\0';
    business->m_szFailure[0] = '\0';
    business->m_dwAnsFrameLen = 0;
    business->m_dwReqLen = length;
    business->m_wAnsCode = business->m_wAnsLength = 0;
    business->m_hProcIOCP = nullptr;
    // The defaults are to unpack, run on the receiving thread and pack the answer.
    // OnBusinessPrepare runs after this and may choose otherwise.
    business->m_dwFlags = IOCPBF_COUNTED | IOCPBF_PACK | IOCPBF_UNPACK | IOCPBF_INLINE;
    business->m_wClientType = connect->GetClientType();
    business->m_dwClientVer = connect->GetClientVer();
}

namespace {
void Fail(tagIOCPBUSINESS* business, DWORD stage, DWORD cause, DWORD error) {
    // The stage replaces an earlier one instead of adding to it, so the flags name a single stage.
    business->m_dwFlags = (business->m_dwFlags & ~IOCPBF_FAIL_MASK) | stage;
    CIOCPSvrModel::FormatCloseCause(cause, error, business->m_szFailure, sizeof business->m_szFailure);
}
}  // namespace

// Uses up the business on every path, by release, discard or hand-over, so the caller must not
// touch it again. The result tells about the connection alone: 1 keeps it open, 0 closes it.
int CIOCPSvrModel::OnBusinessFullRecvd(CIOCPConnect* connect, tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business,
                                       DWORD* cause, DWORD* error) {
    const long prepared = OnBusinessPrepare(connect, thread, business);
    // Zero or a negative value refuses the request, and that value becomes the error reported with
    // the close.
    if (prepared <= 0) {
        *cause = kCauseBusiness;
        *error = static_cast<DWORD>(prepared);
        Fail(business, IOCPBF_FAIL_PREPARE, *cause, *error);
        DbgDiscardBusiness(business, 2, __FILE__, __LINE__);
        return 0;
    }
    // Read after OnBusinessPrepare, so that its choice of inline, core or work dispatch takes
    // effect.
    const DWORD dispatch = business->m_dwFlags & IOCPBF_DISPATCH_MASK;
    if (dispatch == IOCPBF_INLINE) {
        if (!BusinessProcessor(thread, business, BPM_NORMAL, cause, error)) {
            DbgDiscardBusiness(business, 3, __FILE__, __LINE__);
            return 0;
        }
        DbgReleaseBusiness(business, __FILE__, __LINE__);
        return 1;
    }
    if (dispatch == IOCPBF_CORE) {
        business->m_dwKind = IOCPKIND_PROCESS;
        business->m_ovl = {};
        // After a successful post the business belongs to the thread that picks it up, which may
        // already be running it. Kind and overlapped data are therefore set before.
        if (PostQueuedCompletionStatus(m_hCoreIOCP, 0, 0, &business->m_ovl)) return 1;
        *cause = kCauseHandOverFailed;
        *error = GetLastError();
        Fail(business, IOCPBF_FAIL_PREPARE, *cause, *error);
        DbgDiscardBusiness(business, 4, __FILE__, __LINE__);
        return 0;
    }
    // Choosing a worker, queueing and posting happen under one lock, so no worker can become free
    // unnoticed between finding none and queueing the request.
    TAutoLock guard(&m_lockWorkQueue);
    const long worker = DbgAllocWorkThread(business, __FILE__, __LINE__);
    if (worker == -2) {
        // Refused: the request is dropped and stays counted on its connection; the connection stays open.
        Fail(business, IOCPBF_FAIL_PREPARE, kCauseWorkRefused, 0);
        DbgDiscardBusiness(business, 5, __FILE__, __LINE__);
        return 1;
    }
    // No worker is free, so the request waits in the queue. The upper bound also protects the
    // index used below.
    if (worker < 0 || static_cast<size_t>(worker) >= m_aThreads[2].size()) {
        EnqueueBusiness(business);
        return 1;
    }
    business->m_dwKind = IOCPKIND_PROCESS;
    business->m_ovl = {};
    // Goes to the chosen worker's own port, so no other worker can pick it up.
    if (PostQueuedCompletionStatus(m_aThreads[2][static_cast<size_t>(worker)]->m_hIOCP, 0, 0, &business->m_ovl)) {
        return 1;
    }
    // The hand-back may post a queued business, which would overwrite the error.
    *error = GetLastError();
    // The worker was reserved but got no work, so it is handed back while the queue lock is still
    // held. The failure text and the discard need no queue lock, so it is let go first.
    DbgReleaseWorkThread(static_cast<DWORD>(worker), __FILE__, __LINE__);
    guard.Unlock();
    *cause = kCauseHandOverFailed;
    Fail(business, IOCPBF_FAIL_PREPARE, *cause, *error);
    DbgDiscardBusiness(business, 6, __FILE__, __LINE__);
    return 0;
}
