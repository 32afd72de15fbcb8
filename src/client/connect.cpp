// The peer's connection state machine: connecting, accepting, and the end of a connection.

#include <cstring>

#include "client/internals.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/wire/proxy.h"

using namespace pavlet::client;
using pavlet::wire::HasLineBreak;

namespace {

constexpr int kLargestBacklog = 0x7FFFFFFF;

void CopyText(char* field, size_t size, const char* text) {
    std::strncpy(field, text ? text : "", size - 1);
    field[size - 1] = '\0';
}

bool IsFinishedEarly(const tagSKEPTRANSACTION* t) {
    return t->m_eFinState == VORA_FUNCSTATE_CANCELED || t->m_eFinState == VORA_FUNCSTATE_TIMEOUT;
}

}  // namespace

bool CVoraPeer::TextsAreSafe() const {
    if (HasLineBreak(m_szTargetHost) || HasLineBreak(m_szProxyDomain)) return false;
    for (const ProxySlot& slot : m_aProxy) {
        if (HasLineBreak(slot.host) || HasLineBreak(slot.user) || HasLineBreak(slot.password)) return false;
    }
    return true;
}

BOOL CVoraPeer::PrepareSocket(LONG events) {
    m_hSocket = WSASocketA(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (m_hSocket == INVALID_SOCKET) return FALSE;
    m_hConnEvent = WSACreateEvent();
    int failed = m_hConnEvent == nullptr;
    const LINGER linger{1, 0};
    const int on = 1;
    if (!failed && m_bLingerZero)
        failed |= setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger);
    if (!failed && m_bKeepAlive)
        failed |= setsockopt(m_hSocket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    if (!failed && m_bNoDelay)
        failed |= setsockopt(m_hSocket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    if (!failed) failed = WSAEventSelect(m_hSocket, m_hConnEvent, events) != 0;
    if (!failed) return TRUE;
    const int error = WSAGetLastError();
    closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    if (m_hConnEvent) WSACloseEvent(m_hConnEvent);
    m_hConnEvent = nullptr;
    WSASetLastError(error);
    return FALSE;
}

// Closes what a failed start opened before the failure path runs; the event was never waited on.
ULONG CVoraPeer::FailConnectSetup(tagSKEPTRANSACTION*, ULONG error) {
    if (m_hSocket != INVALID_SOCKET) closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    if (m_hConnEvent) WSACloseEvent(m_hConnEvent);
    m_hConnEvent = nullptr;
    return error;
}

tagSKEPTRANSACTION* CVoraPeer::BeginConnecting(enumSKEPTRANSACTIONTYPE kind, ULONG refusedEvent, ULONG userValue,
                                               enumSKEPOBJT type, void* target) {
    if (m_hSocket != INVALID_SOCKET) {
        tagSKEPTRANSACTION* t = m_pModel->DbgAllocTransaction(m_nPeerID, kind, userValue, PAV_HERE);
        if (!t) return nullptr;
        OnTransactionStateChanged(t, refusedEvent);
        m_pModel->OnTransactionInqueue(t, this, type, target);
        SetTransactionFinAndSignal(t, VORA_FUNCSTATE_FAILED, VORA_ERRKIND_VORA, VORA_ERR_CONNECTED);
        return nullptr;
    }
    PAV_VERIFY(m_hConnEvent == nullptr, "m_hConnEvent==NULL");
    PAV_VERIFY(m_pConning == nullptr, "m_pConning==NULL");
    m_nPeerID = m_pModel->GeneratePeerID();
    tagSKEPTRANSACTION* t = m_pModel->DbgAllocTransaction(m_nPeerID, kind, userValue, PAV_HERE);
    if (!t) return nullptr;
    m_pModel->OnTransactionInqueue(t, this, type, target);
    m_pConning = t;
    OnTransactionStateChanged(t, CVoraCliModel::VORA_OVLEVT_CREATESOCKET);
    return t;
}

void CVoraPeer::Connect(const char* label, const char* host, USHORT port, ULONG userValue, enumSKEPOBJT type,
                        void* target) {
    const TAutoLock guard(&m_lock);
    if (!BeginConnecting(VORA_TRANSACTION_CONNECT, CVoraCliModel::VORA_OVLEVT_CONNECT, userValue, type, target)) return;
    CopyText(m_szLabel, sizeof m_szLabel, label);
    CopyText(m_szTargetHost, sizeof m_szTargetHost, host);
    m_nTargetPort = port;
    m_ipInternet = tagIPV4{};
    StartConnect();
}

void CVoraPeer::StartConnect() {
    tagSKEPTRANSACTION* t = m_pConning;
    m_tmConnectStart = GetNowMillis();
    // A line break would let a host text add lines of its own to a proxy's request.
    if (!TextsAreSafe()) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, WSAEINVAL);
    if (!PrepareSocket(FD_CONNECT | FD_CLOSE)) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, WSAGetLastError());
    OnTransactionStateChanged(t, CVoraCliModel::VORA_OVLEVT_SOCKOPTIONS);
    const int slot = NextProxySlot(-1);
    const char* host = slot >= 0 ? m_aProxy[slot].host : m_szTargetHost;
    const USHORT port = slot >= 0 ? m_aProxy[slot].port : m_nTargetPort;
    const ULONG level = slot > 0 ? kSecondLevel : 0;
    OnTransactionStateChanged(
        t, slot >= 0 ? CVoraCliModel::VORA_OVLEVT_PROXYRESOLVE + level : CVoraCliModel::VORA_OVLEVT_RESOLVE);
    const ULONG address = LookupHostIp(host, 1);
    if (address == INADDR_NONE) {
        return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, FailConnectSetup(t, WSAHOST_NOT_FOUND));
    }
    OnTransactionStateChanged(
        t, slot >= 0 ? CVoraCliModel::VORA_OVLEVT_PROXYCONNECT + level : CVoraCliModel::VORA_OVLEVT_DIRECTCONNECT);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (WSAConnect(m_hSocket, reinterpret_cast<sockaddr*>(&to), sizeof to, nullptr, nullptr, nullptr, nullptr) == 0) {
        if (WSAEventSelect(m_hSocket, nullptr, 0) != 0 || !m_pModel->BindPeerSocket(m_hSocket)) {
            return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, FailConnectSetup(t, WSAGetLastError()));
        }
        FinishSocketConnect(t);
        return;
    }
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, FailConnectSetup(t, error));
    // Registered before the wait, so that its packet always finds the record registered.
    m_pModel->RegisterPendingOvl(this, t);
    if (!m_pModel->RegisterConnEvent(m_hConnEvent, m_nConnectTimeout, t)) {
        const DWORD failure = GetLastError();
        m_pModel->UnRegisterAbortPendingOvl(t);
        ConnectFailedHandler(VORA_ERRKIND_SYSTEM, FailConnectSetup(t, failure ? failure : WSAENOBUFS));
    }
}

