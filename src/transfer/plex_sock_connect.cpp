// Opening and closing a blocking socket.

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/transfer/plex_sock.h"

namespace {

void CloseEvent(HANDLE& event) {
    if (event) CloseHandle(event);
    event = nullptr;
}

HANDLE NewManualEvent() {
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

}  // namespace

CPlexSock::CPlexSock(CPlexSockModel* model) : m_pModel(model) {}

CPlexSock::~CPlexSock() {
    PlexClose();
}

void CPlexSock::PlexClose() {
    if (m_hSocket != INVALID_SOCKET) closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    CloseEvent(m_hAbortEvent);
    CloseEvent(m_hDoneEvent);
}

void CPlexSock::AbortOper() {
    if (m_hAbortEvent) SetEvent(m_hAbortEvent);
}

void CPlexSock::SetDefaultOptions() {
    LINGER sLinger{};
    sLinger.l_onoff = 1;
    sLinger.l_linger = 0;
    const int iActivate = 1;
    const BOOL bNoDelay = TRUE;
    PAV_VERIFY(setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&sLinger), sizeof(sLinger)) !=
                   SOCKET_ERROR,
               "setsockopt(m_hSocket,SOL_SOCKET,SO_LINGER,(const char*)&sLinger,sizeof(sLinger))!=SOCKET_ERROR");
    PAV_VERIFY(setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&iActivate),
                          sizeof(iActivate)) != SOCKET_ERROR,
               "setsockopt(m_hSocket,SOL_SOCKET,SO_REUSEADDR,(const char*)&iActivate,sizeof(iActivate))!=SOCKET_ERROR");
    PAV_VERIFY(setsockopt(m_hSocket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&bNoDelay),
                          sizeof(bNoDelay)) != SOCKET_ERROR,
               "setsockopt(m_hSocket,IPPROTO_TCP,TCP_NODELAY,(const char *)&bNoDelay,sizeof(bNoDelay))!=SOCKET_ERROR");
}

long CPlexSock::PlexConnect(const char* address, unsigned short port) {
    PlexClose();
    m_hSocket = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (m_hSocket == INVALID_SOCKET) return -WSAEINVAL;
    m_hAbortEvent = NewManualEvent();
    m_hDoneEvent = NewManualEvent();
    const HANDLE connectEvent = NewManualEvent();
    SetDefaultOptions();
    PAV_VERIFY(WSAEventSelect(m_hSocket, connectEvent, FD_CONNECT | FD_CLOSE) != SOCKET_ERROR,
               "WSAEventSelect(m_hSocket,hConnEvent,FD_CONNECT|FD_CLOSE)!=SOCKET_ERROR");

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address ? inet_addr(address) : INADDR_NONE;
    if (connect(m_hSocket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            if (error == WSAECONNREFUSED || error == WSAECONNABORTED || error == WSAECONNRESET)
                shutdown(m_hSocket, SD_SEND);
            return FinishConnect(connectEvent, -error);
        }
        const long waited = WaitConnect(connectEvent);
        if (waited != 0) return FinishConnect(connectEvent, waited);
    }
    return FinishConnect(connectEvent, 0);
}

// Waits for the connect event, or the abort event, within the connect time-out.
long CPlexSock::WaitConnect(HANDLE connectEvent) {
    const HANDLE events[2] = {m_hAbortEvent, connectEvent};
    const DWORD waited = WaitForMultipleObjects(2, events, FALSE, m_nConnTimeout * 1000);
    if (waited == WAIT_TIMEOUT) return -WSAETIMEDOUT;
    if (waited == WAIT_OBJECT_0) return -WSAECONNABORTED;
    if (waited != WAIT_OBJECT_0 + 1) return -static_cast<long>(GetLastError());
    WSANETWORKEVENTS happened{};
    if (WSAEnumNetworkEvents(m_hSocket, connectEvent, &happened) == SOCKET_ERROR) return -WSAGetLastError();
    // A close that carries no error still means that nothing is connected.
    if (happened.lNetworkEvents & FD_CLOSE) {
        const int error = happened.iErrorCode[FD_CLOSE_BIT];
        return -(error ? error : WSAECONNRESET);
    }
    if (!(happened.lNetworkEvents & FD_CONNECT)) return -WSAEINTR;
    return -happened.iErrorCode[FD_CONNECT_BIT];
}

// Every way out of a connect ends the event selection. A connected socket joins the model's port; on any failure the
// socket goes, since one outside the port would take later operations whose completion no worker ever sees.
long CPlexSock::FinishConnect(HANDLE connectEvent, long result) {
    const int deselected = WSAEventSelect(m_hSocket, nullptr, 0);
    CloseHandle(connectEvent);
    if (result == 0 && deselected == SOCKET_ERROR) result = -WSAGetLastError();
    const HANDLE port = m_pModel ? m_pModel->GetIocp() : nullptr;
    if (result == 0 && !port) result = -WSAEINVAL;
    if (result == 0 &&
        !CreateIoCompletionPort(reinterpret_cast<HANDLE>(m_hSocket), port, reinterpret_cast<ULONG_PTR>(this), 0))
        result = -static_cast<long>(GetLastError());
    if (result != 0) {
        closesocket(m_hSocket);
        m_hSocket = INVALID_SOCKET;
        return result;
    }
    ResetEvent(m_hDoneEvent);
    return 0;
}
