#pragma once

// CVoraPeer: one TCP connection of the client engine. It connects to a server, directly or through one or two
// proxies, or waits once for one incoming connection; while connected it owns the request queues, the receive buffer,
// its keys and ciphers, and it hands every finished transaction through the model's workers to its target.
//
// Hosts derive from it and implement OnTransactionProcess. The peer lock guards everything of the peer: Connect,
// Accept, ClosePeer, the request calls and every completion handler run under it; the proxy, time-out and option
// setters and the plain getters take no lock and are meant for an idle peer. Transactions are delivered outside it.

#include <atomic>
#include <memory>

#include "pavlet/client/cli_model.h"
#include "pavlet/crypto/md5.h"
#include "pavlet/crypto/trsa.h"
#include "pavlet/foundation/net_address.h"
#include "pavlet/wire/proxy.h"

class TBlowfish;
class TDes;
class THashRender;
class TCipherRender;
class CVoraClient;

class PAVLET_API CVoraPeer {
    friend class CVoraCliModel;

public:
    CVoraPeer(CVoraCliModel* model, BYTE protocolVersion, UINT compressMode, UINT minCompressSize);
    virtual ~CVoraPeer();
    CVoraPeer(const CVoraPeer&) = delete;
    CVoraPeer& operator=(const CVoraPeer&) = delete;

    CVoraPeer* DbgQueryPeerInstance(const char* file, int line);
    // The last release deletes the peer and then releases its model reference.
    LONG DbgReleasePeerInstance(const char* file, int line);

    // Proxies, taking effect at the next Connect. Texts are cut to 31 characters.
    void SetProxy(UINT type, const char* host, USHORT port, BOOL credentials, const char* user, const char* password);
    void SetVornProxy(UINT type, const char* host, USHORT port);
    void SetProxyDomain(const char* domain);
    void SetProxyDns(BOOL on) { m_bProxyDns = on; }
    void SetProxyExclude(const char* list);
    void SetConnectTimeout(UINT ms) { m_nConnectTimeout = ms; }
    void SetAcceptTimeout(UINT ms) { m_nAcceptTimeout = ms; }
    void SetTransactionTimeout(UINT ms) { m_nTransactionTimeout = ms; }

    // The outcome arrives as a transaction of type VORA_TRANSACTION_CONNECT (or _ACCEPT) at the target.
    void Connect(const char* label, const char* host, USHORT port, ULONG userValue, enumSKEPOBJT type, void* target);
    void Accept(const char* address, USHORT port, ULONG userValue, enumSKEPOBJT type, void* target);
    // Ends the connection or the attempt in progress with the error pair.
    void ClosePeer(enumSKEPERRKIND kind, ULONG code, BOOL skipUndelivered);
    static BOOL NeedReconnect(enumSKEPERRKIND kind, ULONG code);

    void SetOwner(CVoraClient* owner);
    CVoraClient* QueryOwnerClient();
    void PostUserMessage(UINT msg, UINT wParam, LONG lParam);

    // Requests. A transaction comes with one reference, which passes to the engine when it is handed over; the
    // engine delivers every handed-over transaction exactly once.
    tagSKEPTRANSACTION* DbgAllocAppTalking(ULONG userValue, BYTE version, USHORT funcId, BYTE extLen, BYTE encrypt,
                                           const char* file, int line);
    tagSKEPTRANSACTION* DbgAllocRawTalking(ULONG userValue, const char* file, int line);
    // Packs with the caller's scratch (0x20000 bytes) and sends.
    void PackSendAndReleaseTalking(tagSKEPTRANSACTION* transaction, BYTE* scratch, enumSKEPOBJT type, void* target);
    void SendAndReleaseTalking(tagSKEPTRANSACTION* transaction, enumSKEPOBJT type, void* target);
    void ThrowExceptionTalking(tagSKEPTRANSACTION* transaction, enumSKEPERRKIND kind, ULONG code, enumSKEPOBJT type,
                               void* target);
    BOOL CancelPendingTalking(ULONG requestId);
    BOOL PackRequest(tagSKEPTRANSACTION* transaction, BYTE* scratch);
    // Unpacks a delivered answer in place with the worker's scratch; the body is then AnsBody(), m_wRawLen long.
    BOOL UnpackAnswerGeneral(tagSKEPTRANSACTION* transaction, BYTE* scratch);

