#pragma once

// One connection slot of the server model. Hosts derive from it and create their objects in CreateConnectionInst.
// A slot keeps its object and index for the model's life; the fields below describe the connection in it now.
// Reference counts are interlocked; the other fields change under the connection's own lock.

#include "pavlet/foundation/auto_lock.h"
#include "pavlet/server/records.h"

class CIOCPSvrModel;
struct R_RSA_PUBLIC_KEY;

// Connection flags.
inline constexpr DWORD IOCPCF_INUSE = 1;
inline constexpr DWORD IOCPCF_DROPPED = 2;
inline constexpr DWORD IOCPCF_SESSIONKEY = 4;
inline constexpr DWORD IOCPCF_CLIENTINFO = 8;
inline constexpr DWORD IOCPCF_USERIDS = 16;
inline constexpr DWORD IOCPCF_LOGIN = 32;

class PAVLET_API CIOCPConnect {
    friend class CIOCPSvrModel;

public:
    CIOCPConnect(CIOCPSvrModel* model, DWORD connectNo);
    virtual ~CIOCPConnect();
    CIOCPConnect(const CIOCPConnect&) = delete;
    CIOCPConnect& operator=(const CIOCPConnect&) = delete;

    // Called under the table lock when an accepted socket takes the slot.
    virtual void OnConnectionCreated(DWORD connectId, SOCKET socket, WORD serverPort, const sockaddr_in* address);
    // Closes the socket once: 1 when it did so now, 0 when it was already closed.
    virtual int OnConnectionClosed(DWORD cause, DWORD error);
    // The last reference went: clears the fields and discards the buffers still held.
    virtual void OnConnectionFinalReleased();

    void SetConnectInfo(DWORD multiplexer, WORD clientType, DWORD clientVer, tagIPV4 ip, tagMAC mac);
    void SetOpUID(const char* org, const char* uid, const char* name);
    void SetLoginFlag(BOOL on);
    BOOL IsHasLoginFlag() const { return (GetConnFlag() & IOCPCF_LOGIN) != 0; }

    // The key exchange of encryption code 1: takes the client's enciphered public key blob (and optionally its
    // signature), installs a fresh session key and writes it, enciphered for the client, to outKey. 1 on success;
    // 0, with the session key flag clear and no session key (only the client key may be kept), on any failure.
    int ExchangeSessionKey(BYTE* blob, int blobLength, const BYTE* signature, int signatureLength, BYTE* outKey,
                           WORD* outLength);
    const char* PeekSessionKey();
    long SessionEncrypt(BYTE* buffer, long length, long room);
    long SessionDecrypt(BYTE* buffer, long length);

    CIOCPSvrModel* GetModel() const { return m_pModel; }
    DWORD GetConnectNo() const { return m_dwConnectNo; }
    DWORD GetConnectID() const { return m_dwConnectID; }
    LONGLONG GetConnectTime() const { return m_tmConnect; }
    WORD GetServPort() const { return m_wServPort; }
    tagIPV4 GetRawIp() const { return m_ipRaw; }
    WORD GetRawPort() const { return m_wRawPort; }
    // The connection's socket. The model takes and hands bytes at once with the socket switched to non-blocking for
    // that call alone, and leaves it blocking, the mode a socket is made in.
    SOCKET GetSocket() const { return m_hSocket; }
    DWORD GetConnFlag() const { return __atomic_load_n(&m_dwFlags, __ATOMIC_SEQ_CST); }
    LONG GetRequestsInProcess() const { return __atomic_load_n(&m_nInProcess, __ATOMIC_RELAXED); }
    LONG GetRequestsReceived() const { return __atomic_load_n(&m_nReceived, __ATOMIC_RELAXED); }
    LONGLONG GetLastNetActiveTime() const { return __atomic_load_n(&m_tmLastActive, __ATOMIC_RELAXED); }
    DWORD IsMultiplexer() const { return m_dwMultiplexer; }
    WORD GetClientType() const { return m_wClientType; }
    DWORD GetClientVer() const { return m_dwClientVer; }
    tagIPV4 GetOpIp() const { return m_ipOp; }
    tagMAC GetOpMac() const { return m_macOp; }
    const char* GetOpUOrg() const { return m_szUOrg; }
    const char* GetOpUID() const { return m_szUID; }
    const char* GetOpUName() const { return m_szUName; }
    CRITICAL_SECTION* GetLock() { return &m_lock; }