void CVoraPeer::OnSocketConnectingWaited(tagSKEPTRANSACTION* t, BOOL, BOOL timedOut) {
    if (timedOut) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, WSAETIMEDOUT);
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(m_hSocket, m_hConnEvent, &events) != 0 || WSAEventSelect(m_hSocket, nullptr, 0) != 0) {
        return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, WSAGetLastError());
    }
    if (events.lNetworkEvents & FD_CLOSE) {
        const int error = events.iErrorCode[FD_CLOSE_BIT];
        return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, error ? error : WSAECONNREFUSED);
    }
    if (!(events.lNetworkEvents & FD_CONNECT))
        return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_HANDSHAKEDROPPED);
    if (const int error = events.iErrorCode[FD_CONNECT_BIT]) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, error);
    if (!m_pModel->BindPeerSocket(m_hSocket)) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, GetLastError());
    FinishSocketConnect(t);
}

BOOL CVoraPeer::FinishSocketConnect(tagSKEPTRANSACTION*) {
    sockaddr_in local{};
    int length = sizeof local;
    if (getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        std::memcpy(m_ipLocal.m_bytes, &local.sin_addr, 4);
        GetLocalMachineUniMacWithIP(m_ipLocal, &m_macLocal);
    }
    const int slot = NextProxySlot(-1);
    if (slot >= 0) {
        ArmConnectDeadline();
        if (m_pConning) ProxyHandler(slot);
    } else {
        ConnectCompletedHandler();
    }
    return TRUE;
}