    // Keys.
    BOOL SetRSAOptions(BYTE bitsIdx, BYTE cipherId, BYTE keyLenIdx, BYTE digestOfPlain, BYTE digestOfCipher,
                       BYTE hashId, const char* keyFile);
    void SetBlowfishKey(const char* text);
    void SetDes3Key(const char* passPhrase, LONG mode);
    BOOL GenClientRsaKey();
    BOOL SetClientRsaKey(const R_RSA_PUBLIC_KEY* publicKey, const R_RSA_PRIVATE_KEY* privateKey);
    BOOL LoadClientRsaKey(const char* path);
    BOOL SaveClientRsaKey(const char* path);
    BOOL GetClientPublicKey(R_RSA_PUBLIC_KEY* key);
    const R_RSA_PUBLIC_KEY* GetClientPublicKeyAddr() const { return &m_keyClientPublic; }
    BOOL SetServerPublicKey(const R_RSA_PUBLIC_KEY* key);
    tagMD5BIN GetServerPublicKeyMD5();
    // The client's public key enciphered for the server (260 bytes), signed with the server's key when a signature
    // buffer is given. FALSE when a signature was asked for and could not be made.
    BOOL ExchangePubKey(BYTE* out, USHORT* outLength, BYTE* signature, ULONG* signatureSize);
    BOOL ExchangeSessionKey(BYTE* blob, USHORT length);
    long RSAEncrypt(BYTE* buffer, long length);
    long RSAEncryptClient(BYTE* buffer, long length);
    long RSADecryptClient(BYTE* buffer, long length);
    int BlowfishEncrypt(BYTE* buffer, long length);
    int BlowfishDecrypt(BYTE* buffer, long length);
    int Des3Encrypt(BYTE* buffer, long length);
    int Des3Decrypt(BYTE* buffer, long length);
    long SessionEncrypt(BYTE* buffer, long length);
    long SessionDecrypt(BYTE* buffer, long length);
    BYTE GetRsaBitIdx() const { return m_cRsaBitsIdx; }
    BYTE GetSessionType() const { return m_cSessionCipher; }
    BYTE GetSessionKeyLenIdx() const { return m_cSessionKeyLenIdx; }
    BYTE GetInternalSignal() const { return m_cDigestOfPlain; }
    BYTE GetExternalSignal() const { return m_cDigestOfCipher; }
    BYTE GetHashType() const { return m_cHashId; }
    BOOL HasSessionKey() const { return m_cSessionKeyPresent != 0; }

    // Getters.
    CVoraCliModel* GetCliModel() const { return m_pModel; }
    tagIPV4 GetLocalIp() const { return m_ipLocal; }
    tagMAC GetLocalMac() const { return m_macLocal; }
    tagIPV4 GetInternetIp() const { return m_ipInternet; }
    ULONG GetPeerID() const { return m_nPeerID.load(); }
    UINT GetCompressMode() const { return m_nCompressMode; }
    UINT GetMinCompressSize() const { return m_nMinCompressSize; }
    LONG GetAlivePackageTime() const { return m_tmAlivePackage; }
    void SetAlivePackageTime(LONG time) { m_tmAlivePackage = time; }
    LONGLONG GetLastNetAlive() const { return m_tmLastNetAlive; }
    enumSKEPPEERSTATE GetPeerState() const { return m_eState.load(); }
    ULONG GetPeerExState();
    void ModifyPeerExState(ULONG remove, ULONG add);
    void SetSingleThreadMode(BOOL on) { m_bSingleThread = on; }
    // At most this many received transactions wait for delivery: the next receive is posted once a delivery has made
    // room, so that a slow handler holds the sender back instead of collecting its stream in memory. 0, the default,
    // sets no limit. For an idle peer.
    void SetReceiveWindow(ULONG transactions) { m_nRecvWindow = transactions; }
    BOOL IsSingleThreadMode() const { return m_bSingleThread; }
    LONG ProcessDepth() const { return __atomic_load_n(&m_nProcessDepth, __ATOMIC_SEQ_CST); }
    TListPtr* GetHasSentList() { return &m_lstHasSent; }
    CRITICAL_SECTION* GetPeerLock() { return &m_lock; }

    // Texts (from the module's string table).
    static char* FormatErrorStr(enumSKEPERRKIND kind, ULONG code, char* buffer, ULONG size);

