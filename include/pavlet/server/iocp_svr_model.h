#pragma once

// CIOCPSvrModel: the request/answer server that a host derives from. The host constructs it, configures it while it
// is stopped, calls Startup, and later Shutdown and Clearup; its overrides hold the business logic.
//
// Threads: comm threads serve the sockets on the comm port (accepts, receives, sends, inline businesses); core threads
// share the core port; each work thread has a port of its own and takes one business at a time, the others waiting in
// the work queue; a timer thread ticks once a second. Lock order: the work-queue lock, the connection-table lock, a
// connection's lock, the pool lock. The work-queue lock is held while the timer runs swept businesses, whose handlers
// and failures close and release connections. Some hooks run under one of these locks (see them below); a call that
// takes a lock earlier in the order, made from such a hook, waits for ever on a thread that holds that lock and waits
// for the hook's.

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "pavlet/foundation/array.h"
#include "pavlet/foundation/map.h"
#include "pavlet/server/iocp_connect.h"
#include "pavlet/server/ip_books.h"
#include "pavlet/server/logger.h"

class TBlockPool;
class TBlowfish;
class TDes;
class TRsa;
class TCipherRender;
class THashRender;
struct R_RSA_PUBLIC_KEY;
struct R_RSA_PRIVATE_KEY;

namespace pavlet {
struct ServerThreadLife;
struct ServerKeySlot;
struct RecordCache;
struct ConnectIdShards;
struct ServerTallies;
}  // namespace pavlet

class PAVLET_API CIOCPSvrModel {
    friend class CIOCPConnect;

public:
    enum enumDEQUEUEMODE { DEQUEUE_NORMAL = 0, DEQUEUE_TIMEOUT = 1, DEQUEUE_OVERFLOW = 2 };

    // One pending accept: the socket prepared for the next connection and its completion record.
    class PAVLET_API CPendingConnect {
    public:
        virtual ~CPendingConnect();
        int PostAccept(CIOCPSvrModel* model, DWORD index);
        int AttachAccepted(CIOCPSvrModel* model, DWORD index, SOCKET socket, const sockaddr_in* address);
        SOCKET GetSocket() const { return m_hSocket; }
        void DetachSocket(BOOL close);
        void GetRemoteAddr(sockaddr_in* address, BOOL fromAccept);

        DWORD m_dwPortIndex = 0;
        BYTE m_abAddress[64] = {};
        SOCKET m_hSocket = INVALID_SOCKET;
        OVERLAPPED m_ovl{};
        DWORD m_dwKind = IOCPKIND_ACCEPT;
        DWORD m_dwIndex = 0;
        std::atomic<LONG> m_bIdle{0};  // the last post failed; the timer posts it again
        // The socket came from a blocking accept: the buffer holds a plain address, not the accept call's own layout.
        BOOL m_bAttached = FALSE;
    };

    CIOCPSvrModel(DWORD serverNo, CLoggerSvc* logger, BYTE protocolVersion);
    virtual ~CIOCPSvrModel();
    CIOCPSvrModel(const CIOCPSvrModel&) = delete;
    CIOCPSvrModel& operator=(const CIOCPSvrModel&) = delete;

    // Life cycle. Startup returns 1 when everything runs, else 0 with the reason in the buffer (the model is cleared),
    // and 0 without touching anything when the model runs or was stopped without Clearup. Shutdown gives up on a
    // thread that does not end in time; docs/architecture.md says what a host may do until that thread has left.
    // A model destroyed while it runs stops and clears itself first, without the hooks of the host's part, which is
    // gone by then. Until the host's destructor returns its overrides can still be reached, so a host whose clients
    // may still send stops the model in its own destructor.
    int Startup(char* error, long size);
    void Shutdown(unsigned seconds);
    void Clearup();

