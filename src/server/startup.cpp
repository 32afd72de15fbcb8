// Startup, Shutdown and Clearup.

#include <climits>
#include <cstdint>

#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/foundation/block_pool.h"
#include "pavlet/platform/encoding.h"
#include "server/internals.h"

using namespace pavlet;

namespace {

constexpr char kNoPorts[] = "IOCP启动失败,端口池大小为空!";
constexpr char kBadPort[] = "IOCP启动失败,端口(%d)参数错误!";
constexpr char kNoListenSocket[] = "IOCP启动失败,创建侦听套接字错误!";
constexpr char kBindFailed[] = "IOCP启动失败,绑定套接字时返回错误:%d!";
constexpr char kListenFailed[] = "IOCP启动失败,在指定套接字上侦听失败:%d!";
constexpr char kPortFailed[] = "IOCP启动失败,创建完成端口的时候返回错误:%d!";
constexpr char kAssociateFailed[] = "IOCP启动失败,绑定完成端口的时候返回错误:%d!";
constexpr char kTimerEventFailed[] = "IOCP启动失败,创建存活线程事件时返回失败:%d!";
constexpr char kTimerFailed[] = "IOCP启动失败,创建存活线程时返回失败:%d!";
constexpr char kNotCleared[] = "IOCP启动失败,服务正在运行或停止后尚未清理!";

// Blocks hold records with pointers and OVERLAPPEDs, so they keep the pointer alignment. Counted in 64 bits: a
// buffer size near 4 GiB must not wrap round to a block smaller than its buffer.
unsigned long long BlockSize(unsigned long long bytes) {
    constexpr unsigned long long align = sizeof(void*);
    return (bytes + align - 1) / align * align + align;
}

// No pool when a block cannot be as large as its record: requests are then refused as from an exhausted pool.
TBlockPool* MakePool(long granularity, long defaultGranularity, long count, DWORD maxConnect,
                     unsigned long long bytes) {
    const long g = granularity <= 0 ? defaultGranularity : granularity;
    long c = count == -1 ? static_cast<long>(maxConnect) : count == 0 ? 10 * g : count < 1 ? 1 : count;
    const UINT chunks = static_cast<UINT>(std::max<long>(1, (c + g - 1) / g));
    const unsigned long long block = BlockSize(bytes);
    if (block > UINT_MAX || block > SIZE_MAX) return nullptr;
    return new TBlockPool(chunks, static_cast<UINT>(g), static_cast<UINT>(block), TRUE);
}

}  // namespace

bool CIOCPSvrModel::BuildPools() {
    for (TBlockPool*& pool : m_apPools) {
        delete pool;
        pool = nullptr;
    }
    m_apPools[0] =
        MakePool(m_nInGranularity, 256, m_nInCount, m_dwMaxConnect, sizeof(tagIOCPBUSINESS_IN) + 0ull + m_dwReqBufSize);
    for (int k = 0; k < 4; ++k) {
        const long defaultGranularity = k == 1 || k == 2 ? 16 : 256;
        m_apPools[k + 1] = MakePool(m_anProcGranularity[k], defaultGranularity, m_anProcCount[k], m_dwMaxConnect,
                                    sizeof(tagIOCPBUSINESS) + 2ull + m_dwReqBufSize + m_adwAnsSize[k]);
    }
    for (auto& used : m_anPoolUsed) used = 0;
    return true;
}

bool CIOCPSvrModel::OpenListenSockets(char* error, long size) {
    for (int i = 0; i < m_aPorts.GetSize(); ++i) {
        const SOCKET listener = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (listener == INVALID_SOCKET) return SafeSprintf(error, size, PAV_TEXT(kNoListenSocket)), false;
        m_paListenSockets.Add(listener);
        if (m_bLinger) {
            LINGER linger{};
            linger.l_onoff = 1;
            setsockopt(listener, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger);
        }
        const BOOL on = TRUE;
        if (m_bNodelay) setsockopt(listener, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        if (m_bReuseAddr) setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_aPorts[i]);
        address.sin_addr.s_addr = m_szLocalAddr[0] ? inet_addr(m_szLocalAddr) : htonl(INADDR_ANY);
        // A text that is no address gives the broadcast address, which some systems bind and no client reaches: it is
        // refused as an address that is not this machine's.
        if (address.sin_addr.s_addr == htonl(INADDR_NONE))
            return SafeSprintf(error, size, PAV_TEXT(kBindFailed), WSAEADDRNOTAVAIL), false;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return SafeSprintf(error, size, PAV_TEXT(kBindFailed), WSAGetLastError()), false;
        }
        if (listen(listener, SOMAXCONN) != 0)
            return SafeSprintf(error, size, PAV_TEXT(kListenFailed), WSAGetLastError()), false;
    }
    return true;
}

