#pragma once

// TAsyncSocket: a TCP socket with a worker thread of its own.
//
// The caller queues transactions (connect, send, send and wait for an answer) and gets an id back at once; the worker
// carries them out in order on a non-blocking socket driven by socket events, performs a proxy's handshake when one is
// set, gathers the received bytes and hands them to SeparateTransactionAns and OnTransactionAnsRecvd, which a derived
// class overrides to cut the stream into answers. A caller may block on a transaction that asked for a completion
// event. Public operations may be called from any thread; the hooks run on the worker thread, the answer hooks with
// the receive lock held. A derived class calls CloseSocket in its own destructor, so that the worker has stopped
// before that class's part goes.
//
// Transaction results: 0 a step is done, -1 success, -2 all bytes sent, else a Windows sockets error or one of the
// codes below. Records stay readable until RemoveTransactionInf or CloseSocket.
//
// TSocket adds blocking calls on top: Send, GetData, GetStringEx and Accept, each bounded by the socket's time-out. It
// holds at most 1 MiB that its reader has not taken; while that is full it receives nothing, so the peer waits.

#include <atomic>
#include <deque>
#include <list>
#include <map>

#include "pavlet/platform/sockets.h"
#include "pavlet/platform/system.h"

namespace pavlet::wire {
enum class ProxyReplyKind;
struct ProxyReply;
}  // namespace pavlet::wire

class PAVLET_API TAsyncSocket {
public:
    enum : DWORD {
        TRANSACTION_VERB_CONNECT = 1,
        TRANSACTION_VERB_SENDWAIT = 2,
        TRANSACTION_VERB_SEND = 3,
    };
    enum : DWORD {
        TRANSACTION_VERB_SUB_PROXYLOOKUP = 1,
        TRANSACTION_VERB_SUB_PROXYCONNECT = 2,
        TRANSACTION_VERB_SUB_TARGETLOOKUP = 3,
        TRANSACTION_VERB_SUB_TARGETCONNECT = 4,
        TRANSACTION_VERB_SUB_HTTPCONNECT = 5,
        TRANSACTION_VERB_SUB_SOCK4CONNECT = 6,
        TRANSACTION_VERB_SUB_SOCK4ACONNECT = 7,
        TRANSACTION_VERB_SUB_SOCK5CONFIRM = 8,
        TRANSACTION_VERB_SUB_SOCK5AUTHPASSWD = 9,
        TRANSACTION_VERB_SUB_SOCK5CONNECT = 10,
    };
    enum : DWORD {
        TRANSACTION_FLAG_BUSY = 0x1,   // no later transaction starts before this one finishes
        TRANSACTION_FLAG_EVENT = 0x2,  // create a completion event for WaitForSockTransactionCompleted
    };
    // Results of the finishing step, the failure codes of the socket's own, and the socket's states.
    enum : long {
        kStepDone = 0,
        kSucceeded = -1,
        kAllSent = -2,
        kErrLookup = 20001,
        kErrNoCredentials = 20002,
        kErrNoMethod = 20003,
        kErrProxyRefused = 20004,
        kErrSocks5Connect = 20005,
        kErrProxyType = 20006,
        kErrRemoteClosed = 20007,
        kErrClosed = 20008,
        kErrSendAfterFailure = 20009,
        kErrHandshake = 20010,
    };
    enum : long {
        kStateIdle = 1,
        kStateConnected = 2,
        kStateConnecting = 3,
        kStateFailed = 4,
    };
    enum : unsigned { kProxyNone = 0, kProxyHttp = 1, kProxySocks4 = 2, kProxySocks4a = 3, kProxySocks5 = 4 };

    struct tagTRANSACTIONINF {
        DWORD m_idTransaction;
        DWORD m_dwVerb;
        DWORD m_dwSubVerb;  // the current step; 0 between steps
        DWORD m_cbData;
        BYTE* m_pData;  // the socket's own copy, or null
        DWORD m_dwFlags;
        HANDLE m_hEvent;  // auto-reset; only with TRANSACTION_FLAG_EVENT
        DWORD m_bDone;
        long m_nResult;
        DWORD m_dwUserValue;
    };

    TAsyncSocket();
    // Closes the socket (gracefully) and frees every record.
    virtual ~TAsyncSocket();
    TAsyncSocket(const TAsyncSocket&) = delete;
    TAsyncSocket& operator=(const TAsyncSocket&) = delete;