    // Settings, made while the model is stopped. The pending-accept and connection counts and the thread counts are
    // ignored from Startup until Clearup, as the running threads use what they size.
    void SetLocalAddr(const char* address);
    void SetLocalPort(const WORD* ports, int count);
    void SetPendingConnectNum(DWORD count);
    void SetMaxConnectNum(DWORD count);
    void SetThreadParam(DWORD work, DWORD core, DWORD comm);
    void SetReqBufSize(DWORD size) { m_dwReqBufSize = size; }
    void SetAnsBufSize(DWORD sizeClass, DWORD size);
    void SetInPoolGranularity(long granularity) { m_nInGranularity = granularity; }
    void SetInPoolSize(long count, long limit);
    void SetProcPoolGranularity(DWORD sizeClass, long granularity);
    void SetProcPoolSize(DWORD sizeClass, long count, long limit);
    void SetForcePoolProtect(BOOL on) { m_bForcePoolProtect = on; }
    void SetLingerOn(BOOL on) { m_bLinger = on; }
    void SetNodelayOn(BOOL on) { m_bNodelay = on; }
    void SetReuseaddrOn(BOOL on) { m_bReuseAddr = on; }
    void SetReqSegmentSize(long size) { m_nReqSegment = size; }
    void SetAckSegmentSize(long size) { m_nAckSegment = size; }
    void SetMaxQueuePerConnect(long count) { m_nMaxQueuePerConnect = count; }
    void SetCompressMode(DWORD mode, DWORD minSize);
    void SetDSNVerifyOn(BOOL on) { m_bDSNVerify = on; }
    void SetHeartBeatTimer(DWORD ticks) { m_dwHeartBeat = ticks; }
    void SetInetDebug(BOOL on) { m_bInetDebug = on; }
    void SetInetTimeout(DWORD seconds) { m_dwInetTimeout = seconds; }
    void SetQueueTimeout(DWORD seconds) { m_dwQueueTimeout = seconds; }
    void SetQueueLimit(DWORD count) { m_dwQueueLimit = count; }

    DWORD GetReqBufSize() const { return m_dwReqBufSize; }
    DWORD GetMaxAnsBufSize() const { return m_adwAnsSize[3]; }
    DWORD GetAnsBufSize(DWORD sizeClass) const;
    DWORD GetMaxConnectNum() const { return m_dwMaxConnect; }
    BOOL IsLingerOn() const { return m_bLinger; }
    BOOL IsNodelayOn() const { return m_bNodelay; }
    BOOL IsReuseaddrOn() const { return m_bReuseAddr; }
    long GetReqSegmentSize() const { return m_nReqSegment; }
    long GetAckSegmentSize() const { return m_nAckSegment; }
    long GetMaxQueuePerConnect() const { return m_nMaxQueuePerConnect; }
    DWORD GetCompressMode() const { return m_dwCompressMode; }
    DWORD GetMinCompressSize() const { return m_dwMinCompress; }
    BOOL IsDSNVerifyOn() const { return m_bDSNVerify; }
    BYTE GetNowProtVer() const { return m_cNowProtVer; }
    CLoggerSvc* GetLoggerSvc() const { return m_pLogger; }
    SOCKET GetListenSocket(int index) const;
    HANDLE GetCommIOCPHandle() const { return m_hCommIOCP; }
    TArray<CIOCPConnect*, CIOCPConnect*>& GetConnects() { return m_aConnects; }

