// BusinessProcessor: unpack, log, run the handler, pack and queue the answer; and the asynchronous answers.

#include "server/internals.h"

using namespace pavlet;

namespace {

// Runs a request through unpacking, the handler and answer packing, then sends the answer in order
// on its connection. BusinessProcessor ends in SendBusiness, which queues the answer and starts
// sending if the queue was empty; completions return through OnCommIOCPEvent to
// OnBusinessPartSent, which moves the queue on. An answer left pending comes back later through
// TryPostPackAndSendAsyncBusiness and joins the same queue. The queue, a posted send and a pending
// answer hold separate references to the business. A result of 0 hands cause and error to the
// caller, while the asynchronous path closes the connection itself.
void Fail(tagIOCPBUSINESS* business, DWORD stage, DWORD cause, DWORD error) {
    business->m_dwFlags = (business->m_dwFlags & ~IOCPBF_FAIL_MASK) | stage;
    CIOCPSvrModel::FormatCloseCause(cause, error, business->m_szFailure, sizeof business->m_szFailure);
}

void StampAnswer(tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business) {
    business->m_tmAns = GetNowMillis();
    // A duration, not a time: processing begun at 1000 and answered at 1250 gives 250. It needs
    // m_tmProc to be set already.
    thread->m_dwCurProcess = static_cast<DWORD>(business->m_tmAns - business->m_tmProc);
    thread->m_dwCurValue = business->m_dwThreadValue;
}

}  // namespace

// Returns 1 when the answer was sent, queued or left pending, and 0 with cause and error set. The
// caller's own reference is left alone in both cases, so the caller still has to release or
// discard the business.
int CIOCPSvrModel::BusinessProcessor(tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business, BYTE mode, DWORD* cause,
                                     DWORD* error) {
    // The mode stays in the low bits of the flags, where TryPackAndSendAsyncBusiness reads it back
    // for its log record.
    business->m_dwFlags |= mode;
    if (mode == BPM_NORMAL && (business->m_dwFlags & IOCPBF_UNPACK)) {
        const long unpacked = UnpackRequestGeneral(business, thread->m_abScratch);
        if (unpacked != 1) {
            OnConnectionPacketException(business);
            *cause = kCauseBusiness;
            *error = static_cast<DWORD>(unpacked);
            Fail(business, IOCPBF_FAIL_UNPACK, *cause, *error);
            return 0;
        }
        business->m_dwFlags |= IOCPBF_UNPACKED;
    }
    OnBusinessBegin(business);
    // Taken after OnBusinessBegin, so time spent in that hook counts as waiting and not as
    // processing.
    business->m_tmProc = GetNowMillis();
    if (m_pLogger) m_pLogger->AddRequestLog(m_dwServerNo, this, mode, business);
    OnBusinessRequestLog(business);
    thread->m_tmCurRecv = business->m_tmRecv;
    thread->m_tmCurProc = business->m_tmProc;
    thread->m_wCurValue = business->m_wThreadValue;
    CopyBounded(thread->m_szCurComment, business->m_szComment);
    thread->m_dwCurWait = static_cast<DWORD>(business->m_tmProc - business->m_tmRecv);
    // Both figures stay 0 while the handler runs, until StampAnswer fills them.
    thread->m_dwCurProcess = 0;
    thread->m_dwCurValue = 0;
    InterlockedIncrement(&thread->m_nProcessed);
    // Set before the handler runs, as a pending answer is posted back to this port, possibly from
    // another thread before the handler has returned.
    business->m_hProcIOCP = thread->m_hIOCP;

    // This reference is for the handler. With BPR_PENDING it passes to the asynchronous answer,
    // which gives it up when it is done, so it has to exist before another thread can finish the
    // work.
    DbgAddRefBusiness(business, __FILE__, __LINE__);
    const long result = OnBusinessProcess(thread, business, mode);
    // A thread that Shutdown gave up on while the handler ran leaves here.
    LeaveIfAbandoned();
    // Neither stamp nor answer log is made here, since the answer does not exist yet. The
    // asynchronous path logs it.
    if (result == BPR_PENDING) return 1;
    DbgReleaseBusiness(business, __FILE__, __LINE__);
    if (result != BPR_DONE) {
        // Besides BPR_DONE and BPR_PENDING a handler's result has to be at or below
        // BPR_BUSINESS_BASE_ERROR. It becomes the error the connection is closed with.
        PAV_VERIFY(result <= BPR_BUSINESS_BASE_ERROR, "nBusinessProcResult<=BPR_BUSINESS_BASE_ERROR");
        *cause = kCauseBusiness;
        *error = static_cast<DWORD>(result);
        // Comes before the answer log, so that the log record already shows the failure text.
        Fail(business, IOCPBF_FAIL_PROCESS, *cause, *error);
        StampAnswer(thread, business);
        if (m_pLogger) m_pLogger->AddAnswerLog(m_dwServerNo, this, mode, business);
        OnBusinessAnswerLog(business);
        return 0;
    }
    StampAnswer(thread, business);
    if (m_pLogger) m_pLogger->AddAnswerLog(m_dwServerNo, this, mode, business);
    OnBusinessAnswerLog(business);
    // A handler that clears IOCPBF_PACK has to build the whole frame and set m_dwAnsFrameLen
    // itself, as the send relies on it.
    if (business->m_dwFlags & IOCPBF_PACK) {
        const long packed = PackAnswerGeneral(business, thread->m_abScratch);
        if (packed != 1) {
            *cause = kCauseBusiness;
            *error = static_cast<DWORD>(packed);
            Fail(business, IOCPBF_FAIL_PACK, *cause, *error);
            return 0;
        }
    }
    // Looked up by id and not kept from the start, because the connection may have gone while the
    // handler ran.
    CIOCPConnect* connect = DbgQueryConnection(business->m_dwLookupID, __FILE__, __LINE__);
    if (!connect) {
        *cause = kCauseBusiness;
        *error = static_cast<DWORD>(kErrConnectionGone);
        Fail(business, IOCPBF_FAIL_SEND, *cause, *error);
        return 0;
    }
    const int sent = connect->SendBusiness(business, cause, error);
    if (!sent) Fail(business, IOCPBF_FAIL_SEND, *cause, *error);
    DbgReleaseConnection(connect, __FILE__, __LINE__);
    return sent;
}