void CVoraPeer::OpenConnectionQueues() {
    DropConnectDeadline();
    if (m_hConnEvent) WSACloseEvent(m_hConnEvent);
    m_hConnEvent = nullptr;
    m_eState = VORA_PEERSTATE_READY;
    m_pPeerLost = m_pModel->DbgAllocTransaction(m_nPeerID, VORA_TRANSACTION_PEERLOST, 0, PAV_HERE);
    if (m_pPeerLost) m_pModel->OnTransactionInqueue(m_pPeerLost, this, VORA_OBJT_NONE, nullptr);
    tagSKEPTRANSACTION* t = m_pConning;
    m_pConning = nullptr;
    SetTransactionFinAndSignal(t, VORA_FUNCSTATE_OK, VORA_ERRKIND_NONE, 0);
    SocketRecvHandler(FALSE, TRUE, 0);
}

void CVoraPeer::ConnectCompletedHandler() {
    tagSKEPTRANSACTION* t = m_pConning;
    if (!PAV_VERIFY(t != nullptr, "m_pConning!=NULL")) return;
    // What a proxy sent after its last reply is the connection's first data.
    if (t->m_nBytesRecvd > 0) {
        PAV_VERIFY(m_pRecving == nullptr, "m_pRecving==NULL");
        m_pRecving = m_pModel->DbgAllocTransaction(m_nPeerID, VORA_TRANSACTION_NULL, 0, PAV_HERE);
        if (m_pRecving) {
            std::memcpy(m_pRecving->m_pAnsBuf, t->m_pAnsBuf, t->m_nBytesRecvd);
            m_pRecving->m_nBytesRecvd = t->m_nBytesRecvd;
        }
    }
    OpenConnectionQueues();
}

void CVoraPeer::ConnectFailedHandler(enumSKEPERRKIND kind, ULONG code) {
    m_eState = VORA_PEERSTATE_REFUSED;
    PAV_VERIFY(m_pConning != nullptr, "m_pConning!=NULL");
    CancelPendingIoAndEndSocket(kind, code);
}

void CVoraPeer::Accept(const char* address, USHORT port, ULONG userValue, enumSKEPOBJT type, void* target) {
    const TAutoLock guard(&m_lock);
    if (!BeginConnecting(VORA_TRANSACTION_ACCEPT, CVoraCliModel::VORA_OVLEVT_ACCEPT, userValue, type, target)) return;
    CopyText(m_szTargetHost, sizeof m_szTargetHost, address);
    m_nTargetPort = port;
    StartAccept();
}

void CVoraPeer::StartAccept() {
    tagSKEPTRANSACTION* t = m_pConning;
    if (!PrepareSocket(FD_ACCEPT | FD_CLOSE)) return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, WSAGetLastError());
    OnTransactionStateChanged(t, CVoraCliModel::VORA_OVLEVT_SOCKOPTIONS);
    OnTransactionStateChanged(t, CVoraCliModel::VORA_OVLEVT_BIND);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(m_nTargetPort);
    local.sin_addr.s_addr = m_szTargetHost[0] ? LookupHostIp(m_szTargetHost, 0) : htonl(INADDR_ANY);
    if (bind(m_hSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, FailConnectSetup(t, WSAGetLastError()));
    }
    OnTransactionStateChanged(t, CVoraCliModel::VORA_OVLEVT_LISTEN);
    if (listen(m_hSocket, kLargestBacklog) != 0) {
        return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, FailConnectSetup(t, WSAGetLastError()));
    }
    OnTransactionStateChanged(t, CVoraCliModel::VORA_OVLEVT_ACCEPTWAIT);
    const SOCKET accepted = WSAAccept(m_hSocket, nullptr, nullptr, nullptr, 0);
    if (accepted != INVALID_SOCKET) return AcceptCompletedHandler(accepted);
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, FailConnectSetup(t, error));
    m_pModel->RegisterPendingOvl(this, t);
    if (!m_pModel->RegisterConnEvent(m_hConnEvent, m_nAcceptTimeout, t)) {
        const DWORD failure = GetLastError();
        m_pModel->UnRegisterAbortPendingOvl(t);
        AcceptFailedHandler(VORA_ERRKIND_SYSTEM, FailConnectSetup(t, failure ? failure : WSAENOBUFS));
    }
}