    // Statistics (momentary values, read without locks; the server threads' counts are added up on each read).
    DWORD GetNowConnectNum() const { return static_cast<DWORD>(__atomic_load_n(&m_nNowConnect, __ATOMIC_RELAXED)); }
    DWORD GetFreeConnectNum() const { return static_cast<DWORD>(__atomic_load_n(&m_nFreeConnect, __ATOMIC_RELAXED)); }
    DWORD GetTopConnectNum() const { return static_cast<DWORD>(__atomic_load_n(&m_nTopConnect, __ATOMIC_RELAXED)); }
    DWORD GetTotalConnectNum() const { return static_cast<DWORD>(__atomic_load_n(&m_nTotalConnect, __ATOMIC_RELAXED)); }
    DWORD GetCommThreadNum() const { return m_dwCommThreads; }
    DWORD GetThreadCount(DWORD type) const;
    tagIOCPTHREADINFO* GetThreadInfo(DWORD type, int index) const;
    BOOL IsHasThreadInfo() const { return TRUE; }
    void SetThreadComment(DWORD type, int index, const char* text);
    void SetThreadData(DWORD type, int index, DWORD value);
    LONG GetBusinessCount() const { return __atomic_load_n(&m_nCurBusiness, __ATOMIC_RELAXED); }
    LONG GetTopBusinessCount() const { return __atomic_load_n(&m_nTopBusiness, __ATOMIC_RELAXED); }
    LONG GetTotalBusinessCount() const;
    LONG GetFinishedBusinessCount() const;
    LONG GetDiscardedBusinessCount() const;
    DWORD GetRecvBytes() const;
    DWORD GetSentBytes() const;
    LONG GetBusyThreads(DWORD type) const;
    LONG GetTopBusyThreads(DWORD type) const {
        return type < 3 ? __atomic_load_n(&m_anTopBusy[type], __ATOMIC_RELAXED) : 0;
    }
    // Per-tick figures of one of six counters (bytes received and sent, pushes to all, to nobody, to one, businesses):
    // the value last tick, the difference since, the largest difference.
    void GetTickFigures(int counter, DWORD* last, DWORD* difference, DWORD* largest) const;

    void AddTextLog(DWORD type, const char* format, ...);
    void AddTextLogV(DWORD type, const char* format, va_list args);

    // Connections.
    CIOCPConnect* DbgQueryConnection(DWORD connectId, const char* file, int line);
    CIOCPConnect* DbgAddRefConnection(CIOCPConnect* connect, const char* file, int line);
    void DbgReleaseConnection(CIOCPConnect* connect, const char* file, int line);
    void CloseConnection(CIOCPConnect* connect, DWORD cause, DWORD error);
    void OnConnectionClosing(CIOCPConnect* connect, DWORD cause, DWORD error);
    void ManualCloseConnectionByID(DWORD connectId);

    // Records.
    tagIOCPBUSINESS_IN* DbgAllocBusinessIn(DWORD connectId, const char* file, int line);
    void DbgAddRefBusinessIn(tagIOCPBUSINESS_IN* record, const char* file, int line);
    void DbgReleaseBusinessIn(tagIOCPBUSINESS_IN* record, const char* file, int line);
    void DbgDiscardBusinessIn(tagIOCPBUSINESS_IN* record, DWORD reason, const char* file, int line);
    tagIOCPBUSINESS* DbgAllocBusiness(DWORD connectId, DWORD sizeClass, DWORD spare, const char* file, int line);
    void DbgAddRefBusiness(tagIOCPBUSINESS* business, const char* file, int line);
    void DbgReleaseBusiness(tagIOCPBUSINESS* business, const char* file, int line);
    void DbgFinallyBusiness(tagIOCPBUSINESS* business, const char* file, int line);
    void DbgDiscardBusiness(tagIOCPBUSINESS* business, DWORD reason, const char* file, int line);
    tagIOCPBUSINESS* DbgAllocCastBusiness(int toAll, DWORD connectId, const char* file, int line);
    int GetPoolUsedInfo(DWORD sizeClass, long& used, long& limit);
    int IsBusinessInPoolOverload();
    int IsBusinessPoolOverload(DWORD sizeClass, DWORD spare);
    void DumpBusiness(const char* prefix);
    DWORD GenBusinessId();

    // Answers a business whose handler returned BPR_PENDING, from any thread, until Clearup: Clearup reports a business
    // still held and frees it with its pool, so a host answers or discards (DbgDiscardBusiness) what it holds first.
    void TryPostPackAndSendAsyncBusiness(tagIOCPBUSINESS* business);
    void TryPackAndSendAsyncBusiness(tagIOCPBUSINESS* business, BYTE* scratch);
    int BusinessProcessor(tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business, BYTE mode, DWORD* cause, DWORD* error);

    // Frames.
    long UnpackRequestGeneral(tagIOCPBUSINESS* business, BYTE* scratch);
    long PackAnswerGeneral(tagIOCPBUSINESS* business, BYTE* scratch);
    long PackAnyAnswer(tagIOCPBUSINESS* business, BYTE* scratch, DWORD requestId, BYTE compress, BYTE code);

