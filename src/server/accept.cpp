// Pending accepts, and turning an accepted socket into a registered connection.

#include "server/internals.h"

using namespace pavlet;

namespace {
constexpr DWORD kAddressSlot = 32;

// Reject causes by the raw-address book's verdict.
DWORD RejectCause(int verdict) {
    return verdict >= 1 && verdict <= 3 ? static_cast<DWORD>(verdict) + 1 : 5;
}
}  // namespace

CIOCPSvrModel::CPendingConnect::~CPendingConnect() {
    DetachSocket(TRUE);
}

void CIOCPSvrModel::CPendingConnect::DetachSocket(BOOL close) {
    if (close && m_hSocket != INVALID_SOCKET) closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
}

int CIOCPSvrModel::CPendingConnect::PostAccept(CIOCPSvrModel* model, DWORD index) {
    DetachSocket(TRUE);
    std::memset(m_abAddress, 0, sizeof m_abAddress);
    m_bAttached = FALSE;
    m_hSocket = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    m_bIdle = 0;
    // With the descriptors used up this accept waits idle; the timer posts it again.
    if (m_hSocket == INVALID_SOCKET) {
        m_bIdle = 1;
        return 0;
    }
    if (!PAV_VERIFY(CreateIoCompletionPort(reinterpret_cast<HANDLE>(m_hSocket), model->m_hCommIOCP, 0, 0) != nullptr,
                    "hCommIOCPDup!=NULL")) {
        DetachSocket(TRUE);
        m_bIdle = 1;
        return 0;
    }
    m_ovl = {};
    m_dwKind = IOCPKIND_ACCEPT;
    m_dwIndex = index;
    DWORD bytes = 0;
    const SOCKET listener = model->GetListenSocket(static_cast<int>(m_dwPortIndex));
    if (AcceptEx(listener, m_hSocket, m_abAddress, 0, kAddressSlot, kAddressSlot, &bytes, &m_ovl) ||
        WSAGetLastError() == WSA_IO_PENDING) {
        return 1;
    }
    DetachSocket(TRUE);
    m_bIdle = 1;
    return 0;
}

int CIOCPSvrModel::CPendingConnect::AttachAccepted(CIOCPSvrModel* model, DWORD index, SOCKET socket,
                                                   const sockaddr_in* address) {
    if (!CreateIoCompletionPort(reinterpret_cast<HANDLE>(socket), model->m_hCommIOCP, 0, 0)) {
        closesocket(socket);
        return 0;
    }
    m_hSocket = socket;
    m_dwKind = IOCPKIND_ACCEPT;
    m_dwIndex = index;
    m_bAttached = TRUE;
    std::memset(m_abAddress, 0, sizeof m_abAddress);
    std::memcpy(m_abAddress + kAddressSlot, address, sizeof *address);
    return 1;
}

void CIOCPSvrModel::CPendingConnect::GetRemoteAddr(sockaddr_in* address, BOOL fromAccept) {
    std::memset(address, 0, sizeof *address);
    if (!fromAccept) {
        std::memcpy(address, m_abAddress + kAddressSlot, sizeof *address);
        return;
    }
    sockaddr *local = nullptr, *remote = nullptr;
    int localSize = 0, remoteSize = 0;
    GetAcceptExSockaddrs(m_abAddress, 0, kAddressSlot, kAddressSlot, &local, &localSize, &remote, &remoteSize);
    if (remote && remoteSize >= static_cast<int>(sizeof *address)) std::memcpy(address, remote, sizeof *address);
}

void CIOCPSvrModel::PostIdleAccepts() {
    for (int i = 0; i < m_aPending.GetSize(); ++i) {
        if (m_aPending[i]->m_bIdle) m_aPending[i]->PostAccept(this, static_cast<DWORD>(i));
    }
}