void CVoraPeer::OnSocketAcceptingWaited(tagSKEPTRANSACTION*, SOCKET, BOOL timedOut) {
    if (timedOut) return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, WSAETIMEDOUT);
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(m_hSocket, m_hConnEvent, &events) != 0 || WSAEventSelect(m_hSocket, nullptr, 0) != 0) {
        return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, WSAGetLastError());
    }
    if (events.lNetworkEvents & FD_CLOSE) {
        return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, events.iErrorCode[FD_CLOSE_BIT]);
    }
    if (!(events.lNetworkEvents & FD_ACCEPT)) return AcceptFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_HANDSHAKEDROPPED);
    if (const int error = events.iErrorCode[FD_ACCEPT_BIT]) return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, error);
    const SOCKET accepted = WSAAccept(m_hSocket, nullptr, nullptr, nullptr, 0);
    if (accepted == INVALID_SOCKET) return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, WSAGetLastError());
    AcceptCompletedHandler(accepted);
}

void CVoraPeer::AcceptCompletedHandler(SOCKET accepted) {
    closesocket(m_hSocket);
    m_hSocket = accepted;
    const LINGER linger{1, 0};
    const int on = 1;
    // An accepted socket inherits the listener's event selection; it is served by the port alone.
    const bool failed =
        setsockopt(accepted, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger) != 0 ||
        setsockopt(accepted, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
        setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
        WSAEventSelect(accepted, nullptr, 0) != 0;
    if (failed) return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, WSAGetLastError());
    if (!m_pModel->BindPeerSocket(accepted)) return AcceptFailedHandler(VORA_ERRKIND_SYSTEM, GetLastError());
    if (!PAV_VERIFY(m_pConning != nullptr, "m_pConning!=NULL")) return;
    OpenConnectionQueues();
}

void CVoraPeer::AcceptFailedHandler(enumSKEPERRKIND kind, ULONG code) {
    m_eState = VORA_PEERSTATE_REFUSED;
    CancelPendingIoAndEndSocket(kind, code);
}

void CVoraPeer::DropConnEvent() {
    if (!m_hConnEvent) return;
    const BOOL stopped = m_pModel->CancelAndCloseConnEvent(m_hConnEvent);
    m_hConnEvent = nullptr;
    // A wait stopped before it posted leaves its record registered with no packet to come: release it here.
    if (stopped && m_pConning && m_pConning->m_posPending) m_pModel->UnRegisterAbortPendingOvl(m_pConning);
}

void CVoraPeer::ArmConnectDeadline() {
    if (m_nConnectTimeout == INFINITE) return;
    const LONGLONG spent = GetNowMillis() - m_tmConnectStart;
    const UINT left =
        spent >= static_cast<LONGLONG>(m_nConnectTimeout) ? 0 : m_nConnectTimeout - static_cast<UINT>(spent);
    m_hConnDeadline = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_pConnDeadline = m_pModel->DbgAllocVoraSignal(CVoraCliModel::VORA_OVLEVT_CONNECT, PAV_HERE);
    if (m_hConnDeadline && m_pConnDeadline) {
        // Registered before the wait, so that its packet always finds the record registered.
        m_pModel->RegisterPendingOvl(this, m_pConnDeadline);
        if (m_pModel->RegisterConnEvent(m_hConnDeadline, left, m_pConnDeadline)) return;
        m_pModel->UnRegisterAbortPendingOvl(m_pConnDeadline);
    }
    const DWORD failure = GetLastError();
    if (m_hConnDeadline) CloseHandle(m_hConnDeadline);
    m_hConnDeadline = nullptr;
    if (m_pConnDeadline) m_pModel->DbgReleaseVoraOvl(m_pConnDeadline, PAV_HERE);
    m_pConnDeadline = nullptr;
    ConnectFailedHandler(VORA_ERRKIND_SYSTEM, failure ? failure : WSAENOBUFS);
}

void CVoraPeer::DropConnectDeadline() {
    tagSKEPOVERLAPPED* signal = m_pConnDeadline;
    if (!signal) return;
    m_pConnDeadline = nullptr;
    // A packet that is on its way finds the record cancelled and is dropped by the worker.
    signal->m_bCanceled = TRUE;
    const BOOL stopped = m_pModel->CancelAndCloseConnEvent(m_hConnDeadline);
    m_hConnDeadline = nullptr;
    // A wait stopped before it posted leaves its record registered with no packet to come: release it here.
    if (stopped && signal->m_posPending) m_pModel->UnRegisterAbortPendingOvl(signal);
    m_pModel->DbgReleaseVoraOvl(signal, PAV_HERE);
}