void CIOCPSvrModel::BuildCrypto() {
    m_aDigests.clear();
    m_aCiphers.clear();
    m_aKeySlots.clear();
    for (DWORD i = 0; i < m_dwMaxConnect; ++i) {
        if (m_cDigestOfPlain || m_cDigestOfCipher) {
            m_aDigests.push_back(std::make_unique<THashRender>());
            m_aDigests.back()->SetHashType(m_cHashId);
        }
        m_aCiphers.push_back(std::make_unique<TCipherRender>());
        m_aCiphers.back()->SetAlgorithm(m_cCipherId);
        m_aKeySlots.push_back(std::make_unique<ServerKeySlot>());
    }
}

void CIOCPSvrModel::StartThreads(DWORD type) {
    unsigned(WINAPI* const routines[3])(void*) = {&RoutineComm, &RoutineCore, &RoutineFunc};
    m_aLives[type].clear();
    for (tagIOCPTHREADINFO* thread : m_aThreads[type]) {
        m_aLives[type].push_back(std::make_shared<ServerThreadLife>());
        thread->m_tmIdle = GetNowMillis();
        thread->m_tmJob = 0;
        thread->m_bQuit = 0;
        if (type == 1) thread->m_hIOCP = m_hCoreIOCP;
        if (type == 0) thread->m_hIOCP = m_hCommIOCP;
    }
    m_anRunning[type] = static_cast<LONG>(m_aThreads[type].size());
    for (tagIOCPTHREADINFO* thread : m_aThreads[type]) {
        unsigned id = 0;
        thread->m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routines[type], thread, 0, &id));
        thread->m_dwThreadID = id;
        if (!PAV_VERIFY(thread->m_hThread != nullptr, "hThread!=NULL")) --m_anRunning[type];
    }
}

