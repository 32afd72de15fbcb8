// The event-driven socket's life: settings, creation, options and closing.

#include <cstring>

#include "pavlet/transfer/async_socket.h"
#include "platform/bounded_text.h"

namespace {

constexpr DWORD kShutdownWaitMilliseconds = 4000;
constexpr long kMostDiscarded = 256 << 10;  // for each wake-up of a graceful close
constexpr long kSelectedEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

void CloseAndForget(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

HANDLE NewAutoEvent() {
    return CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

}  // namespace

TAsyncSocket::TAsyncSocket() {
    InitializeCriticalSection(&m_csTransaction);
    InitializeCriticalSection(&m_csSend);
    InitializeCriticalSection(&m_csRecv);
    m_nextToStart = m_transactions.end();
}

TAsyncSocket::~TAsyncSocket() {
    CloseSocket(0);
    DeleteCriticalSection(&m_csRecv);
    DeleteCriticalSection(&m_csSend);
    DeleteCriticalSection(&m_csTransaction);
}

long TAsyncSocket::SetProxy(unsigned int type, const char* host, unsigned short port, int authenticate,
                            const char* user, const char* password) {
    m_nProxyType = type;
    pavlet::CopyBounded(m_szProxyHost, sizeof m_szProxyHost, host);
    m_nProxyPort = port;
    m_bProxyAuth = authenticate;
    pavlet::CopyBounded(m_szProxyUser, sizeof m_szProxyUser, user);
    pavlet::CopyBounded(m_szProxyPassword, sizeof m_szProxyPassword, password);
    return 0;
}

long TAsyncSocket::CreateSocket(unsigned int existing, long family, long type, long protocol) {
    // A hook cannot replace the socket that its own worker still runs on.
    if (m_hThread && GetCurrentThreadId() == m_idThread) return SetLastError(WSAEINVAL), -1;
    CloseSocket(0);
    SOCKET created = static_cast<SOCKET>(existing);
    if (!existing) {
        created = WSASocket(static_cast<int>(family), static_cast<int>(type), static_cast<int>(protocol), nullptr, 0,
                            WSA_FLAG_OVERLAPPED);
        if (created == INVALID_SOCKET) return SetLastError(WSAGetLastError()), -1;
    }
    m_hSocket = created;
    m_hNetEvent = WSACreateEvent();
    m_hTransEvent = NewAutoEvent();
    m_hSendEvent = NewAutoEvent();
    m_hStopEvent = NewAutoEvent();
    m_hRecvEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hResumeEvent = NewAutoEvent();
    m_hSendRoom = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    bool ready =
        m_hNetEvent && m_hTransEvent && m_hSendEvent && m_hStopEvent && m_hRecvEvent && m_hResumeEvent && m_hSendRoom;
    ready = ready && SetSocketOption(0, 0, 0, nullptr, 0) == 0;
    if (ready && WSAEventSelect(m_hSocket, m_hNetEvent, kSelectedEvents) == SOCKET_ERROR) {
        SetLastError(WSAGetLastError());
        ready = false;
    }
    if (ready) {
        m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RoutineSocket, this, 0, &m_idThread));
        ready = m_hThread != nullptr;
        if (!ready) SetLastError(static_cast<long>(::GetLastError()));
    }
    if (ready) return 0;
    if (existing) m_hSocket = INVALID_SOCKET;  // not ours to close
    CloseSocket(1);
    return -1;
}

long TAsyncSocket::SetSocketOption(SOCKET socket, int level, int option, const void* value, int length) {
    const SOCKET target = socket ? socket : m_hSocket;
    if (value) {
        if (setsockopt(target, level, option, static_cast<const char*>(value), length) == 0) return 0;
        return SetLastError(WSAGetLastError()), -1;
    }
    LINGER linger{};
    linger.l_onoff = 1;
    linger.l_linger = 0;
    const BOOL on = TRUE;
    const bool set =
        setsockopt(target, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger) == 0 &&
        setsockopt(target, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on) == 0 &&
        setsockopt(target, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) == 0;
    if (set) return 0;
    return SetLastError(WSAGetLastError()), -1;
}

long TAsyncSocket::Bind(const sockaddr* address, int length) {
    if (bind(m_hSocket, address, length) == 0) return 0;
    return SetLastError(WSAGetLastError()), -1;
}