    // Work queue, for hosts that look into it. Each call takes the work-queue lock for itself; a host that walks the
    // queue holds GetWorkQueueLock() from the first call to the last, or its position may leave with its business.
    POSITION GetFirstOfWorkQueue();
    tagIOCPBUSINESS* GetNextOfWorkQueue(POSITION& position);
    void RemoveOfWorkQueue(POSITION position);

    // Keys.
    int SetRSAOptions(BYTE bitsIndex, BYTE cipherId, BYTE keyLengthIndex, BYTE digestOfPlain, BYTE digestOfCipher,
                      BYTE hashId, const char* keyFile);
    int LoadServerRsaKey(const char* path);
    int SaveServerRsaKey(const char* path);
    int GenServerRsaKey();
    int GetServerPublicKey(R_RSA_PUBLIC_KEY* key);
    const R_RSA_PUBLIC_KEY* GetServerPublicKeyAddr() const;
    const BYTE* GetServerPublicKeyMd5() const { return m_abPublicMd5; }
    int GetServerPrivateKey(R_RSA_PRIVATE_KEY* key);
    long RSAEncryptServer(BYTE* buffer, long length);
    long RSADecryptServer(BYTE* buffer, long length);
    void SetBlowfishKey(const char* text);
    void SetDes3Key(const char* passPhrase, int mode);
    int BlowfishEncrypt(BYTE* buffer, long length);
    int BlowfishDecrypt(BYTE* buffer, long length);
    int Des3Encrypt(BYTE* buffer, long length);
    int Des3Decrypt(BYTE* buffer, long length);
    int SetClientPublicKey(DWORD index, const R_RSA_PUBLIC_KEY* key);
    long RSAEncryptForClient(DWORD index, BYTE* buffer, long length);
    void GenRandClientSessionKey(DWORD index);
    short GenAndGetClientSessionKey(DWORD index, BYTE* out);
    int SetEncryptedClientSessionKey(DWORD index, BYTE* buffer, long length);
    const char* PeekSessionKeyOfClient(DWORD index);
    long SessionEncryptForClient(DWORD index, BYTE* buffer, long length, long room);
    long SessionDecryptForClient(DWORD index, BYTE* buffer, long length);
    int VerifyClientSignature(const BYTE* data, long length, const BYTE* signature, long signatureLength, int hashId,
                              int flag);

    // Defence settings, before Startup.
    void SetRawIpPolicyOn(int on) { m_bRawIpPolicy = on; }
    void SetClientIpPolicyOn(int on) { m_bClientIpPolicy = on; }
    void SetClientMacPolicyOn(int on) { m_bClientMacPolicy = on; }
    void SetSameIpLimit(int on, DWORD limit);
    void SetAttackSilenceTime(DWORD seconds) { m_dwAttackSilence = seconds; }
    DWORD GetAttackSilenceTime() const { return m_dwAttackSilence; }
    void SetDefaultCredit(DWORD credit) { m_dwDefaultCredit = credit; }
    DWORD GetDefaultCredit() const { return m_dwDefaultCredit; }
    void SetCrisisCredit(DWORD credit) { m_dwCrisisCredit = credit; }
    DWORD GetCrisisCredit() const { return m_dwCrisisCredit; }
    void SetDangerRestoreSec(DWORD seconds) { m_dwDangerRestore = seconds; }
    void SetFrozenRestoreSec(DWORD seconds) { m_dwFrozenRestore = seconds; }
    void SetCreditDecInvalidPacket(DWORD amount) { m_dwDecInvalidPacket = amount; }
    void SetCreditDecViciousConnect(DWORD amount) { m_dwDecViciousConnect = amount; }
    void SetCreditDecConnectException(DWORD amount) { m_dwDecConnectException = amount; }
    void SetCreditDecProtocolScan(DWORD amount) { m_dwDecProtocolScan = amount; }
    void SetSameAddrOnCrisis(int on) { m_bSameAddrOnCrisis = on; }
    void SetFriendlyIps(int on, const tagIPRANGE* ranges, long count);
    void SetRiskyIps(int on, const tagIPRANGE* ranges, long count);
    CIpDeferBook* GetIpDeferBook() { return &m_bookRaw; }
    CIpAddrBook* GetClientIpAddrBook() { return &m_bookIp; }
    CMacAddrBook* GetClientMacAddrBook() { return &m_bookMac; }