    // The receive step of the comm thread: splits what arrived into businesses and posts the next receive. 0 with
    // (cause, error) when the connection must close.
    int OnBusinessPartRecvd(tagIOCPTHREADINFO* thread, DWORD bytes, DWORD* cause, DWORD* error);
    // Queues an answer and starts sending when the queue was empty.
    int SendBusiness(tagIOCPBUSINESS* business, DWORD* cause, DWORD* error);
    // Goes on with the head of the send queue after bytes of it were sent.
    int OnBusinessPartSent(DWORD bytes, DWORD* cause, DWORD* error);

protected:
    CIOCPSvrModel* const m_pModel;
    const DWORD m_dwConnectNo;
    TCriticalSection m_lock;
    volatile LONG m_nRefCount = 0;  // interlocked; the last release takes the model's connection-table lock
    DWORD m_dwConnectID = 0;
    LONGLONG m_tmConnect = 0;
    WORD m_wServPort = 0;
    tagIPV4 m_ipRaw{};
    WORD m_wRawPort = 0;
    SOCKET m_hSocket = INVALID_SOCKET;  // guarded by m_lock
    DWORD m_bSocketClosed = 0;          // guarded by m_lock
    volatile DWORD m_dwFlags = 0;
    volatile LONG m_nInProcess = 0;
    volatile LONG m_nReceived = 0;
    volatile LONGLONG m_tmLastActive = 0;
    tagIOCPBUSINESS_IN* m_pRecving = nullptr;  // guarded by m_lock
    DWORD m_dwHeld = 0;                        // guarded by m_lock
    tagIOCPBUSINESS* m_pSendHead = nullptr;    // guarded by m_lock
    tagIOCPBUSINESS* m_pSendTail = nullptr;    // guarded by m_lock
    DWORD m_dwHeadSent = 0;                    // guarded by m_lock
    DWORD m_dwMultiplexer = 0;
    WORD m_wClientType = 0;
    DWORD m_dwClientVer = 0;
    tagIPV4 m_ipOp{};
    tagMAC m_macOp{};
    char m_szUOrg[kUserTextSize] = {};
    char m_szUID[kUserTextSize] = {};
    char m_szUName[kUserTextSize] = {};

private:
    // Posts the receive of the rest of the frame, or with taken given, takes those bytes at once when the socket
    // already holds them (*taken is their count, 0 when the receive was posted). m_lock held.
    int PostReceive(DWORD* cause, DWORD* error, DWORD* taken = nullptr);
    int SplitHeld(tagIOCPTHREADINFO* thread, TAutoLock& guard, DWORD* cause, DWORD* error);
    // The exchange's steps: the enciphered key's length, or -1 when a step fails. m_lock held.
    long EncipherNewSessionKey(BYTE* blob, int blobLength, const BYTE* signature, int signatureLength, BYTE* outKey);
};

// Releases one reference of the connection at the end of its scope.
class PAVLET_API CIOCPConnectAutoRelease {
public:
    CIOCPConnectAutoRelease(CIOCPSvrModel* model, CIOCPConnect* connect) : m_pModel(model), m_pConnect(connect) {}
    ~CIOCPConnectAutoRelease();
    CIOCPConnectAutoRelease(const CIOCPConnectAutoRelease&) = delete;
    CIOCPConnectAutoRelease& operator=(const CIOCPConnectAutoRelease&) = delete;

private:
    CIOCPSvrModel* m_pModel;
    CIOCPConnect* m_pConnect;
};
