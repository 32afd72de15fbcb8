// The connection object, its reference counting and the close path.

#include "server/internals.h"

using namespace pavlet;

CIOCPConnect::CIOCPConnect(CIOCPSvrModel* model, DWORD connectNo) : m_pModel(model), m_dwConnectNo(connectNo) {}

CIOCPConnect::~CIOCPConnect() = default;

void CIOCPConnect::OnConnectionCreated(DWORD connectId, SOCKET socket, WORD serverPort, const sockaddr_in* address) {
    if (!PAV_VERIFY(address != nullptr, "pSockAddr!=NULL")) return;
    const TAutoLock guard(&m_lock);
    PAV_VERIFY(m_hSocket == INVALID_SOCKET, "m_hSocket==INVALID_SOCKET");
    m_nRefCount = 1;
    m_dwConnectID = connectId;
    m_tmConnect = GetNowMillis();
    __atomic_store_n(&m_tmLastActive, m_tmConnect, __ATOMIC_RELAXED);
    m_wServPort = serverPort;
    std::memcpy(m_ipRaw.m_bytes, &address->sin_addr, 4);
    m_wRawPort = ntohs(address->sin_port);
    m_hSocket = socket;
    m_bSocketClosed = 0;
    __atomic_store_n(&m_nInProcess, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&m_nReceived, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&m_dwFlags, IOCPCF_INUSE, __ATOMIC_SEQ_CST);
    m_pRecving = nullptr;
    m_dwHeld = 0;
    m_pSendHead = m_pSendTail = nullptr;
    m_dwHeadSent = 0;
    m_dwMultiplexer = 0;
    m_wClientType = 0;
    m_dwClientVer = 0;
    m_ipOp = {};
    m_macOp = {};
    m_szUOrg[0] = m_szUID[0] = m_szUName[0] = '\0';
}

int CIOCPConnect::OnConnectionClosed(DWORD, DWORD) {
    const TAutoLock guard(&m_lock);
    if (m_bSocketClosed) return 0;
    closesocket(m_hSocket);
    m_bSocketClosed = 1;
    return 1;
}

void CIOCPConnect::OnConnectionFinalReleased() {
    const TAutoLock guard(&m_lock);
    m_tmConnect = 0;
    m_nRefCount = 0;
    m_dwConnectID = 0;
    __atomic_store_n(&m_tmLastActive, 0, __ATOMIC_RELAXED);
    m_ipRaw = {};
    m_wRawPort = 0;
    m_hSocket = INVALID_SOCKET;
    m_bSocketClosed = 0;
    __atomic_store_n(&m_dwFlags, 0, __ATOMIC_SEQ_CST);
    if (m_pRecving) m_pModel->DbgDiscardBusinessIn(m_pRecving, 0, __FILE__, __LINE__);
    m_pRecving = nullptr;
    m_dwHeld = 0;
    while (tagIOCPBUSINESS* business = m_pSendHead) {
        m_pSendHead = business->m_pNextSend;
        m_pModel->DbgDiscardBusiness(business, 0, __FILE__, __LINE__);
    }
    m_pSendTail = nullptr;
    m_dwHeadSent = 0;
    m_dwMultiplexer = 0;
    m_wClientType = 0;
    m_dwClientVer = 0;
    m_ipOp = {};
    m_macOp = {};
    m_szUOrg[0] = m_szUID[0] = m_szUName[0] = '\0';
}

void CIOCPConnect::SetConnectInfo(DWORD multiplexer, WORD clientType, DWORD clientVer, tagIPV4 ip, tagMAC mac) {
    m_dwMultiplexer = multiplexer;
    m_wClientType = clientType;
    m_dwClientVer = clientVer;
    m_ipOp = ip;
    m_macOp = mac;
    __atomic_or_fetch(&m_dwFlags, IOCPCF_CLIENTINFO, __ATOMIC_SEQ_CST);
}

void CIOCPConnect::SetOpUID(const char* org, const char* uid, const char* name) {
    CopyBounded(m_szUOrg, org);
    CopyBounded(m_szUID, uid);
    CopyBounded(m_szUName, name);
    __atomic_or_fetch(&m_dwFlags, IOCPCF_USERIDS, __ATOMIC_SEQ_CST);
}

void CIOCPConnect::SetLoginFlag(BOOL on) {
    if (on)
        __atomic_or_fetch(&m_dwFlags, IOCPCF_LOGIN, __ATOMIC_SEQ_CST);
    else
        __atomic_and_fetch(&m_dwFlags, ~IOCPCF_LOGIN, __ATOMIC_SEQ_CST);
}

DWORD pavlet::MoveAtOnce(SOCKET socket, char* buffer, DWORD length, bool sending) {
    // The socket is non-blocking only for this call, so that the host's own calls on it keep waiting as they would.
    u_long on = 1, off = 0;
    if (ioctlsocket(socket, FIONBIO, &on) != 0) return 0;
    const int moved =
        sending ? send(socket, buffer, static_cast<int>(length), 0) : recv(socket, buffer, static_cast<int>(length), 0);
    ioctlsocket(socket, FIONBIO, &off);
    return moved > 0 ? static_cast<DWORD>(moved) : 0;
}