    int ReduceCreditOfConnection(CIOCPConnect* connect, DWORD cause, DWORD error, DWORD amount);
    int ReduceCreditOfClientIp(tagIPV4 ip, DWORD amount, const char* org, const char* uid);
    int ReduceCreditOfClientMac(tagMAC mac, DWORD amount, const char* org, const char* uid);
    void RestoreCreditOfConnection(tagIPV4 ip, const char* org, const char* uid);
    void RestoreCreditOfClientIp(tagIPV4 ip, const char* org, const char* uid);
    void RestoreCreditOfClientMac(tagMAC mac, const char* org, const char* uid);
    int IsConnectionFrozen(tagIPV4 ip);
    int IsClientIpFrozen(tagIPV4 ip);
    int IsClientMacFrozen(tagMAC mac);
    void RegisterClientIpMac(tagIPV4 ip, tagMAC mac);
    void DropSameAddrConnection(CIOCPConnect* connect);
    int ImportIpDeferBook(const char* path) { return m_bookRaw.Import(path); }
    int ExportIpDeferBook(const char* path) { return m_bookRaw.Export(path); }

    // Cause texts and client versions.
    static char* FormatRejectCause(DWORD cause, char* buffer, unsigned long size);
    static char* FormatCloseCause(DWORD cause, DWORD error, char* buffer, unsigned long size);
    void RegisterClientVer(unsigned short clientType, unsigned long clientVer);
    void UnregisterClientVer(unsigned short clientType, unsigned long clientVer);
    void GetClientVerInfos(TArray<tagIOCPCLIENTVERINFO, const tagIOCPCLIENTVERINFO&>& infos);

    // A thread routine that a host may start itself: blocking accepts on the first listen socket.
    static unsigned WINAPI RoutineAccept(void* threadInfo);

protected:
    // Hooks. OnBusinessReqSeparate and GetBusinessAnsBufSize run under the connection's lock. They may read the bytes
    // and the connection, look connections up and use the session cipher, but take no table or work-queue lock: no
    // close, no release that may be a connection's last, no DropSameAddrConnection, ReduceCreditOfConnection or client
    // versions, no walk of the work queue, no Shutdown or Clearup. The splitter closes its connection by returning 0.
    // OnConnectionReleased runs under the table lock, and so do OnConnectionDisconnected and OnConnectionPenalized
    // when the idle sweep or DropSameAddrConnection closes: they may close, look up and release connections, but do
    // not walk the work queue. A close of the object that OnConnectionReleased is given does nothing: its slot holds no
    // connection any more. OnConnectionAccepted neither stops nor clears the model: the accept it runs in still holds
    // its records and its port, which Clearup would find still out.
    virtual CIOCPConnect* CreateConnectionInst(DWORD connectNo);
    virtual DWORD OnBusinessReqSeparate(CIOCPConnect* connect, BYTE* data, DWORD available);
    virtual void OnSystemException(DWORD) {}
    virtual void OnConnectionOfBusinessInMissed(tagIOCPBUSINESS_IN*) {}
    virtual void OnConnectionOfBusinessMissed(tagIOCPBUSINESS*) {}
    virtual void OnConnectionPacketException(tagIOCPBUSINESS*) {}
    virtual void OnHeartBeatTimer() {}
    virtual void OnTimerStatic();
    virtual void OnConnectionAccepted(CIOCPConnect* connect) = 0;
    virtual void OnConnectionRejected(tagIPV4 ip, WORD port, DWORD cause) = 0;
    virtual void OnConnectionDisconnected(CIOCPConnect* connect, DWORD cause, DWORD error) = 0;
    virtual void OnConnectionReleased(CIOCPConnect* connect) = 0;
    virtual void OnConnectionPenalized(CIOCPConnect* connect, DWORD cause, DWORD error, DWORD amount) = 0;
    virtual tagIOCPBUSINESS* DequeueBusiness(int mode, tagIOCPTHREADINFO* thread, DWORD* workIndex);
    virtual enumANSBUFSIZE GetBusinessAnsBufSize(CIOCPConnect* connect, BYTE* request, DWORD size, DWORD* spare) = 0;
    virtual long OnBusinessPrepare(CIOCPConnect* connect, tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business) = 0;
    virtual long DbgAllocWorkThread(tagIOCPBUSINESS* business, const char* file, int line);
    virtual void OnWorkThreadReleased(DWORD index);
    virtual void OnBusinessBegin(tagIOCPBUSINESS* business) = 0;
    virtual long OnBusinessProcess(tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business, BYTE mode) = 0;
    virtual void OnBusinessRequestLog(tagIOCPBUSINESS* business) = 0;
    virtual void OnBusinessAnswerLog(tagIOCPBUSINESS* business) = 0;

