// The event-driven socket's worker thread: starting transactions and serving the socket's events.

#include <cstring>

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/transfer/async_socket.h"

namespace {
constexpr long kReadPiece = 2048;          // the least room a read is made for
constexpr long kLargestRead = 256 << 10;   // the most one read asks for
constexpr long kFirstCapacity = 16 << 10;  // a buffer starts at this and doubles
constexpr long kMostPerEvent = 4 << 20;    // read before the bytes are handed on
}  // namespace

unsigned WINAPI TAsyncSocket::RoutineSocket(void* socket) {
    static_cast<TAsyncSocket*>(socket)->RunWorker();
    return 0;
}

void TAsyncSocket::RunWorker() {
    const HANDLE events[5] = {m_hTransEvent, m_hNetEvent, m_hSendEvent, m_hStopEvent, m_hResumeEvent};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(5, events, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            StartQueuedTransactions();
        } else if (woken == WAIT_OBJECT_0 + 1) {
            if (!HandleNetworkEvents()) return;
        } else if (woken == WAIT_OBJECT_0 + 2) {
            HandleWrite(0);
        } else if (woken == WAIT_OBJECT_0 + 4) {
            ResumeReading();
        } else {
            return;
        }
    }
}

bool TAsyncSocket::HandleNetworkEvents() {
    WSANETWORKEVENTS happened{};
    if (WSAEnumNetworkEvents(m_hSocket, m_hNetEvent, &happened) == SOCKET_ERROR) return false;
    const long seen = happened.lNetworkEvents;
    if (seen & FD_CONNECT) {
        EnterCriticalSection(&m_csTransaction);
        const bool any = PAV_VERIFY(!m_transactions.empty(), "pTransactionInfs->GetCount()>0");
        const tagTRANSACTIONINF first = any ? m_transactions.front() : tagTRANSACTIONINF{};
        LeaveCriticalSection(&m_csTransaction);
        if (any &&
            PAV_VERIFY(first.m_dwVerb == TRANSACTION_VERB_CONNECT, "TransactionInf.m_dwVerb==TRANSACTION_VERB_CONNECT"))
            HandleConnect(first.m_idTransaction, happened.iErrorCode[FD_CONNECT_BIT]);
    }
    if (seen & FD_READ) HandleRead(happened.iErrorCode[FD_READ_BIT]);
    if (seen & FD_WRITE) HandleWrite(happened.iErrorCode[FD_WRITE_BIT]);
    if (seen & FD_CLOSE) {
        // Bytes that came before the close are taken first, so that they still reach the host: all of them, also
        // beyond what one read event takes.
        while (HandleRead(0)) {
        }
        const int error = happened.iErrorCode[FD_CLOSE_BIT];
        const long closed = error ? static_cast<long>(error) : static_cast<long>(kErrClosed);
        // With the buffer full the system still holds bytes from before the close; the close waits for them.
        EnterCriticalSection(&m_csRecv);
        const bool full = m_bRecvFull;
        if (full) m_nDeferredClose = closed;
        LeaveCriticalSection(&m_csRecv);
        if (!full) HandleError(closed);
    }
    return true;
}

void TAsyncSocket::StartQueuedTransactions() {
    for (;;) {
        EnterCriticalSection(&m_csTransaction);
        if (m_bBusy || m_nextToStart == m_transactions.end()) return LeaveCriticalSection(&m_csTransaction);
        const tagTRANSACTIONINF record = *m_nextToStart;
        ++m_nextToStart;
        m_bBusy = (record.m_dwFlags & TRANSACTION_FLAG_BUSY) ? 1 : 0;
        LeaveCriticalSection(&m_csTransaction);
        StartTransaction(record);
    }
}

// Runs without the transaction lock: the locks go receive, then send, then transaction, and starting a transaction
// takes the send lock (a send) and the receive lock (a connect that completes at once).
void TAsyncSocket::StartTransaction(const tagTRANSACTIONINF& record) {
    if (record.m_dwVerb == TRANSACTION_VERB_CONNECT) return StartConnect(record.m_idTransaction);
    AsyncSend(record.m_pData, record.m_cbData, record.m_idTransaction, FALSE);
}

