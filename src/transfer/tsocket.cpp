// TSocket: blocking calls over the event-driven socket, each bounded by the socket's time-out.

#include <cstring>

#include "pavlet/transfer/async_socket.h"

namespace {

constexpr DWORD kConnectingPollMs = 10;
// What a blocking socket holds for its reader: enough to keep the data flowing while the reader writes it away.
constexpr long kReceiveLimit = 1 << 20;

DWORD Remaining(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

}  // namespace

TSocket::TSocket() {
    m_cbRecvLimit = kReceiveLimit;
}

TSocket::~TSocket() {
    CloseSocket(0);
}

long TSocket::SeparateTransactionAns(const BYTE*, long, DWORD* id) {
    if (id) *id = 0;
    return 0;
}

int TSocket::ConnectWait(const char* host, unsigned short port) {
    // A socket that has tried a connect, failed or not, cannot connect again; a fresh one takes its place.
    if (m_hSocket != INVALID_SOCKET && m_nState != kStateIdle) CloseSocket(1);
    if (m_hSocket == INVALID_SOCKET && CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP) != 0) return 0;
    const DWORD id = Connect(host, port, TRANSACTION_FLAG_EVENT, 0);
    if (!id) return 0;
    long result = 0;
    const bool done = WaitForSockTransactionCompleted(id, &result, m_dwTimeout) == 0;
    RemoveTransactionInf(id);
    return done && result == kSucceeded ? 1 : 0;
}

int TSocket::Send(const void* buffer, int length) {
    if (length <= 0 || !buffer) return 0;
    const int direct = SendDirect(static_cast<const char*>(buffer), length);
    if (direct < 0) return 0;
    if (direct == length) return length;
    // The rest waits for room on the worker, behind nothing: the bytes keep their order.
    const DWORD id = TAsyncSocket::Send(static_cast<const char*>(buffer) + direct, static_cast<DWORD>(length - direct),
                                        0, TRANSACTION_FLAG_EVENT, 0);
    return id && WaitSent(id) ? length : 0;
}

// Hands the bytes to the system on the caller's thread while nothing else is queued before them, which saves the
// copy and the worker's turn; when the system has no room, it waits for the worker to see some. The bytes sent (the
// rest, if any, goes behind what was queued meanwhile), or -1 on failure or time-out.
int TSocket::SendDirect(const char* data, int length) {
    const ULONGLONG deadline = GetTickCount64() + m_dwTimeout;
    int sent = 0;
    for (;;) {
        if (m_nState != kStateConnected || !m_hSendRoom) return sent;
        EnterCriticalSection(&m_csSend);
        EnterCriticalSection(&m_csTransaction);
        const bool first = m_sends.empty() && !m_bBusy && m_nextToStart == m_transactions.end();
        LeaveCriticalSection(&m_csTransaction);
        // Reset before the send, so that the room the worker sees after its would-block is not missed.
        if (first) ResetEvent(m_hSendRoom);
        bool blocked = false;
        while (first && sent < length && !blocked) {
            const int piece = send(m_hSocket, data + sent, length - sent, 0);
            if (piece > 0) {
                sent += piece;
            } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
                blocked = true;
            } else {
                sent = -1;
                break;
            }
        }
        LeaveCriticalSection(&m_csSend);
        if (!blocked) return sent;
        const DWORD left = Remaining(deadline);
        if (left == 0 || WaitForSingleObject(m_hSendRoom, left) != WAIT_OBJECT_0) return -1;
    }
}

int TSocket::WaitSent(DWORD id) {
    long result = 0;
    const bool done = WaitForSockTransactionCompleted(id, &result, m_dwTimeout) == 0;
    // An unfinished send keeps its record, which the worker still needs; CloseSocket frees it.
    if (done) RemoveTransactionInf(id);
    return done && result == kSucceeded ? 1 : 0;
}