int CIOCPSvrModel::StartupSteps(char* error, long size) {
    if (m_aPorts.GetSize() == 0) return SafeSprintf(error, size, PAV_TEXT(kNoPorts)), 0;
    for (int i = 0; i < m_aPorts.GetSize(); ++i) {
        if (m_aPorts[i] == 0) return SafeSprintf(error, size, PAV_TEXT(kBadPort), 0), 0;
    }
    m_bookRaw.SetPolicy(m_bRawIpPolicy, m_bSameIpLimit, m_dwSameIpLimit, m_dwDefaultCredit, m_dwCrisisCredit,
                        m_dwAttackSilence, m_dwDangerRestore, m_dwFrozenRestore);
    m_bookRaw.SetFriendlyIpAndRiskyIp(m_bFriendlyOn, &m_setFriendly, m_bRiskyOn, &m_setRisky);
    m_bookIp.SetPolicy(m_bClientIpPolicy, m_dwDefaultCredit, m_dwCrisisCredit, m_dwDangerRestore, m_dwFrozenRestore);
    m_bookIp.SetFriendlyIpAndRiskyIp(m_bFriendlyOn, &m_setFriendly, m_bRiskyOn, &m_setRisky);
    m_bookMac.SetPolicy(m_bClientMacPolicy, m_dwDefaultCredit, m_dwCrisisCredit, m_dwDangerRestore, m_dwFrozenRestore);
    m_nBusinessId = 0;
    // A business that a given-up thread held is never finished; the new run counts its own.
    m_nCurBusiness = 0;
    BuildPools();
    if (!OpenListenSockets(error, size)) return 0;
    BuildCrypto();
    for (DWORD i = 0; i < m_dwMaxConnect; ++i) m_aConnects[static_cast<int>(i)] = CreateConnectionInst(i);

    StartTallies();
    for (tagIOCPTHREADINFO* thread : m_aThreads[2]) {
        thread->m_hIOCP = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        PAV_VERIFY(thread->m_hIOCP != nullptr, "hIOCP!=NULL");
    }
    StartThreads(2);
    m_hCoreIOCP = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, GetThreadCount(1));
    if (!m_hCoreIOCP) return SafeSprintf(error, size, PAV_TEXT(kPortFailed), GetLastError()), 0;
    StartThreads(1);
    m_hCommIOCP = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, m_dwCommThreads);
    if (!m_hCommIOCP) return SafeSprintf(error, size, PAV_TEXT(kPortFailed), GetLastError()), 0;
    for (int i = 0; i < m_paListenSockets.GetSize(); ++i) {
        if (!CreateIoCompletionPort(reinterpret_cast<HANDLE>(m_paListenSockets[i]), m_hCommIOCP, 0, 0)) {
            return SafeSprintf(error, size, PAV_TEXT(kAssociateFailed), GetLastError()), 0;
        }
    }
    {
        const TAutoLock guard(&m_lockTable);
        m_lstFreeConnects.RemoveAll();
        for (int i = 0; i < m_aConnects.GetSize(); ++i) {
            if (m_aConnects[i]) m_lstFreeConnects.AddTail(m_aConnects[i]);
        }
        m_pIds->Clear();
        m_dwConnectIdCounter = 0;
        // The counts start from the list: Clearup empties a slot that a reference still held without counting it
        // free, and a run may have ended with connections counted that it never got to release.
        __atomic_store_n(&m_nFreeConnect, static_cast<LONG>(m_lstFreeConnects.GetCount()), __ATOMIC_RELAXED);
        __atomic_store_n(&m_nNowConnect, 0, __ATOMIC_RELAXED);
    }
    for (int i = 0; i < m_aPending.GetSize(); ++i) m_aPending[i]->PostAccept(this, static_cast<DWORD>(i));
    StartThreads(0);
    m_pTimerLife = std::make_shared<ServerThreadLife>();
    m_hTimerThreadQuited = m_pTimerLife->quited = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hTimerThreadQuit = m_pTimerLife->quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!m_hTimerThreadQuited || !m_hTimerThreadQuit)
        return SafeSprintf(error, size, PAV_TEXT(kTimerEventFailed), GetLastError()), 0;
    unsigned id;
    m_hTimerThread = StartTimerThread(&id);
    if (!m_hTimerThread) return SafeSprintf(error, size, PAV_TEXT(kTimerFailed), GetLastError()), 0;
    return 1;
}

int CIOCPSvrModel::Startup(char* error, long size) {
    // A model that runs, or that stopped without Clearup, still has its sockets, ports and pools in use; starting
    // again would free them under it.
    if (InUse()) {
        SafeSprintf(error, size, PAV_TEXT(kNotCleared));
        return 0;
    }
    if (StartupSteps(error, size)) {
        m_bRunning = true;
        return 1;
    }
    Clearup();
    return 0;
}

void CIOCPSvrModel::ShutdownType(DWORD type, unsigned seconds) {
    if (m_anRunning[type] == 0) return;
    const LONGLONG cutOff = GetNowMillis() - 60000;
    LONG abandoned = 0;
    for (size_t i = 0; i < m_aThreads[type].size(); ++i) {
        tagIOCPTHREADINFO* thread = m_aThreads[type][i];
        const LONGLONG last = std::max(__atomic_load_n(&thread->m_tmIdle, __ATOMIC_RELAXED),
                                       __atomic_load_n(&thread->m_tmJob, __ATOMIC_RELAXED));
        if (last == 0 || last >= cutOff) {
            __atomic_store_n(&thread->m_bQuit, 1, __ATOMIC_SEQ_CST);
            PostQueuedCompletionStatus(thread->m_hIOCP, 0, 0, nullptr);
            continue;
        }
        // Silent for a minute: stuck in a handler. It is given up, and leaves once that handler returns.
        m_aLives[type][i]->abandoned = true;
        ++abandoned;
    }
    if (abandoned && m_pLogger)
        m_pLogger->AddFatalExceptionLog(1, 2, type, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(this)));
    const LONGLONG start = GetNowMillis();
    while (m_anRunning[type] > abandoned) {
        if (seconds && GetNowMillis() - start >= LONGLONG{seconds} * 1000) {
            if (m_pLogger)
                m_pLogger->AddFatalExceptionLog(1, 1, type, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(this)));
            for (auto& life : m_aLives[type]) life->abandoned = true;
            break;
        }
        Sleep(200);
    }
    m_anRunning[type] = 0;
    for (tagIOCPTHREADINFO* thread : m_aThreads[type]) {
        if (thread->m_hThread) CloseHandle(thread->m_hThread);
        thread->m_hThread = nullptr;
        thread->m_tmIdle = thread->m_tmJob = 0;
        thread->m_dwThreadID = 0;
        thread->m_bQuit = 0;
    }
}