CIOCPConnectAutoRelease::~CIOCPConnectAutoRelease() {
    if (m_pModel && m_pConnect) m_pModel->DbgReleaseConnection(m_pConnect, __FILE__, __LINE__);
}

CIOCPConnect* CIOCPSvrModel::DbgQueryConnection(DWORD connectId, const char*, int) {
    // The count rises before the id can leave the map, so a close cannot release the connection under the caller.
    ConnectIdShards::Shard& shard = m_pIds->Of(connectId);
    const std::shared_lock guard(shard.lock);
    CIOCPConnect* connect = nullptr;
    if (!shard.map.Lookup(connectId, connect)) return nullptr;
    InterlockedIncrement(&connect->m_nRefCount);
    return connect;
}

CIOCPConnect* CIOCPSvrModel::DbgAddRefConnection(CIOCPConnect* connect, const char*, int) {
    if (connect) InterlockedIncrement(&connect->m_nRefCount);
    return connect;
}

// A count above one falls without the table lock, since it cannot reach 0 there. The last reference is dropped under
// the lock, so a walk of the slots that holds it (the idle sweep, DropSameAddrConnection) never sees a slot whose
// final release is under way; those walks take their references by id, and a closed connection has left the id map.
void CIOCPSvrModel::DbgReleaseConnection(CIOCPConnect* connect, const char*, int) {
    if (!connect) return;
    LONG count = __atomic_load_n(&connect->m_nRefCount, __ATOMIC_RELAXED);
    while (count > 1) {
        if (__atomic_compare_exchange_n(&connect->m_nRefCount, &count, count - 1, true, __ATOMIC_ACQ_REL,
                                        __ATOMIC_RELAXED)) {
            return;
        }
    }
    const TAutoLock guard(&m_lockTable);
    if (InterlockedDecrement(&connect->m_nRefCount) > 0) return;
    InterlockedIncrement(&m_nFreeConnect);
    // The slot freed last is handed out first.
    m_lstFreeConnects.AddHead(connect);
    connect->OnConnectionFinalReleased();
    if (ServerKeySlot* slot = Slot(connect->GetConnectNo())) *slot = ServerKeySlot{};
    if (!m_bEnding) OnConnectionReleased(connect);
}

void CIOCPSvrModel::CloseConnection(CIOCPConnect* connect, DWORD cause, DWORD error) {
    OnConnectionClosing(connect, cause, error);
}

void CIOCPSvrModel::CutCredit(CIOCPConnect* connect, DWORD cause, DWORD error) {
    DWORD amount = 0;
    const LONG code = static_cast<LONG>(error);
    if (cause == kCauseBadHeader) amount = m_dwDecInvalidPacket;
    if (cause == kCauseVicious) amount = m_dwDecViciousConnect;
    if (cause == kCauseException) amount = m_dwDecConnectException;
    if (cause == kCauseBusiness) {
        if (code == -10) amount = m_dwDecProtocolScan;
        if (code == -9 || code == -8 || code == -5 || code == -4 || code == -3) amount = m_dwDecInvalidPacket;
    }
    if (!amount) return;
    if (!m_bEnding) OnConnectionPenalized(connect, cause, error, amount);
    ReduceCreditOfConnection(connect, cause, error, amount);
}

void CIOCPSvrModel::OnConnectionClosing(CIOCPConnect* connect, DWORD cause, DWORD error) {
    {
        const TAutoLock guard(&m_lockTable);
        // A connection is closed once. A slot whose last reference went holds no connection to close: its socket
        // mark was cleared with the rest, and a second close would release the slot again.
        if (!(connect->GetConnFlag() & IOCPCF_INUSE) || !connect->OnConnectionClosed(cause, error)) return;
        ConnectIdShards::Shard& shard = m_pIds->Of(connect->GetConnectID());
        const std::unique_lock ids(shard.lock);
        shard.map.RemoveKey(connect->GetConnectID());
    }
    CutCredit(connect, cause, error);
    if (m_pLogger) {
        char text[260];
        FormatCloseCause(cause, error, text, sizeof text);
        m_pLogger->AddConnectCloseLog(connect->GetConnectID(), connect->GetRawIp(), connect->GetOpUOrg(),
                                      connect->GetOpUID(), cause, error, text);
    }
    if (connect->GetConnFlag() & IOCPCF_INUSE) m_bookRaw.RemoveRefer(connect->GetRawIp());
    InterlockedDecrement(&m_nNowConnect);
    if (!m_bEnding) OnConnectionDisconnected(connect, cause, error);
    DbgReleaseConnection(connect, __FILE__, __LINE__);
}

void CIOCPSvrModel::ManualCloseConnectionByID(DWORD connectId) {
    CloseById(connectId, kCauseManual, 0, false);
}

void CIOCPSvrModel::CloseById(DWORD connectId, DWORD cause, DWORD error, bool droppedWins) {
    if (CIOCPConnect* connect = DbgQueryConnection(connectId, __FILE__, __LINE__)) {
        // A dropped connection closes with its own cause whatever failed.
        if (droppedWins && (connect->GetConnFlag() & IOCPCF_DROPPED)) cause = kCauseDropped;
        CloseConnection(connect, cause, error);
        DbgReleaseConnection(connect, __FILE__, __LINE__);
    }
}