    CIOCPConnect* OnConnectionCreating(CPendingConnect* pending);
    void OnConnectionRejecting(tagIPV4 ip, WORD port, DWORD cause);
    int OnRecvIOCPEvent(tagIOCPTHREADINFO* thread, CIOCPConnect* connect, tagIOCPBUSINESS_IN* record, DWORD bytes,
                        DWORD* cause, DWORD* error);
    int OnBusinessFullRecvd(CIOCPConnect* connect, tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business, DWORD* cause,
                            DWORD* error);
    void SetBusinessInitParam(CIOCPConnect* connect, tagIOCPBUSINESS* business, DWORD length);
    int OnCommIOCPEvent(tagIOCPTHREADINFO* thread, CIOCPConnect* connect, tagIOCPBUSINESS* business, DWORD bytes,
                        DWORD* cause, DWORD* error);
    int OnCoreIOCPEvent(tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business, DWORD bytes, DWORD* cause, DWORD* error);
    int OnWorkIOCPEvent(tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business, DWORD bytes, DWORD* cause, DWORD* error);
    void EnqueueBusiness(tagIOCPBUSINESS* business);
    void DbgReleaseWorkThread(DWORD index, const char* file, int line);
    static void OnRawIpRestoreAuto(void* context, tagIPV4 ip);
    static void OnClientIpRestoreAuto(void* context, tagIPV4 ip);
    static void OnClientMacRestoreAuto(void* context, tagMAC mac);

    CRITICAL_SECTION* GetTableLock() { return &m_lockTable; }
    CRITICAL_SECTION* GetWorkQueueLock() { return &m_lockWorkQueue; }

private:
    static unsigned WINAPI RoutineComm(void* threadInfo);
    static unsigned WINAPI RoutineCore(void* threadInfo);
    static unsigned WINAPI RoutineFunc(void* threadInfo);
    static unsigned WINAPI RoutineTimer(void* model);
    void ThreadLoop(tagIOCPTHREADINFO* thread);
    void HandlePacket(tagIOCPTHREADINFO* thread, BOOL ok, DWORD bytes, OVERLAPPED* overlapped);
    void HandleComm(tagIOCPTHREADINFO* thread, BOOL ok, DWORD bytes, OVERLAPPED* overlapped);
    void HandleCoreOrWork(tagIOCPTHREADINFO* thread, BOOL ok, DWORD bytes, OVERLAPPED* overlapped);
    void OnAcceptCompleted(tagIOCPTHREADINFO* thread, BOOL ok, DWORD index);
    void FirstReceive(tagIOCPTHREADINFO* thread, CIOCPConnect* connect);
    void CloseById(DWORD connectId, DWORD cause, DWORD error, bool droppedWins = true);
    void TimerTick(tagIOCPTHREADINFO* timer, DWORD tick, DWORD heartBeat, BOOL inetDebug, DWORD inetTimeout);
    void SweepQueue(tagIOCPTHREADINFO* timer, int mode, BYTE processMode);
    void CloseIdleConnections(DWORD inetTimeout);
    int StartupSteps(char* error, long size);
    bool BuildPools();
    bool OpenListenSockets(char* error, long size);
    void BuildCrypto();
    void StartThreads(DWORD type);
    void ShutdownType(DWORD type, unsigned seconds);
    void StopTimer(unsigned seconds);
    HANDLE StartTimerThread(unsigned* id);
    void KeepForAbandoned();
    bool InUse() const;  // running, or stopped without Clearup
    void* TakeBlock(DWORD pool);
    void GiveBlock(DWORD pool, void* block);
    void FlushRecordCache(pavlet::RecordCache& cache);
    void FreeThreadRecords();
    void CutCredit(CIOCPConnect* connect, DWORD cause, DWORD error);
    long SessionCrypt(tagIOCPBUSINESS* business, bool encrypt, BYTE* body, long length, long room);
    pavlet::ServerKeySlot* Slot(DWORD index);
    void RaiseBusy(DWORD type);
    void CountBytes(bool sent, DWORD bytes);
    void CountBusiness(int which);
    void StartTallies();
    void CountPoolTaken(DWORD pool);
    void CountPoolGiven(DWORD pool);
    long PoolUsed(DWORD pool) const;
    bool PoolUsedReaches(DWORD pool, long bound) const;
    void PostIdleAccepts();
    void DrainPort(HANDLE port);
    void DrainPorts();