    virtual ULONG OnTransactionAnsSeparate(BYTE* data, ULONG length);
    virtual tagSKEPTRANSACTION* OnTransactionReqExtract(tagSKEPTRANSACTION* receiveBuffer);
    // Stores the step in the record; an override must do the same, since the workers dispatch on it.
    virtual void OnTransactionStateChanged(tagSKEPTRANSACTION* transaction, ULONG event);
    virtual void OnTransactionProcess(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* transaction) = 0;
    virtual void OnMessage(int fromClearup, UINT msg, UINT wParam, LONG lParam);
    virtual void OnHeartBeatTimer();
    virtual void OnTransactionTimeoutTimer(LONGLONG now);
    virtual char* GetVoraOvlEvtStr(ULONG event, char* buffer, ULONG size);
    virtual const char* GetVoraPeerStateStr(enumSKEPPEERSTATE state);
    virtual char* GetVoraErrorStr(enumSKEPERRKIND kind, ULONG code, char* buffer, ULONG size);

protected:
    // The handlers, called by the workers with the peer lock held.
    void OnSocketConnectingWaited(tagSKEPTRANSACTION* transaction, BOOL fromWait, BOOL timedOut);
    void OnSocketAcceptingWaited(tagSKEPTRANSACTION* transaction, SOCKET accepted, BOOL timedOut);
    void SocketSendHandler(BOOL ok, DWORD bytes);
    void SocketRecvHandler(BOOL fromWorker, BOOL ok, DWORD bytes);
    void SocketProxySendHandler(BOOL ok, DWORD bytes);
    void SocketProxyRecvHandler(BOOL fromWorker, BOOL ok, DWORD bytes);
    void SocketExceptionHandler(enumSKEPERRKIND kind, ULONG code);
    void SetTransactionFinAndSignal(tagSKEPTRANSACTION* transaction, enumSKEPFUNCSTATE state, enumSKEPERRKIND kind,
                                    ULONG code);
    void TransactionProcessHandler(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* transaction);

    LONG QueueDepthIncrement() { return InterlockedIncrement(&m_nQueued); }
    LONG QueueDepthDecrement() { return InterlockedDecrement(&m_nQueued); }
    LONG ProcessDepthIncrement() { return InterlockedIncrement(&m_nProcessDepth); }
    LONG ProcessDepthDecrement() { return InterlockedDecrement(&m_nProcessDepth); }

private:
    struct ProxySlot {
        UINT type = 0;
        char host[32] = {};
        USHORT port = 80;
        BOOL credentials = FALSE;
        char user[32] = {};
        char password[32] = {};
    };

    // Connecting (connect.cpp).
    ULONG FailConnectSetup(tagSKEPTRANSACTION* transaction, ULONG error);
    // Opens the transaction of a connect or an accept and makes it the one in progress. Null when nothing more is to
    // be done: no record could be had, or the peer already has a socket and the transaction failed at once.
    tagSKEPTRANSACTION* BeginConnecting(enumSKEPTRANSACTIONTYPE kind, ULONG refusedEvent, ULONG userValue,
                                        enumSKEPOBJT type, void* target);
    BOOL PrepareSocket(LONG events);
    void StartConnect();
    BOOL FinishSocketConnect(tagSKEPTRANSACTION* transaction);
    void ConnectCompletedHandler();
    void ConnectFailedHandler(enumSKEPERRKIND kind, ULONG code);
    void AcceptCompletedHandler(SOCKET accepted);
    void AcceptFailedHandler(enumSKEPERRKIND kind, ULONG code);
    void StartAccept();
    void CancelPendingIoAndEndSocket(enumSKEPERRKIND kind, ULONG code);
    void EndQueues(enumSKEPERRKIND kind, ULONG code);
    void DropConnEvent();
    // The connect time-out covers the proxy handshakes too: a wait of its own, for what is left of it, ends a
    // handshake that a proxy never finishes.
    void ArmConnectDeadline();
    void DropConnectDeadline();
    void OnConnectDeadline(tagSKEPOVERLAPPED* record);
    void OpenConnectionQueues();
    bool TextsAreSafe() const;
    // Proxies (proxy.cpp).
    int NextProxySlot(int after) const;
    void ProxyHandler(int slot);
    ULONG ProxySend(tagSKEPTRANSACTION* transaction, ULONG event, const void* data, ULONG length);
    ULONG ProxyRecv(tagSKEPTRANSACTION* transaction);
    void SendSocks5Connect(int slot);
    void SocketProxyRemoveResp(tagSKEPTRANSACTION* transaction, ULONG length);
    void ProxyReplyAccepted(int slot, ULONG length);
    void CheckProxyReply(int slot, ULONG step);
    // Requests (send.cpp, receive.cpp).
    void StartSend(tagSKEPTRANSACTION* transaction);
    ULONG PostSend(tagSKEPTRANSACTION* transaction);
    bool HasSentRoom() const;
    void PostReceive();
    bool TakeFrames();
    // Posts the receive that a full window held back, once there is room again.
    void ResumeReceive();
    // Keys (keys.cpp).
    pavlet::wire::BodyKeys MakeBodyKeys();