void CIOCPSvrModel::StopTimer(unsigned seconds) {
    if (!m_hTimerThread) return;
    SetEvent(m_hTimerThreadQuit);
    if (WaitForSingleObject(m_hTimerThreadQuited, seconds ? seconds * 1000 : INFINITE) != WAIT_OBJECT_0) {
        // Given up: it leaves once the host code it runs returns, and its events stay open until then.
        m_pTimerLife->abandoned = true;
        if (m_pLogger) m_pLogger->AddFatalExceptionLog(1, 1, 3, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(this)));
    }
    CloseHandle(m_hTimerThread);
    m_hTimerThread = nullptr;
}

void CIOCPSvrModel::Shutdown(unsigned seconds) {
    for (DWORD type : {DWORD{2}, DWORD{1}, DWORD{0}}) ShutdownType(type, seconds);
    StopTimer(seconds);
    // The events belong to the timer's life, which closes them once the thread and the model have let go of it.
    m_hTimerThreadQuit = m_hTimerThreadQuited = nullptr;
    m_bRunning = false;
}

void CIOCPSvrModel::KeepForAbandoned() {
    std::vector<ServerThreadLife*> given;
    for (auto& lives : m_aLives) {
        for (auto& life : lives) {
            if (life->abandoned) given.push_back(life.get());
        }
    }
    if (m_pTimerLife && m_pTimerLife->abandoned) given.push_back(m_pTimerLife.get());
    if (given.empty()) return;
    auto remains = std::make_shared<ServerRemains>();
    for (ServerThreadLife* life : given) life->remains = remains;
    // A given-up thread keeps its record; the next run gets a fresh one in its place.
    for (DWORD type = 0; type < 3; ++type) {
        for (size_t i = 0; i < m_aLives[type].size() && i < m_aThreads[type].size(); ++i) {
            if (!m_aLives[type][i]->abandoned) continue;
            tagIOCPTHREADINFO* old = m_aThreads[type][i];
            auto* fresh = new tagIOCPTHREADINFO{};
            fresh->m_dwThreadType = type;
            fresh->m_pModel = this;
            fresh->m_dwIndex = old->m_dwIndex;
            fresh->m_hIOCP = old->m_hIOCP;
            std::memcpy(fresh->m_szComment, old->m_szComment, sizeof fresh->m_szComment);
            fresh->m_dwData = old->m_dwData;
            old->m_hIOCP = nullptr;
            m_aThreads[type][i] = fresh;
            remains->threads.emplace_back(old);
        }
    }
    for (int i = 0; i < m_aConnects.GetSize(); ++i) {
        if (m_aConnects[i]) remains->connects.emplace_back(m_aConnects[i]);
        m_aConnects[i] = nullptr;
    }
    for (TBlockPool*& pool : m_apPools) {
        if (pool) remains->pools.emplace_back(pool);
        pool = nullptr;
    }
}