void CVoraPeer::OnConnectDeadline(tagSKEPOVERLAPPED* record) {
    if (record != m_pConnDeadline) return;
    DropConnectDeadline();
    if (m_pConning && m_pConning->m_eTransaction == VORA_TRANSACTION_CONNECT) {
        ConnectFailedHandler(VORA_ERRKIND_SYSTEM, WSAETIMEDOUT);
    }
}

void CVoraPeer::CancelPendingIoAndEndSocket(enumSKEPERRKIND kind, ULONG code) {
    if (m_hSocket != INVALID_SOCKET) closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    DropConnectDeadline();
    DropConnEvent();
    for (POSITION position = m_lstToProcess.GetHeadPosition(); position;) {
        auto* t = static_cast<tagSKEPTRANSACTION*>(m_lstToProcess.GetNext(position));
        if (t->m_eFinState != VORA_FUNCSTATE_OK) continue;
        t->m_eFinState = VORA_FUNCSTATE_UNDELIVERED;
        t->m_eErrKind = kind;
        t->m_nErrCode = code;
    }
    EndQueues(kind, code);
}

void CVoraPeer::EndQueues(enumSKEPERRKIND kind, ULONG code) {
    for (bool first = true; !m_lstHasSent.IsEmpty(); first = false) {
        auto* t = static_cast<tagSKEPTRANSACTION*>(m_lstHasSent.RemoveHead());
        if (IsFinishedEarly(t)) {
            m_pModel->DbgReleaseVoraOvl(t, PAV_HERE);
            continue;
        }
        const bool failed = first && !m_pSending;
        SetTransactionFinAndSignal(t, failed ? VORA_FUNCSTATE_FAILED : VORA_FUNCSTATE_UNKNOWN, kind, code);
    }
    if (tagSKEPTRANSACTION* t = m_pSending) {
        m_pSending = nullptr;
        t->m_bCanceled = TRUE;
        // An answer that came during the send has queued it already; it must not be delivered twice.
        if (t->m_bAnsweredWhileSending) {
            m_pModel->DbgReleaseVoraOvl(t, PAV_HERE);
        } else {
            SetTransactionFinAndSignal(t, VORA_FUNCSTATE_FAILED, kind, code);
        }
    }
    while (!m_lstSend.IsEmpty()) {
        SetTransactionFinAndSignal(static_cast<tagSKEPTRANSACTION*>(m_lstSend.RemoveHead()), VORA_FUNCSTATE_FAILED,
                                   kind, code);
    }
    m_bRecvParked = FALSE;
    if (tagSKEPTRANSACTION* t = m_pRecving) {
        m_pRecving = nullptr;
        t->m_bCanceled = TRUE;
        m_pModel->DbgReleaseVoraOvl(t, PAV_HERE);
    }
    if (tagSKEPTRANSACTION* t = m_pConning) {
        m_pConning = nullptr;
        t->m_bCanceled = TRUE;
        SetTransactionFinAndSignal(t, VORA_FUNCSTATE_FAILED, kind, code);
    }
    if (tagSKEPTRANSACTION* t = m_pPeerLost) {
        m_pPeerLost = nullptr;
        t->m_bCanceled = TRUE;
        SetTransactionFinAndSignal(t, VORA_FUNCSTATE_FAILED, kind, code);
    }
}

void CVoraPeer::SocketExceptionHandler(enumSKEPERRKIND kind, ULONG code) {
    m_eState = VORA_PEERSTATE_CLOSED;
    CancelPendingIoAndEndSocket(kind, code);
}

void CVoraPeer::ClosePeer(enumSKEPERRKIND kind, ULONG code, BOOL skipUndelivered) {
    const TAutoLock guard(&m_lock);
    if (m_pConning) {
        if (m_pConning->m_eTransaction == VORA_TRANSACTION_CONNECT) {
            ConnectFailedHandler(kind, code);
        } else if (m_pConning->m_eTransaction == VORA_TRANSACTION_ACCEPT) {
            AcceptFailedHandler(kind, code);
        } else {
            PAV_VERIFY(false, "FALSE");
        }
    } else if (m_hSocket != INVALID_SOCKET) {
        SocketExceptionHandler(kind, code);
    }
    if (!skipUndelivered) return;
    for (POSITION position = m_lstToProcess.GetHeadPosition(); position;) {
        static_cast<tagSKEPTRANSACTION*>(m_lstToProcess.GetNext(position))->m_bSkip = TRUE;
    }
}