int CIOCPConnect::SendBusiness(tagIOCPBUSINESS* business, DWORD* cause, DWORD* error) {
    // The lock is kept for the first send: taking it again there, as its owner, costs no locked instruction.
    const TAutoLock guard(&m_lock);
    // The queue's own reference: the caller may release the business as soon as this method
    // returns.
    m_pModel->DbgAddRefBusiness(business, __FILE__, __LINE__);
    business->m_pNextSend = nullptr;
    // Answers ahead of this one are still being sent. Appending is enough, as OnBusinessPartSent
    // goes on to the next entry when the head is finished.
    if (m_pSendHead) {
        m_pSendTail->m_pNextSend = business;
        m_pSendTail = business;
        return 1;
    }
    m_pSendHead = m_pSendTail = business;
    m_dwHeadSent = 0;
    if (!(GetConnFlag() & IOCPCF_INUSE)) return *cause = kCausePeerClosed, *error = 0, 0;
    // Zero bytes sent means start: the call finds nothing to account for and goes straight to the
    // first send.
    return OnBusinessPartSent(0, cause, error);
}

int CIOCPConnect::OnBusinessPartSent(DWORD bytes, DWORD* cause, DWORD* error) {
    const TAutoLock guard(&m_lock);
    // With an empty queue there is nothing to advance, which counts as success.
    if (!m_pSendHead) return 1;
    tagIOCPBUSINESS* head = nullptr;
    DWORD length = 0;
    // What the socket takes at once is sent without a completion, and counted as if its send had completed.
    for (;;) {
        m_dwHeadSent += bytes;
        if (bytes > 0) __atomic_store_n(&m_tmLastActive, PacketNow(), __ATOMIC_RELAXED);
        // Bytes add up until the head's frame is complete. A frame of 1000 with a segment of 400
        // goes out as 400, 400 and 200 if the socket takes each piece whole. What it takes in part
        // is simply continued from m_dwHeadSent.
        if (m_dwHeadSent >= m_pSendHead->m_dwAnsFrameLen) {
            tagIOCPBUSINESS* done = m_pSendHead;
            // Unlinked before the business is given up below, since its next pointer must not be
            // read after that.
            m_pSendHead = done->m_pNextSend;
            if (!m_pSendHead) m_pSendTail = nullptr;
            m_dwHeadSent = 0;
            // Pushes were not counted when requests were split off, so they must not lower the
            // count either.
            if (!(done->m_dwFlags & IOCPBF_CAST_MASK)) InterlockedDecrement(&m_nInProcess);
            m_pModel->DbgFinallyBusiness(done, __FILE__, __LINE__);
            if (!m_pSendHead) return 1;
        }
        // Nothing goes to a socket after its close: its number may already name another connection's socket.
        if (m_bSocketClosed) return *cause = kCausePeerClosed, *error = 0, 0;
        head = m_pSendHead;
        length = head->m_dwAnsFrameLen - m_dwHeadSent;
        const long segment = m_pModel->m_nAckSegment;
        if (segment > 0 && length > static_cast<DWORD>(segment)) length = static_cast<DWORD>(segment);
        bytes = MoveAtOnce(m_hSocket, reinterpret_cast<char*>(head->m_pAnsBuf + m_dwHeadSent), length, true);
        // The socket takes nothing more at once, so the remaining piece goes out as an overlapped
        // send, whose completion continues this loop.
        if (bytes == 0) break;
        m_pModel->CountBytes(true, bytes);
    }
    head->m_wsaSend.buf = reinterpret_cast<char*>(head->m_pAnsBuf + m_dwHeadSent);
    head->m_wsaSend.len = length;
    head->m_dwKind = IOCPKIND_SEND;
    head->m_ovl = {};
    // Held for the overlapped send and released by OnCommIOCPEvent. It is taken before WSASend,
    // because the completion can reach another thread before that call returns.
    m_pModel->DbgAddRefBusiness(head, __FILE__, __LINE__);
    DWORD sent = 0;
    if (WSASend(m_hSocket, &head->m_wsaSend, 1, &sent, 0, &head->m_ovl, nullptr) != 0) {
        const int failure = WSAGetLastError();
        // WSA_IO_PENDING is the normal case and still brings a completion. With another error none
        // will come, so the reference is given back here.
        if (failure != WSA_IO_PENDING) {
            m_pModel->DbgReleaseBusiness(head, __FILE__, __LINE__);
            return *cause = kCausePostFailed, *error = static_cast<DWORD>(failure), 0;
        }
    }
    return 1;
}