void TAsyncSocket::StartConnect(DWORD id) {
    m_nState = kStateConnecting;
    const bool viaProxy = m_nProxyType != kProxyNone;
    TransactionPending(id, viaProxy ? TRANSACTION_VERB_SUB_PROXYLOOKUP : TRANSACTION_VERB_SUB_TARGETLOOKUP);
    const ULONG address = LookupHostIp(viaProxy ? m_szProxyHost : m_szTargetHost, 1);
    if (address == INADDR_NONE || address == 0) return TransactionFinished(id, kErrLookup);
    TransactionFinished(id, kStepDone);
    TransactionPending(id, viaProxy ? TRANSACTION_VERB_SUB_PROXYCONNECT : TRANSACTION_VERB_SUB_TARGETCONNECT);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(viaProxy ? m_nProxyPort : m_nTargetPort);
    if (connect(m_hSocket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return HandleConnect(id, 0);
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) TransactionFinished(id, error);
}

void TAsyncSocket::HandleConnect(DWORD id, int error) {
    if (error) return TransactionFinished(id, error);
    HandleRead(0);
    tagTRANSACTIONINF record{};
    if (!PAV_VERIFY(GetTransactionInf(id, &record), "GetTransactionInf(idTransaction,&TransactionInf)")) return;
    PAV_VERIFY(record.m_dwSubVerb == TRANSACTION_VERB_SUB_TARGETCONNECT ||
                   record.m_dwSubVerb == TRANSACTION_VERB_SUB_PROXYCONNECT,
               "TransactionInf.m_dwSubVerb==TRANSACTION_VERB_SUB_TARGETCONNECT|| "
               "TransactionInf.m_dwSubVerb==TRANSACTION_VERB_SUB_PROXYCONNECT");
    TransactionFinished(id, kStepDone);
    if (m_nProxyType == kProxyNone) return TransactionFinished(id, kSucceeded);
    StartProxyHandshake(id);
}

// Room for one more read at the end. The unread bytes move to the front only while they fill at most half of the
// buffer, so that on average no byte is moved more than once; else the buffer doubles, up to its limit when it has
// one. A bounded buffer at its limit is full: reading pauses until the reader has taken enough.
long TAsyncSocket::MakeReceiveRoom() {
    const long unread = m_nRecvEnd - m_nRecvRead;
    if (unread == 0) m_nRecvRead = m_nRecvEnd = 0;
    if (m_cbRecvCapacity - m_nRecvEnd >= kReadPiece) return 0;
    if (unread <= m_cbRecvCapacity / 2 && m_cbRecvCapacity - unread >= kReadPiece) {
        std::memmove(m_pRecvBuf, m_pRecvBuf + m_nRecvRead, static_cast<size_t>(unread));
    } else {
        long grown = m_cbRecvCapacity ? m_cbRecvCapacity * 2 : kFirstCapacity;
        if (m_cbRecvLimit && grown > m_cbRecvLimit) grown = m_cbRecvLimit;
        if (grown - unread < kReadPiece) return kRecvFull;
        BYTE* buffer = new (std::nothrow) BYTE[static_cast<size_t>(grown)];
        if (!buffer) return WSAENOBUFS;
        if (unread) std::memcpy(buffer, m_pRecvBuf + m_nRecvRead, static_cast<size_t>(unread));
        delete[] m_pRecvBuf;
        m_pRecvBuf = buffer;
        m_cbRecvCapacity = grown;
    }
    m_nRecvRead = 0;
    m_nRecvEnd = unread;
    return 0;
}

long TAsyncSocket::ReadOnce() {
    if (const long full = MakeReceiveRoom()) return full;
    long room = m_cbRecvCapacity - m_nRecvEnd;
    if (room > kLargestRead) room = kLargestRead;
    const int got = recv(m_hSocket, reinterpret_cast<char*>(m_pRecvBuf + m_nRecvEnd), static_cast<int>(room), 0);
    if (got > 0) {
        m_nRecvEnd += got;
        return 0;
    }
    return got == 0 ? static_cast<long>(kErrRemoteClosed) : static_cast<long>(WSAGetLastError());
}

bool TAsyncSocket::HandleRead(int error) {
    if (error) return HandleError(error), false;
    EnterCriticalSection(&m_csRecv);
    const bool connected = m_nState == kStateConnected;
    // What has arrived is taken, so that no event is needed for bytes already here; but only so much at a time, so
    // that a peer that sends without pause cannot keep the worker in here. A read that did not end in would-block
    // leaves the next read event due.
    long ended = 0;
    long taken = 0;
    while (m_hSocket != INVALID_SOCKET && taken < kMostPerEvent) {
        const long before = m_nRecvEnd - m_nRecvRead;
        if ((ended = ReadOnce()) != 0) break;
        taken += m_nRecvEnd - m_nRecvRead - before;
    }
    m_bRecvFull = ended == kRecvFull;
    // A failure or close found by the reading is handled after the bytes before it: a proxy's reply that came with
    // the target's last bytes and its close must still be taken as the reply, not handed to the host.
    DispatchReceived(connected);
    LeaveCriticalSection(&m_csRecv);
    if (ended != 0 && ended != WSAEWOULDBLOCK && ended != kRecvFull) HandleError(ended);
    return ended == 0 && m_hSocket != INVALID_SOCKET;
}

// The reader has taken bytes from a buffer that was full: the worker reads again, and a close that came meanwhile is
// taken once the bytes before it are in.
void TAsyncSocket::ResumeReading() {
    while (HandleRead(0)) {
    }
    EnterCriticalSection(&m_csRecv);
    const long deferred = m_bRecvFull ? 0 : m_nDeferredClose;
    if (deferred) m_nDeferredClose = 0;
    LeaveCriticalSection(&m_csRecv);
    if (deferred) HandleError(deferred);
}

// The receive lock is held.
void TAsyncSocket::ConsumeReceived(long count) {
    m_nRecvRead += count;
    if (m_bRecvFull && m_nRecvEnd - m_nRecvRead <= m_cbRecvCapacity / 2 && m_hResumeEvent) {
        m_bRecvFull = false;
        SetEvent(m_hResumeEvent);
    }
}

// The receive lock is held.
void TAsyncSocket::DispatchReceived(bool wasConnected) {
    if (m_nRecvEnd > m_nRecvRead && m_hRecvEvent) SetEvent(m_hRecvEvent);
    if (m_nState == kStateConnecting) {
        EnterCriticalSection(&m_csTransaction);
        const bool any = !m_transactions.empty();
        const tagTRANSACTIONINF first = any ? m_transactions.front() : tagTRANSACTIONINF{};
        LeaveCriticalSection(&m_csTransaction);
        if (any && first.m_dwVerb == TRANSACTION_VERB_CONNECT && first.m_dwSubVerb >= TRANSACTION_VERB_SUB_HTTPCONNECT)
            CheckProxyReply(first.m_idTransaction);
    }
    // What followed a proxy's reply belongs to the target, so the answer loop runs once the connect is done too; and
    // bytes that came before a close still reach the host.
    if (m_nState == kStateConnected || wasConnected) RunAnswerLoop();
}

void TAsyncSocket::RunAnswerLoop() {
    for (;;) {
        const long unread = m_nRecvEnd - m_nRecvRead;
        if (unread <= 0) return;
        DWORD id = 0;
        const long length = SeparateTransactionAns(m_pRecvBuf + m_nRecvRead, unread, &id);
        if (length <= 0 || length > unread) return;
        OnTransactionAnsRecvd(id, m_pRecvBuf + m_nRecvRead, length);
        ConsumeReceived(length);
    }
}

void TAsyncSocket::AsyncSend(const void* data, DWORD size, DWORD id, BOOL copy) {
    tagSENDNODE node{id, copy, 0, size, static_cast<BYTE*>(const_cast<void*>(data))};
    if (copy && size) {
        node.m_pBuffer = new BYTE[size];
        std::memcpy(node.m_pBuffer, data, size);
    }
    EnterCriticalSection(&m_csSend);
    m_sends.push_back(node);
    LeaveCriticalSection(&m_csSend);
    SetEvent(m_hSendEvent);
}

void TAsyncSocket::HandleWrite(int error) {
    if (error) return HandleError(error);
    EnterCriticalSection(&m_csSend);
    while (!m_sends.empty()) {
        tagSENDNODE& node = m_sends.front();
        long result = kAllSent;
        if (m_nState == kStateFailed) {
            result = kErrSendAfterFailure;
        } else {
            while (node.m_cbSent < node.m_cbSize) {
                const int sent = send(m_hSocket, reinterpret_cast<const char*>(node.m_pBuffer) + node.m_cbSent,
                                      static_cast<int>(node.m_cbSize - node.m_cbSent), 0);
                if (sent > 0) {
                    node.m_cbSent += static_cast<DWORD>(sent);
                    continue;
                }
                const int failed = WSAGetLastError();
                if (failed == WSAEWOULDBLOCK) return LeaveCriticalSection(&m_csSend);
                result = failed;
                break;
            }
        }
        const tagSENDNODE done = node;
        m_sends.pop_front();
        if (done.m_bOwned) delete[] done.m_pBuffer;
        TransactionFinished(done.m_idTransaction, result);
    }
    // Nothing is queued and the system has room: a blocking sender may go on.
    if (m_hSendRoom) SetEvent(m_hSendRoom);
    LeaveCriticalSection(&m_csSend);
}

void TAsyncSocket::HandleError(long error) {
    // One failure is reported once, also when a read and the close event both tell of it.
    if (m_nState.exchange(kStateFailed) == kStateFailed) return;
    if (m_hRecvEvent) SetEvent(m_hRecvEvent);
    if (m_hSendRoom) SetEvent(m_hSendRoom);
    OnAsyncSocketError(error);
}