    CVoraCliModel* m_pModel;
    volatile LONG m_nQueued = 0;
    volatile LONG m_nProcessDepth = 0;
    CVoraClient* m_pOwnerClient = nullptr;  // guarded by m_lock
    TCriticalSection m_lock;
    volatile LONG m_nRefCount = 1;
    ProxySlot m_aProxy[2];
    char m_szProxyDomain[128] = {};
    BOOL m_bProxyDns = TRUE;
    char m_szProxyExclude[260] = {};
    BOOL m_bLingerZero = FALSE;
    BOOL m_bKeepAlive = FALSE;
    BOOL m_bNoDelay = FALSE;
    ULONG m_nSendChunk = 0xFFFFFFFF;
    ULONG m_nRecvChunk = 0xFFFFFFFF;
    UINT m_nConnectTimeout = 3000;
    UINT m_nAcceptTimeout = 3000;
    UINT m_nTransactionTimeout = 10000;
    char m_szLabel[256] = {};
    char m_szTargetHost[256] = {};
    USHORT m_nTargetPort = 0;
    BYTE m_cProtocolVersion;
    UINT m_nCompressMode;
    UINT m_nMinCompressSize;
    std::atomic<ULONG> m_nPeerID{0};    // written under m_lock, read by any thread
    SOCKET m_hSocket = INVALID_SOCKET;  // guarded by m_lock
    SOCKET m_hListen = INVALID_SOCKET;  // guarded by m_lock
    tagIPV4 m_ipLocal{};
    tagMAC m_macLocal{};
    tagIPV4 m_ipInternet{};
    std::atomic<enumSKEPPEERSTATE> m_eState{VORA_PEERSTATE_NOTCONNECTED};  // written under m_lock
    ULONG m_nExState = 0;                                                  // guarded by m_lock
    WSAEVENT m_hConnEvent = nullptr;                                       // guarded by m_lock
    LONGLONG m_tmConnectStart = 0;                                         // guarded by m_lock
    HANDLE m_hConnDeadline = nullptr;                                      // guarded by m_lock
    tagSKEPOVERLAPPED* m_pConnDeadline = nullptr;  // guarded by m_lock; holds its allocation reference
    volatile LONGLONG m_tmLastNetAlive = 0;
    tagSKEPTRANSACTION* m_pConning = nullptr;   // guarded by m_lock
    tagSKEPTRANSACTION* m_pSending = nullptr;   // guarded by m_lock
    tagSKEPTRANSACTION* m_pRecving = nullptr;   // guarded by m_lock
    tagSKEPTRANSACTION* m_pPeerLost = nullptr;  // guarded by m_lock
    TListPtr m_lstSend{10};                     // guarded by m_lock
    TListPtr m_lstHasSent{10};                  // guarded by m_lock
    TListPtr m_lstToProcess{10};                // guarded by m_lock
    LONG m_tmAlivePackage;
    BOOL m_bSingleThread = FALSE;
    ULONG m_nRecvWindow = 0;
    BOOL m_bRecvParked = FALSE;  // guarded by m_lock: the receive waits for room in the window
    BOOL m_bOwnFraming = FALSE;  // the answer framing of this protocol is in use: set by its separator

    // Keys, guarded by m_lock while the peer runs.
    BYTE m_cRsaBitsIdx = 2;
    BYTE m_cSessionCipher = 0;
    BYTE m_cSessionKeyLenIdx = 3;
    BYTE m_cDigestOfPlain = 1;
    BYTE m_cDigestOfCipher = 0;
    BYTE m_cHashId = 0;
    BOOL m_bClientKey = FALSE;
    R_RSA_PUBLIC_KEY m_keyClientPublic{};
    R_RSA_PRIVATE_KEY m_keyClientPrivate{};
    std::unique_ptr<TRsa> m_pClientRsa;
    std::unique_ptr<TBlowfish> m_pBlowfish;
    BOOL m_bBlowfishKey = FALSE;
    std::unique_ptr<TDes> m_pDes;
    BOOL m_bDesKey = FALSE;
    std::unique_ptr<THashRender> m_pDigest;
    std::unique_ptr<TRsa> m_pServerRsa;
    BYTE m_cServerKeyPresent = 0;
    R_RSA_PUBLIC_KEY m_keyServerPublic{};
    BYTE m_cSessionKeyPresent = 0;
    BYTE m_abSessionKey[256] = {};
    std::unique_ptr<TCipherRender> m_pSessionCipher;
};