    // Stored for later connects; null texts become empty. Result 0.
    long SetProxy(unsigned int type, const char* host, unsigned short port, int authenticate, const char* user,
                  const char* password);
    // Takes an existing socket, or creates one, and starts the worker. 0, or -1 with the last error set (also when
    // called from a hook, whose worker still runs on the socket).
    long CreateSocket(unsigned int existing, long family, long type, long protocol);
    // Stops the worker, closes the socket (after a graceful shutdown unless forced) and frees every record. Called
    // from a hook, it only stops the worker once the hook returns; the next call, or the destructor, does the rest.
    long CloseSocket(int force);
    // A null value sets the defaults: linger on for 0 seconds, address reuse and no delay. Socket 0 is the own one.
    long SetSocketOption(SOCKET socket, int level, int option, const void* value, int length);
    long Bind(const sockaddr* address, int length);
    long BindEx(long port);  // any IPv4 address at the port
    long Listen(int backlog);
    SOCKET GetHandle() const { return m_hSocket; }
    long GetLastError() const { return m_nLastError; }
    long GetState() const { return m_nState; }

    // Queues a connect to the host (through the proxy when one is set); the id, or 0 when refused.
    virtual DWORD Connect(const char* host, unsigned short port, DWORD flags, DWORD userValue);
    // Queues a send, finished by the answer when waitAnswer is set, else once every byte is out; the id or 0.
    virtual DWORD Send(const void* data, DWORD size, int waitAnswer, DWORD flags, DWORD userValue);
    // 0 with the result when the transaction's completion event fired in time; -1 for an unknown id, a transaction
    // without an event, or a failed or timed-out wait.
    virtual long WaitForSockTransactionCompleted(DWORD id, long* result, DWORD milliseconds);
    // The length of the first complete answer at the front of the bytes (0: none yet) and the id it answers.
    virtual long SeparateTransactionAns(const BYTE* data, long count, DWORD* id);
    virtual void OnTransactionPending(DWORD id, DWORD subVerb);
    virtual void OnTransactionFinished(DWORD id, long result);
    virtual void OnTransactionAnsRecvd(DWORD id, const BYTE* answer, long length);
    virtual void OnAsyncSocketError(long error);

protected:
    struct tagSENDNODE {
        DWORD m_idTransaction;
        BOOL m_bOwned;  // the buffer goes with the node
        DWORD m_cbSent;
        DWORD m_cbSize;
        BYTE* m_pBuffer;
    };
    using TransactionList = std::list<tagTRANSACTIONINF>;

    DWORD BeginTransaction(DWORD verb, const void* data, DWORD size, DWORD flags, DWORD userValue);
    BOOL GetTransactionInf(DWORD id, tagTRANSACTIONINF* record);
    BOOL SetTransactionInf(DWORD id, const tagTRANSACTIONINF* record);
    BOOL RemoveTransactionInf(DWORD id);
    void TransactionPending(DWORD id, DWORD subVerb);
    void TransactionFinished(DWORD id, long result);
    void AsyncSend(const void* data, DWORD size, DWORD id, BOOL copy);
    void SetLastError(long error) { m_nLastError = error; }

    static unsigned WINAPI RoutineSocket(void* socket);
    void RunWorker();
    void StartQueuedTransactions();
    void StartTransaction(const tagTRANSACTIONINF& record);
    void StartConnect(DWORD id);
    bool HandleNetworkEvents();
    void HandleConnect(DWORD id, int error);
    // True when it stopped at the most one event takes, with more bytes perhaps waiting.
    bool HandleRead(int error);
    void HandleWrite(int error);
    void HandleError(long error);
    // Reads one piece: 0 after a piece was read, else what ended the reading (WSAEWOULDBLOCK: nothing more for now).
    long ReadOnce();
    void DispatchReceived(bool wasConnected);
    void RunAnswerLoop();
    // 0 when there is room for a read, kRecvFull when a bounded buffer is full, else an error.
    long MakeReceiveRoom();
    // Marks bytes as taken; wakes the worker when that ends a pause of a full buffer. The receive lock is held.
    void ConsumeReceived(long count);
    void ResumeReading();
    void GracefulShutdown();
    bool DiscardReceived();
    void FreeRecords();

    // The proxy handshake of the connect transaction `id`, once the proxy's connection is up.
    void StartProxyHandshake(DWORD id);
    // Judges what the proxy has sent so far; the receive lock is held.
    void CheckProxyReply(DWORD id);
    void TakeProxyVerdict(DWORD id, pavlet::wire::ProxyReplyKind kind, const pavlet::wire::ProxyReply& reply);
    void SendHandshake(DWORD id, DWORD subVerb, const char* message, int length);
    void SendSocks5Password(DWORD id);
    void SendSocks5Connect(DWORD id);