    // Identity.
    DWORD m_dwServerNo;
    CLoggerSvc* m_pLogger;
    BYTE m_cNowProtVer;
    TCriticalSection m_lockTable;

    // Session options and keys.
    BYTE m_cRsaBitsIndex = 2, m_cCipherId = 0, m_cKeyLengthIndex = 3, m_cDigestOfPlain = 1, m_cDigestOfCipher = 0,
         m_cHashId = 0;
    DWORD m_bServerKey = 0;
    std::unique_ptr<R_RSA_PUBLIC_KEY> m_pPublicKey;
    BYTE m_abPublicMd5[16] = {};
    std::unique_ptr<R_RSA_PRIVATE_KEY> m_pPrivateKey;
    std::unique_ptr<TRsa> m_pRsa;
    DWORD m_bBlowfishKey = 0;
    std::unique_ptr<TBlowfish> m_pBlowfish;
    DWORD m_bDesKey = 0;
    std::unique_ptr<TDes> m_pDes;
    TCriticalSection m_lockDes;

    // Pools: receive buffers, then business classes 1-4.
    TBlockPool* m_apPools[5] = {};
    // Records in use from each pool, and the server threads' credit (pavlet::ServerTally::poolCredit) on top.
    alignas(64) std::atomic<long> m_anPoolUsed[5] = {};
    alignas(64) volatile LONG m_nBusinessId = 0;

    // Slots.
    alignas(64) DWORD m_dwMaxConnect = 0;
    DWORD m_dwReqBufSize = 4096;
    DWORD m_adwAnsSize[4] = {1024, 16384, 32768, 65536};
    DWORD m_dwDefaultClass = 4;
    long m_nInGranularity = -1, m_nInCount = -1, m_nInLimit = -1;
    long m_anProcGranularity[4] = {-1, -1, -1, -1};
    long m_anProcCount[4] = {-1, 1, 1, 0};
    long m_anProcLimit[4] = {-1, -1, -1, -1};
    BOOL m_bForcePoolProtect = 1;

    // Tables.
    TArray<CPendingConnect*, CPendingConnect*> m_aPending;
    TArray<CIOCPConnect*, CIOCPConnect*> m_aConnects;
    TListPtr m_lstFreeConnects;                       // guarded by m_lockTable
    std::unique_ptr<pavlet::ConnectIdShards> m_pIds;  // connection id -> connection
    DWORD m_dwConnectIdCounter = 0;                   // guarded by m_lockTable
    TMap<ULONGLONG, ULONGLONG, tagIOCPCLIENTVERINFO, const tagIOCPCLIENTVERINFO&>
        m_mapVersions;  // guarded by m_lockTable

