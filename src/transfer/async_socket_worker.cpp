// The event-driven socket's worker thread: starting transactions and serving the socket's events.

#include <cstring>

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/transfer/async_socket.h"

namespace {
constexpr long kReadPiece = 2048;
constexpr long kGrowStep = 131072;
}  // namespace

unsigned WINAPI TAsyncSocket::RoutineSocket(void* socket) {
    static_cast<TAsyncSocket*>(socket)->RunWorker();
    return 0;
}

void TAsyncSocket::RunWorker() {
    const HANDLE events[4] = {m_hTransEvent, m_hNetEvent, m_hSendEvent, m_hStopEvent};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(4, events, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            StartQueuedTransactions();
        } else if (woken == WAIT_OBJECT_0 + 1) {
            if (!HandleNetworkEvents()) return;
        } else if (woken == WAIT_OBJECT_0 + 2) {
            HandleWrite(0);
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
        // Bytes that came before the close are taken first, so that they still reach the host.
        HandleRead(0);
        const int error = happened.iErrorCode[FD_CLOSE_BIT];
        HandleError(error ? static_cast<long>(error) : static_cast<long>(kErrClosed));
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

// Room for one more piece at the end: the unread bytes move to the front when that frees enough, else the buffer
// grows.
bool TAsyncSocket::MakeReceiveRoom() {
    if (m_cbRecvCapacity - m_nRecvEnd >= kReadPiece) return true;
    const long unread = m_nRecvEnd - m_nRecvRead;
    if (m_cbRecvCapacity - unread >= kReadPiece) {
        std::memmove(m_pRecvBuf, m_pRecvBuf + m_nRecvRead, static_cast<size_t>(unread));
    } else {
        BYTE* grown = new (std::nothrow) BYTE[static_cast<size_t>(m_cbRecvCapacity + kGrowStep)];
        if (!grown) return false;
        if (unread) std::memcpy(grown, m_pRecvBuf + m_nRecvRead, static_cast<size_t>(unread));
        delete[] m_pRecvBuf;
        m_pRecvBuf = grown;
        m_cbRecvCapacity += kGrowStep;
    }
    m_nRecvRead = 0;
    m_nRecvEnd = unread;
    return true;
}

long TAsyncSocket::ReadOnce() {
    if (!MakeReceiveRoom()) return WSAENOBUFS;
    const int got = recv(m_hSocket, reinterpret_cast<char*>(m_pRecvBuf + m_nRecvEnd), kReadPiece, 0);
    if (got > 0) {
        m_nRecvEnd += got;
        return 0;
    }
    return got == 0 ? static_cast<long>(kErrRemoteClosed) : static_cast<long>(WSAGetLastError());
}

void TAsyncSocket::HandleRead(int error) {
    if (error) return HandleError(error);
    EnterCriticalSection(&m_csRecv);
    const bool connected = m_nState == kStateConnected;
    // Everything that has arrived is taken, so that no event is needed for bytes already here.
    long ended = 0;
    while (m_hSocket != INVALID_SOCKET && (ended = ReadOnce()) == 0) {
    }
    // A failure or close found by the reading is handled after the bytes before it: a proxy's reply that came with
    // the target's last bytes and its close must still be taken as the reply, not handed to the host.
    DispatchReceived(connected);
    LeaveCriticalSection(&m_csRecv);
    if (ended != 0 && ended != WSAEWOULDBLOCK) HandleError(ended);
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
        m_nRecvRead += length;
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
    LeaveCriticalSection(&m_csSend);
}

void TAsyncSocket::HandleError(long error) {
    // One failure is reported once, also when a read and the close event both tell of it.
    if (m_nState.exchange(kStateFailed) == kStateFailed) return;
    if (m_hRecvEvent) SetEvent(m_hRecvEvent);
    OnAsyncSocketError(error);
}