    unsigned int m_nProxyType = kProxyNone;
    int m_bSocks5Names = 1;  // target names are handed to a SOCKS5 proxy to resolve
    char m_szProxyHost[256] = {};
    unsigned short m_nProxyPort = 80;
    int m_bProxyAuth = 0;
    char m_szProxyUser[128] = {};
    char m_szProxyPassword[128] = {};
    char m_szTargetHost[256] = {};
    unsigned short m_nTargetPort = 0;
    SOCKET m_hSocket = INVALID_SOCKET;
    HANDLE m_hNetEvent = nullptr;
    HANDLE m_hTransEvent = nullptr;  // a transaction was queued
    HANDLE m_hSendEvent = nullptr;   // a send was queued
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hThread = nullptr;
    unsigned m_idThread = 0;
    volatile long m_nLastError = 0;
    volatile long m_bBusy = 0;  // guarded by m_csTransaction
    // Read by the blocking callers while the worker moves it on.
    std::atomic<long> m_nState{kStateIdle};

    CRITICAL_SECTION m_csTransaction;
    TransactionList m_transactions;                           // guarded by m_csTransaction
    volatile LONG m_idNext = 0;                               // changed with interlocked calls
    std::map<DWORD, TransactionList::iterator> m_idToRecord;  // guarded by m_csTransaction
    TransactionList::iterator m_nextToStart;                  // guarded by m_csTransaction; end() when none

    CRITICAL_SECTION m_csSend;
    std::deque<tagSENDNODE> m_sends;  // guarded by m_csSend; the front is in progress

    static constexpr long kRecvFull = -1;

    CRITICAL_SECTION m_csRecv;
    BYTE* m_pRecvBuf = nullptr;  // guarded by m_csRecv
    long m_cbRecvCapacity = 0;
    long m_nRecvRead = 0;
    long m_nRecvEnd = 0;
    // The most the buffer may hold, 0 for no limit. A derived class that takes its bytes without the answer loop sets
    // one, so that a slow reader holds the peer back; one whose answers may be larger must leave it 0.
    long m_cbRecvLimit = 0;
    bool m_bRecvFull = false;         // guarded by m_csRecv: reading pauses until the reader takes bytes
    long m_nDeferredClose = 0;        // guarded by m_csRecv: a close that came while the buffer was full
    HANDLE m_hRecvEvent = nullptr;    // manual reset: bytes arrived or the socket failed; for blocking readers
    HANDLE m_hResumeEvent = nullptr;  // auto-reset: a full buffer has room again
    HANDLE m_hSendRoom = nullptr;     // manual reset: the send queue is empty and the system took what it had
};

class PAVLET_API TSocket : public TAsyncSocket {
public:
    static constexpr DWORD kDefaultTimeout = 30000;

    TSocket();
    ~TSocket() override;

    // The bound of every blocking call, in milliseconds.
    void SetTimeout(DWORD milliseconds) { m_dwTimeout = milliseconds; }
    DWORD GetTimeout() const { return m_dwTimeout; }

    // Connects and waits for the connect (and proxy handshake) to finish; 1 connected, 0 failed.
    int ConnectWait(const char* host, unsigned short port);
    // Waits for one connection on this listening socket and becomes that connection (the listener is closed).
    // `milliseconds` 0 takes the socket's time-out. This object, or null on time-out or failure.
    TSocket* Accept(sockaddr* address, int* length, DWORD milliseconds);
    // Takes what has arrived, waiting for the first byte: the byte count, 0 when the connection has ended and nothing
    // is left, -1 on time-out. While a connect runs nothing is taken, since what arrives then is the proxy's; so a
    // read may follow a Connect that was not waited for, and gets only the target's bytes. GetStringEx does the same.
    virtual int GetData(void* buffer, int length);
    // Takes one line, its "\n" included, into the buffer and terminates it: 1 with its length, 0 when the connection
    // ended or the time ran out first. A line longer than the buffer is given in pieces.
    virtual int GetStringEx(char* buffer, int length, int* got);
    // Sends every byte and waits until they are out: the length, or 0 on failure or time-out.
    virtual int Send(const void* buffer, int length);
    using TAsyncSocket::Send;

    // Keeps every received byte for the blocking readers.
    long SeparateTransactionAns(const BYTE* data, long count, DWORD* id) override;

protected:
    // Waits for bytes, an end, or the deadline; true when bytes are there. The receive lock is not held.
    bool WaitForBytes(ULONGLONG deadline);
    int TakeBytes(void* buffer, int length);
    int SendDirect(const char* data, int length);
    // Waits for a send that was queued with TRANSACTION_FLAG_EVENT and drops its record: 1 when every byte went out.
    int WaitSent(DWORD id);

    DWORD m_dwTimeout = kDefaultTimeout;
};