CIOCPConnect* CIOCPSvrModel::OnConnectionCreating(CPendingConnect* pending) {
    const SOCKET listener = GetListenSocket(static_cast<int>(pending->m_dwPortIndex));
    const SOCKET socket = pending->GetSocket();
    // Only an overlapped accept leaves the buffer in the layout its parser reads, and only its socket still lacks the
    // listener's context; a blocking accept stored the peer address as it stands.
    const BOOL fromAccept = !pending->m_bAttached;
    if (fromAccept) {
        setsockopt(socket, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT, reinterpret_cast<const char*>(&listener),
                   sizeof listener);
    }
    const WORD serverPort = pending->m_dwPortIndex < static_cast<DWORD>(m_aPorts.GetSize())
                                ? m_aPorts[static_cast<int>(pending->m_dwPortIndex)]
                                : 0;
    sockaddr_in address;
    pending->GetRemoteAddr(&address, fromAccept);
    tagIPV4 ip;
    std::memcpy(ip.m_bytes, &address.sin_addr, 4);
    CIOCPConnect* connect = nullptr;
    DWORD id = 0;
    {
        const TAutoLock guard(&m_lockTable);
        if (!m_lstFreeConnects.IsEmpty()) {
            connect = static_cast<CIOCPConnect*>(m_lstFreeConnects.RemoveHead());
            if ((id = ++m_dwConnectIdCounter) == 0) id = ++m_dwConnectIdCounter;
        }
    }
    if (!connect) {
        OnConnectionRejecting(ip, ntohs(address.sin_port), 1);
        return nullptr;
    }
    if (const int verdict = m_bookRaw.ReferIP(ip)) {
        {
            const TAutoLock guard(&m_lockTable);
            m_lstFreeConnects.AddHead(connect);
        }
        OnConnectionRejecting(ip, ntohs(address.sin_port), RejectCause(verdict));
        return nullptr;
    }
    RaisePeak(&m_nTopConnect, InterlockedIncrement(&m_nNowConnect));
    InterlockedIncrement(&m_nTotalConnect);
    InterlockedDecrement(&m_nFreeConnect);
    {
        const TAutoLock guard(&m_lockTable);
        connect->OnConnectionCreated(id, socket, serverPort, &address);
        *Slot(connect->GetConnectNo()) = ServerKeySlot{};
        InterlockedIncrement(&connect->m_nRefCount);
        ConnectIdShards::Shard& shard = m_pIds->Of(id);
        const std::unique_lock ids(shard.lock);
        shard.map.SetAt(id, connect);
    }
    OnConnectionAccepted(connect);
    if (m_pLogger) m_pLogger->AddConnectOpenLog(id, ip);
    return connect;
}

void CIOCPSvrModel::OnAcceptCompleted(tagIOCPTHREADINFO* thread, BOOL ok, DWORD index) {
    if (index >= static_cast<DWORD>(m_aPending.GetSize())) return;
    CPendingConnect* pending = m_aPending[static_cast<int>(index)];
    CIOCPConnect* connect = ok ? OnConnectionCreating(pending) : nullptr;
    // The connection owns the socket now; a refused one is closed.
    pending->DetachSocket(connect == nullptr);
    pending->PostAccept(this, index);
    if (connect) FirstReceive(thread, connect);
}

void CIOCPSvrModel::FirstReceive(tagIOCPTHREADINFO* thread, CIOCPConnect* connect) {
    DWORD cause = 0, error = 0;
    if (!connect->OnBusinessPartRecvd(thread, 0, &cause, &error)) CloseConnection(connect, cause, error);
    DbgReleaseConnection(connect, __FILE__, __LINE__);
}

unsigned WINAPI CIOCPSvrModel::RoutineAccept(void* threadInfo) {
    auto* thread = static_cast<tagIOCPTHREADINFO*>(threadInfo);
    CIOCPSvrModel* model = thread->m_pModel;
    // A record of the routine's own: pending accept 0 holds the socket of an overlapped accept that may be under way,
    // and attaching to it would lose that socket and hand its completion a connection's socket.
    CPendingConnect pending;
    while (!__atomic_load_n(&thread->m_bQuit, __ATOMIC_ACQUIRE) && model->m_aPending.GetSize() > 0) {
        sockaddr_in address{};
        int length = sizeof address;
        const SOCKET socket = accept(model->GetListenSocket(0), reinterpret_cast<sockaddr*>(&address), &length);
        if (socket == INVALID_SOCKET) {
            if (WSAGetLastError() == WSAENOTSOCK) break;
            continue;
        }
        if (!pending.AttachAccepted(model, 0, socket, &address)) continue;
        CIOCPConnect* connect = model->OnConnectionCreating(&pending);
        pending.DetachSocket(connect == nullptr);
        if (connect) model->FirstReceive(thread, connect);
    }
    return 0;
}