int CIOCPSvrModel::OnCommIOCPEvent(tagIOCPTHREADINFO* thread, CIOCPConnect* connect, tagIOCPBUSINESS* business,
                                   DWORD bytes, DWORD* cause, DWORD* error) {
    *error = 0;
    // Returns 1 whatever became of the answer: the method called deals with its own failures and
    // uses up the reference.
    if (business->m_dwKind == IOCPKIND_ASYNCSEND) {
        TryPackAndSendAsyncBusiness(business, thread->m_abScratch);
        return 1;
    }
    if (business->m_dwKind != IOCPKIND_SEND) {
        DbgDiscardBusiness(business, 7, __FILE__, __LINE__);
        *cause = business->m_dwKind == 0 || business->m_dwKind == IOCPKIND_PROCESS ? DWORD{kCauseUnhandledKind} : 0;
        return 0;
    }
    if (bytes == 0 || bytes == 0xFFFFFFFF) {
        DbgReleaseBusiness(business, __FILE__, __LINE__);
        *cause = bytes == 0 ? kCausePeerClosed : kCauseMinusOne;
        return 0;
    }
    // Counts the bytes of completed overlapped sends. Those the socket took at once were counted
    // in the send loop, so no byte is counted twice.
    CountBytes(true, bytes);
    const int result = connect->OnBusinessPartSent(bytes, cause, error);
    // Released after the queue has moved on, so the business stays valid even when the queue gives
    // it up inside that call.
    DbgReleaseBusiness(business, __FILE__, __LINE__);
    return result;
}