void CIOCPSvrModel::Clearup() {
    Shutdown(0);
    {
        const TAutoLock guard(&m_lockWorkQueue);
        while (!m_lstWorkQueue.IsEmpty()) {
            DbgDiscardBusiness(static_cast<tagIOCPBUSINESS*>(m_lstWorkQueue.RemoveHead()), 0, __FILE__, __LINE__);
        }
        m_lstFreeWork.RemoveAll();
        for (DWORD i = 0; i < m_aThreads[2].size(); ++i) m_lstFreeWork.AddTail(i);
    }
    for (int i = 0; i < m_aPending.GetSize(); ++i) m_aPending[i]->DetachSocket(TRUE);
    for (int i = 0; i < m_aConnects.GetSize(); ++i) {
        CIOCPConnect* connect = m_aConnects[i];
        if (connect && (connect->m_dwFlags & IOCPCF_INUSE)) CloseConnection(connect, kCauseManual, 0);
    }
    // The closes ended every pending operation; their packets hand the records back.
    DrainPorts();
    bool abandoned = m_pTimerLife && m_pTimerLife->abandoned;
    for (auto& lives : m_aLives) {
        for (auto& life : lives) abandoned = abandoned || life->abandoned;
    }
    for (int i = 0; i < m_aConnects.GetSize(); ++i) {
        CIOCPConnect* connect = m_aConnects[i];
        // A host that still holds a business or a reference has its slot cleared all the same.
        if (connect && (connect->m_dwFlags & IOCPCF_INUSE)) connect->OnConnectionFinalReleased();
    }
    {
        const TAutoLock guard(&m_lockTable);
        m_lstFreeConnects.RemoveAll();
        m_pIds->Clear();
    }
    for (int i = 0; i < 5; ++i) {
        if (!abandoned && m_apPools[i] && PoolUsed(static_cast<DWORD>(i)) != 0) {
            ReportVerify(__FILE__, __LINE__, i == 0 ? "nPoolUsed[in]==0" : "nPoolUsed[class]==0");
        }
    }
    // What a given-up thread may still touch moves to its life; the rest goes now.
    KeepForAbandoned();
    for (int i = 0; i < m_aConnects.GetSize(); ++i) {
        delete m_aConnects[i];
        m_aConnects[i] = nullptr;
    }
    for (TBlockPool*& pool : m_apPools) {
        delete pool;
        pool = nullptr;
    }
    for (HANDLE* port : {&m_hCoreIOCP, &m_hCommIOCP}) {
        if (*port) CloseHandle(*port);
        *port = nullptr;
    }
    for (tagIOCPTHREADINFO* thread : m_aThreads[2]) {
        if (thread->m_hIOCP) CloseHandle(thread->m_hIOCP);
        thread->m_hIOCP = nullptr;
    }
    for (int i = 0; i < m_paListenSockets.GetSize(); ++i) closesocket(m_paListenSockets[i]);
    m_paListenSockets.RemoveAll();
}

void CIOCPSvrModel::DrainPort(HANDLE port) {
    for (;;) {
        DWORD bytes;
        ULONG_PTR key;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0);
        // A quit packet that no thread took is skipped; a failed wait without a packet means the port is empty.
        if (!overlapped && ok) continue;
        if (!overlapped) return;
        const DWORD kind = reinterpret_cast<tagIOCPBUSINESS*>(overlapped)->m_dwKind;
        if (kind == IOCPKIND_RECV) {
            DbgReleaseBusinessIn(reinterpret_cast<tagIOCPBUSINESS_IN*>(overlapped), __FILE__, __LINE__);
        } else if (kind == IOCPKIND_SEND) {
            DbgReleaseBusiness(reinterpret_cast<tagIOCPBUSINESS*>(overlapped), __FILE__, __LINE__);
        } else if (kind == IOCPKIND_PROCESS || kind == IOCPKIND_ASYNCSEND) {
            DbgDiscardBusiness(reinterpret_cast<tagIOCPBUSINESS*>(overlapped), 0, __FILE__, __LINE__);
        }
    }
}

void CIOCPSvrModel::DrainPorts() {
    if (m_hCommIOCP) DrainPort(m_hCommIOCP);
    if (m_hCoreIOCP) DrainPort(m_hCoreIOCP);
    for (tagIOCPTHREADINFO* thread : m_aThreads[2]) {
        if (thread->m_hIOCP) DrainPort(thread->m_hIOCP);
    }
}
