// The event-driven socket's transactions: queuing, records, finishing and waiting.

#include <cstring>

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/transfer/async_socket.h"

DWORD TAsyncSocket::BeginTransaction(DWORD verb, const void* data, DWORD size, DWORD flags, DWORD userValue) {
    EnterCriticalSection(&m_csTransaction);
    if (m_nState == kStateFailed || !m_hThread) {
        LeaveCriticalSection(&m_csTransaction);
        return 0;
    }
    tagTRANSACTIONINF record{};
    record.m_dwVerb = verb;
    record.m_dwFlags = flags;
    record.m_dwUserValue = userValue;
    if (data && size) {
        record.m_pData = new BYTE[size];
        std::memcpy(record.m_pData, data, size);
        record.m_cbData = size;
    }
    if (flags & TRANSACTION_FLAG_EVENT) record.m_hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    do {
        record.m_idTransaction = static_cast<DWORD>(InterlockedIncrement(&m_idNext));
    } while (record.m_idTransaction == 0);
    // A queued connect already counts as connecting, so that a blocking reader waits for it instead of taking the
    // idle socket for one that has ended.
    if (verb == TRANSACTION_VERB_CONNECT) m_nState = kStateConnecting;
    const auto placed = m_transactions.insert(m_transactions.end(), record);
    m_idToRecord[record.m_idTransaction] = placed;
    if (m_nextToStart == m_transactions.end()) m_nextToStart = placed;
    LeaveCriticalSection(&m_csTransaction);
    SetEvent(m_hTransEvent);
    return record.m_idTransaction;
}

BOOL TAsyncSocket::GetTransactionInf(DWORD id, tagTRANSACTIONINF* record) {
    if (!PAV_VERIFY(record != nullptr, "pTransactionInf!=NULL")) return FALSE;
    EnterCriticalSection(&m_csTransaction);
    const auto found = m_idToRecord.find(id);
    const bool known = found != m_idToRecord.end();
    if (known) *record = *found->second;
    LeaveCriticalSection(&m_csTransaction);
    return known;
}

BOOL TAsyncSocket::SetTransactionInf(DWORD id, const tagTRANSACTIONINF* record) {
    if (!PAV_VERIFY(record != nullptr, "pTransactionInf!=NULL")) return FALSE;
    EnterCriticalSection(&m_csTransaction);
    const auto found = m_idToRecord.find(id);
    const bool known = found != m_idToRecord.end();
    if (known) *found->second = *record;
    LeaveCriticalSection(&m_csTransaction);
    return known;
}

BOOL TAsyncSocket::RemoveTransactionInf(DWORD id) {
    EnterCriticalSection(&m_csTransaction);
    const auto found = m_idToRecord.find(id);
    const bool known = found != m_idToRecord.end();
    if (known) {
        const auto placed = found->second;
        delete[] placed->m_pData;
        if (placed->m_hEvent) CloseHandle(placed->m_hEvent);
        if (m_nextToStart == placed) ++m_nextToStart;
        m_transactions.erase(placed);
        m_idToRecord.erase(found);
    }
    LeaveCriticalSection(&m_csTransaction);
    return known;
}

void TAsyncSocket::TransactionPending(DWORD id, DWORD subVerb) {
    EnterCriticalSection(&m_csTransaction);
    const auto found = m_idToRecord.find(id);
    if (found != m_idToRecord.end()) found->second->m_dwSubVerb = subVerb;
    LeaveCriticalSection(&m_csTransaction);
}

void TAsyncSocket::TransactionFinished(DWORD id, long result) {
    EnterCriticalSection(&m_csTransaction);
    const auto found = m_idToRecord.find(id);
    if (!PAV_VERIFY(found != m_idToRecord.end(), "GetTransactionInf(idTransaction,&TransactionInf)")) {
        LeaveCriticalSection(&m_csTransaction);
        return;
    }
    tagTRANSACTIONINF& record = *found->second;
    if (result == kAllSent) {
        if (record.m_dwVerb != TRANSACTION_VERB_SEND) return LeaveCriticalSection(&m_csTransaction);
        result = kSucceeded;
    }
    if (result == kStepDone || record.m_bDone) {
        if (result == kStepDone) record.m_dwSubVerb = 0;
        return LeaveCriticalSection(&m_csTransaction);
    }
    record.m_bDone = 1;
    record.m_nResult = result;
    if (record.m_dwFlags & TRANSACTION_FLAG_BUSY) m_bBusy = 0;
    if (record.m_dwVerb == TRANSACTION_VERB_CONNECT && result == kSucceeded) m_nState = kStateConnected;
    if (result != kSucceeded) {
        m_nState = kStateFailed;
        if (m_hRecvEvent) SetEvent(m_hRecvEvent);  // blocking readers learn of it at once
    }
    if (record.m_hEvent) SetEvent(record.m_hEvent);
    LeaveCriticalSection(&m_csTransaction);
    if (m_hTransEvent) SetEvent(m_hTransEvent);
}

long TAsyncSocket::WaitForSockTransactionCompleted(DWORD id, long* result, DWORD milliseconds) {
    tagTRANSACTIONINF record{};
    if (!GetTransactionInf(id, &record) || !record.m_hEvent) return -1;
    // A record that has finished already signalled its auto-reset event, perhaps for an earlier wait.
    if (!record.m_bDone && WaitForSingleObject(record.m_hEvent, milliseconds) != WAIT_OBJECT_0) return -1;
    if (!GetTransactionInf(id, &record) || !record.m_bDone) return -1;
    if (result) *result = record.m_nResult;
    return 0;
}

DWORD TAsyncSocket::Connect(const char* host, unsigned short port, DWORD flags, DWORD userValue) {
    SafeSprintf(m_szTargetHost, sizeof m_szTargetHost, "%s", host ? host : "");
    m_nTargetPort = port;
    return BeginTransaction(TRANSACTION_VERB_CONNECT, nullptr, 0, flags | TRANSACTION_FLAG_BUSY, userValue);
}

DWORD TAsyncSocket::Send(const void* data, DWORD size, int waitAnswer, DWORD flags, DWORD userValue) {
    const DWORD verb = waitAnswer ? TRANSACTION_VERB_SENDWAIT : TRANSACTION_VERB_SEND;
    return BeginTransaction(verb, data, size, flags, userValue);
}

long TAsyncSocket::SeparateTransactionAns(const BYTE*, long count, DWORD* id) {
    if (id) *id = 0;
    return count;
}

void TAsyncSocket::OnTransactionPending(DWORD, DWORD) {}
void TAsyncSocket::OnTransactionFinished(DWORD, long) {}
void TAsyncSocket::OnTransactionAnsRecvd(DWORD, const BYTE*, long) {}
void TAsyncSocket::OnAsyncSocketError(long) {}