    // Threads, by type (0 comm, 1 core, 2 work).
    std::vector<tagIOCPTHREADINFO*> m_aThreads[3];
    std::vector<std::shared_ptr<pavlet::ServerThreadLife>> m_aLives[3];
    DWORD m_dwCommThreads = 0;
    std::atomic<LONG> m_anRunning[3] = {};
    TList<DWORD, DWORD> m_lstFreeWork;  // guarded by m_lockWorkQueue
    TListPtr m_lstWorkQueue;            // guarded by m_lockWorkQueue
    TCriticalSection m_lockWorkQueue;

    // Listening.
    char m_szLocalAddr[64] = {};
    TArray<WORD, WORD> m_aPorts;

    // Socket and protocol settings.
    BOOL m_bLinger = 1, m_bNodelay = 0, m_bReuseAddr = 1;
    long m_nReqSegment = -1, m_nAckSegment = -1, m_nMaxQueuePerConnect = -1;
    DWORD m_dwCompressMode = 1, m_dwMinCompress = 1024;
    BOOL m_bDSNVerify = 0;
    DWORD m_dwHeartBeat = 10;
    BOOL m_bInetDebug = 0;
    DWORD m_dwInetTimeout = 30, m_dwQueueTimeout = 60, m_dwQueueLimit = 0;

    // Defence.
    int m_bRawIpPolicy = 0, m_bClientIpPolicy = 0, m_bClientMacPolicy = 0;
    int m_bSameIpLimit = 1;
    DWORD m_dwSameIpLimit = 10, m_dwAttackSilence = 60, m_dwDefaultCredit = 1000, m_dwCrisisCredit = 100;
    DWORD m_dwDangerRestore = 300, m_dwFrozenRestore = 600;
    DWORD m_dwDecInvalidPacket = 300, m_dwDecViciousConnect = 300, m_dwDecConnectException = 50,
          m_dwDecProtocolScan = 450;
    int m_bSameAddrOnCrisis = 1;
    int m_bFriendlyOn = 0, m_bRiskyOn = 0;
    CIpRangeSet m_setFriendly, m_setRisky;
    CIpDeferBook m_bookRaw;
    CIpAddrBook m_bookIp;
    CMacAddrBook m_bookMac;

    // Runtime.
    TArray<SOCKET, SOCKET> m_paListenSockets;
    HANDLE m_hCoreIOCP = nullptr;
    HANDLE m_hCommIOCP = nullptr;
    HANDLE m_hTimerThread = nullptr;
    HANDLE m_hTimerThreadQuited = nullptr;  // the events of m_pTimerLife, which owns them
    HANDLE m_hTimerThreadQuit = nullptr;
    std::shared_ptr<pavlet::ServerThreadLife> m_pTimerLife;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bEnding{false};  // the destructor runs: the host's hooks are gone
    volatile LONG m_nFreeConnect = 0, m_nNowConnect = 0, m_nTopConnect = 0, m_nTotalConnect = 0;
    std::vector<std::unique_ptr<THashRender>> m_aDigests;
    std::vector<std::unique_ptr<TCipherRender>> m_aCiphers;
    std::vector<std::unique_ptr<pavlet::ServerKeySlot>> m_aKeySlots;
    volatile LONG m_nPushAll = 0, m_nPushNone = 0, m_nPushOne = 0;
    // The counters that every request changes, on lines apart, so that threads raising one do not take the others
    // away from threads raising those.
    alignas(64) volatile LONG m_nCurBusiness = 0;
    volatile LONG m_nTopBusiness = 0;
    // What the server threads count goes to their tallies first (pavlet::ServerTallies); these hold what other
    // threads and earlier runs counted. Each read adds the current run's tallies to them.
    alignas(64) volatile LONG m_nTotalBusiness = 0;
    volatile LONG m_nFinishedBusiness = 0;
    volatile LONG m_nDiscardedBusiness = 0;
    volatile DWORD m_dwRecvBytes = 0;
    volatile DWORD m_dwSentBytes = 0;
    volatile LONG m_anTopBusy[3] = {};
    std::atomic<pavlet::ServerTallies*> m_pTallies{nullptr};         // the current run's
    std::vector<std::unique_ptr<pavlet::ServerTallies>> m_aTallies;  // every run's, kept for threads given up on
    alignas(64) DWORD m_adwTick[6][3] = {};
};