bool TSocket::WaitForBytes(ULONGLONG deadline) {
    for (;;) {
        EnterCriticalSection(&m_csRecv);
        // While the connect runs, what has arrived is the proxy's reply, or part of it, and not the host's yet.
        const bool connecting = m_nState == kStateConnecting;
        const bool bytes = !connecting && m_nRecvEnd > m_nRecvRead;
        // Reset under the lock, so that the worker's next signal, made under it too, is never lost.
        const bool ended = !bytes && (m_nState == kStateFailed || m_nState == kStateIdle || !m_hRecvEvent);
        if (!bytes && !ended) ResetEvent(m_hRecvEvent);
        LeaveCriticalSection(&m_csRecv);
        if (bytes) return true;
        if (ended) return false;
        DWORD left = Remaining(deadline);
        if (left == 0) return false;
        // The end of a connect is no receive and comes without a signal, so it is looked for every few moments.
        if (connecting && left > kConnectingPollMs) left = kConnectingPollMs;
        const DWORD waited = WaitForSingleObject(m_hRecvEvent, left);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_TIMEOUT) return false;
    }
}

int TSocket::TakeBytes(void* buffer, int length) {
    EnterCriticalSection(&m_csRecv);
    const long unread = m_nRecvEnd - m_nRecvRead;
    const int taken = unread < length ? static_cast<int>(unread) : length;
    if (taken > 0) std::memcpy(buffer, m_pRecvBuf + m_nRecvRead, static_cast<size_t>(taken));
    if (taken > 0) ConsumeReceived(taken);
    LeaveCriticalSection(&m_csRecv);
    return taken;
}

int TSocket::GetData(void* buffer, int length) {
    if (!buffer || length <= 0) return 0;
    const ULONGLONG deadline = GetTickCount64() + m_dwTimeout;
    if (WaitForBytes(deadline)) return TakeBytes(buffer, length);
    return m_nState == kStateFailed || m_nState == kStateIdle ? 0 : -1;
}

int TSocket::GetStringEx(char* buffer, int length, int* got) {
    if (got) *got = 0;
    if (!buffer || length < 2) return 0;
    const ULONGLONG deadline = GetTickCount64() + m_dwTimeout;
    int filled = 0;
    while (filled < length - 1) {
        if (!WaitForBytes(deadline)) break;
        EnterCriticalSection(&m_csRecv);
        const BYTE* unread = m_pRecvBuf + m_nRecvRead;
        const long count = m_nRecvEnd - m_nRecvRead;
        const void* newline = std::memchr(unread, '\n', static_cast<size_t>(count));
        long take = newline ? static_cast<const BYTE*>(newline) - unread + 1 : count;
        if (take > length - 1 - filled) take = length - 1 - filled;
        std::memcpy(buffer + filled, unread, static_cast<size_t>(take));
        ConsumeReceived(take);
        filled += static_cast<int>(take);
        LeaveCriticalSection(&m_csRecv);
        if (newline && buffer[filled - 1] == '\n') break;
    }
    buffer[filled] = '\0';
    if (got) *got = filled;
    return filled > 0 && (buffer[filled - 1] == '\n' || filled == length - 1) ? 1 : 0;
}

TSocket* TSocket::Accept(sockaddr* address, int* length, DWORD milliseconds) {
    if (m_hSocket == INVALID_SOCKET) return nullptr;
    const WSAEVENT event = WSACreateEvent();
    if (!event) return nullptr;
    // The listener's events now go to this call alone; the worker is not needed for it.
    SOCKET accepted = INVALID_SOCKET;
    if (WSAEventSelect(m_hSocket, event, FD_ACCEPT) == 0) {
        const ULONGLONG deadline = GetTickCount64() + (milliseconds ? milliseconds : m_dwTimeout);
        for (;;) {
            accepted = accept(m_hSocket, address, length);
            if (accepted != INVALID_SOCKET || WSAGetLastError() != WSAEWOULDBLOCK) break;
            const DWORD left = Remaining(deadline);
            if (left == 0 || WaitForSingleObject(event, left) != WAIT_OBJECT_0) break;
            WSANETWORKEVENTS happened{};
            WSAEnumNetworkEvents(m_hSocket, event, &happened);
        }
    }
    WSACloseEvent(event);
    if (accepted == INVALID_SOCKET) return nullptr;
    CloseSocket(1);
    if (CreateSocket(static_cast<unsigned int>(accepted), AF_INET, SOCK_STREAM, IPPROTO_TCP) != 0) {
        closesocket(accepted);
        return nullptr;
    }
    m_nState = kStateConnected;
    return this;
}