long TAsyncSocket::BindEx(long port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<unsigned short>(port));
    return Bind(reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

long TAsyncSocket::Listen(int backlog) {
    if (listen(m_hSocket, backlog) == 0) return 0;
    return SetLastError(WSAGetLastError()), -1;
}

// Sends what is queued, then waits a while for the other side to end too, so that our last bytes are not cut off by
// a reset. The wait is bounded as a whole: what the other side still sends is read and dropped, and a wake-up that
// tells of neither a write nor a close ends it, so a peer that keeps sending cannot hold the close.
void TAsyncSocket::GracefulShutdown() {
    const WSAEVENT event = WSACreateEvent();
    if (!event) return;
    if (WSAEventSelect(m_hSocket, event, FD_READ | FD_WRITE | FD_CLOSE) == 0) {
        shutdown(m_hSocket, SD_SEND);
        const ULONGLONG deadline = GetTickCount64() + kShutdownWaitMilliseconds;
        bool ended = false;
        while (!ended) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline || WaitForSingleObject(event, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0)
                break;
            WSANETWORKEVENTS happened{};
            if (WSAEnumNetworkEvents(m_hSocket, event, &happened) == SOCKET_ERROR) break;
            if (!(happened.lNetworkEvents & (FD_WRITE | FD_CLOSE))) break;
            ended = DiscardReceived();
        }
    }
    shutdown(m_hSocket, SD_BOTH);
    WSACloseEvent(event);
}

// Reads and drops what has arrived, a bounded amount each time; true once the peer has ended.
bool TAsyncSocket::DiscardReceived() {
    char discard[4096];
    for (long dropped = 0; dropped < kMostDiscarded;) {
        const int got = recv(m_hSocket, discard, sizeof discard, 0);
        if (got <= 0) return got == 0 || WSAGetLastError() != WSAEWOULDBLOCK;
        dropped += got;
    }
    return false;
}

long TAsyncSocket::CloseSocket(int force) {
    // From a hook, on the worker itself: it cannot wait for its own end, nor may the socket, the buffers and the
    // records it is using go under it. It stops once the hook returns; the rest waits for the next CloseSocket, the
    // destructor's at the latest.
    if (m_hThread && GetCurrentThreadId() == m_idThread) {
        SetEvent(m_hStopEvent);
        return 0;
    }
    if (m_hThread) {
        SetEvent(m_hStopEvent);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseAndForget(m_hThread);
    }
    if (m_hSocket != INVALID_SOCKET) {
        // Only a connection has anything to end gracefully; any other socket would wait out the time for nothing.
        sockaddr_in peer{};
        int length = sizeof peer;
        if (!force && getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&peer), &length) == 0) GracefulShutdown();
        closesocket(m_hSocket);
        m_hSocket = INVALID_SOCKET;
    }
    CloseAndForget(m_hNetEvent);
    CloseAndForget(m_hTransEvent);
    CloseAndForget(m_hSendEvent);
    CloseAndForget(m_hStopEvent);
    CloseAndForget(m_hRecvEvent);
    CloseAndForget(m_hResumeEvent);
    CloseAndForget(m_hSendRoom);
    m_nState = kStateIdle;
    FreeRecords();
    return 0;
}

void TAsyncSocket::FreeRecords() {
    EnterCriticalSection(&m_csTransaction);
    m_bBusy = 0;
    for (tagTRANSACTIONINF& record : m_transactions) {
        delete[] record.m_pData;
        if (record.m_hEvent) CloseHandle(record.m_hEvent);
    }
    m_transactions.clear();
    m_idToRecord.clear();
    m_nextToStart = m_transactions.end();
    m_idNext = 0;
    LeaveCriticalSection(&m_csTransaction);

    EnterCriticalSection(&m_csSend);
    for (tagSENDNODE& node : m_sends)
        if (node.m_bOwned) delete[] node.m_pBuffer;
    m_sends.clear();
    LeaveCriticalSection(&m_csSend);

    EnterCriticalSection(&m_csRecv);
    delete[] m_pRecvBuf;
    m_pRecvBuf = nullptr;
    m_cbRecvCapacity = m_nRecvRead = m_nRecvEnd = 0;
    m_bRecvFull = false;
    m_nDeferredClose = 0;
    LeaveCriticalSection(&m_csRecv);
}