// Takes over the reference that BPR_PENDING left behind. Once the post succeeds another thread may
// finish the business, so the caller must not touch it afterwards. Without a port, or when the
// post fails, the answer is discarded.
void CIOCPSvrModel::TryPostPackAndSendAsyncBusiness(tagIOCPBUSINESS* business) {
    business->m_dwKind = IOCPKIND_ASYNCSEND;
    business->m_ovl = {};
    if (!business->m_hProcIOCP || !PostQueuedCompletionStatus(business->m_hProcIOCP, 0, 0, &business->m_ovl)) {
        DbgDiscardBusiness(business, 8, __FILE__, __LINE__);
    }
}

// Uses up one reference on each way out, by discarding after a failure or releasing at the end. No
// caller receives a cause, so a connection that can be found is closed here and otherwise
// OnConnectionOfBusinessMissed is told.
void CIOCPSvrModel::TryPackAndSendAsyncBusiness(tagIOCPBUSINESS* business, BYTE* scratch) {
    business->m_tmAns = GetNowMillis();
    if (m_pLogger) m_pLogger->AddAnswerLog(m_dwServerNo, this, static_cast<BYTE>(business->m_dwFlags & 0xF), business);
    OnBusinessAnswerLog(business);
    if (business->m_dwFlags & IOCPBF_PACK) {
        const long packed = PackAnswerGeneral(business, scratch);
        if (packed != 1) {
            Fail(business, IOCPBF_FAIL_PACK, kCauseBusiness, static_cast<DWORD>(packed));
            if (CIOCPConnect* connect = DbgQueryConnection(business->m_dwLookupID, __FILE__, __LINE__)) {
                CloseConnection(connect, kCauseBusiness, static_cast<DWORD>(packed));
                DbgReleaseConnection(connect, __FILE__, __LINE__);
            } else {
                OnConnectionOfBusinessMissed(business);
            }
            DbgDiscardBusiness(business, 9, __FILE__, __LINE__);
            return;
        }
    }
    CIOCPConnect* connect = DbgQueryConnection(business->m_dwLookupID, __FILE__, __LINE__);
    if (!connect) {
        Fail(business, IOCPBF_FAIL_SEND, kCauseBusiness, static_cast<DWORD>(kErrConnectionGone));
        // Looked up once more: a connection that is found now still learns why its answer was lost.
        if (CIOCPConnect* again = DbgQueryConnection(business->m_dwLookupID, __FILE__, __LINE__)) {
            CloseConnection(again, kCauseBusiness, static_cast<DWORD>(kErrConnectionGone));
            DbgReleaseConnection(again, __FILE__, __LINE__);
        } else {
            OnConnectionOfBusinessMissed(business);
        }
        DbgDiscardBusiness(business, 10, __FILE__, __LINE__);
        return;
    }
    DWORD cause = 0, error = 0;
    if (!connect->SendBusiness(business, &cause, &error)) {
        Fail(business, IOCPBF_FAIL_SEND, cause, error);
        CloseConnection(connect, cause, error);
    }
    // The lookup's reference and the pending answer's go separately. A business still waiting to
    // be sent lives on by the queue's reference.
    DbgReleaseConnection(connect, __FILE__, __LINE__);
    DbgReleaseBusiness(business, __FILE__, __LINE__);
}
