#pragma once

// Blocking TCP client calls with a time-out per call.
//
// A CPlexSockModel owns one completion port and up to 32 worker threads; any number of CPlexSock objects share it.
// Each CPlexSock call starts an overlapped operation and waits on the caller's thread until a worker completes it, its
// time-out passes, or another thread calls AbortOper. Results are byte counts, or negative Windows sockets errors:
// -10060 time-out, -10053 aborted, -10004 the connect wait ended without a connect event, -10022 no socket, -10050
// the model runs no worker (it was not started or has been cleared up).
//
// A CPlexSock runs one operation at a time. A time-out or an abort closes its socket; the next use needs PlexConnect.

#include <atomic>

#include "pavlet/platform/sockets.h"
#include "pavlet/platform/system.h"

class PAVLET_API CPlexSockModel {
public:
    static constexpr unsigned long kMaxWorkers = 32;

    // Counts above 32 become 32.
    explicit CPlexSockModel(unsigned long workers);
    // Runs Clearup.
    virtual ~CPlexSockModel();
    CPlexSockModel(const CPlexSockModel&) = delete;
    CPlexSockModel& operator=(const CPlexSockModel&) = delete;

    // Creates the port and starts the workers; 0 when the port cannot be created or the model has no workers.
    int Startup();
    // Stops the workers, waiting for each to return from the completion it handles, and closes the port.
    void Clearup();
    HANDLE GetIocp() const { return m_hSockIOCP; }
    // The workers that run now.
    long GetRunningCount() const { return m_nRunning.load(); }

protected:
    struct tagWORKER {
        CPlexSockModel* m_pModel;
        HANDLE m_hThread;
        unsigned m_idThread;
        std::atomic<LONG> m_bStop;  // set by Clearup while the worker may be handling a completion
    };

    static unsigned WINAPI RoutineSock(void* worker);

    unsigned long m_nWorkers;
    HANDLE m_hSockIOCP = nullptr;
    tagWORKER m_aWorkers[kMaxWorkers] = {};
    std::atomic<LONG> m_nRunning{0};  // counted down by each worker as it returns, watched by Clearup
};

class PAVLET_API CPlexSock {
public:
    explicit CPlexSock(CPlexSockModel* model);
    // Runs PlexClose.
    virtual ~CPlexSock();
    CPlexSock(const CPlexSock&) = delete;
    CPlexSock& operator=(const CPlexSock&) = delete;

    void PlexSetConnTimeout(unsigned long seconds) { m_nConnTimeout = seconds; }
    void PlexSetSendTimeout(unsigned long seconds) { m_nSendTimeout = seconds; }
    void PlexSetRecvTimeout(unsigned long seconds) { m_nRecvTimeout = seconds; }

    // Connects to a dotted IPv4 address (names are not looked up); 0 or a negative error. The model must be started.
    long PlexConnect(const char* address, unsigned short port);
    // The length once every byte is sent, or a negative error.
    long PlexSend(const void* data, long length);
    // Returns once at least `minimum` bytes or a full buffer arrived: their count, what came before the other side
    // closed (0 when nothing did), or a negative error.
    long PlexRecv(void* buffer, long minimum, long size);
    void PlexClose();
    // Ends the waiting call with -10053. Any thread may call this.
    void AbortOper();
    int IsValid() const { return m_hSocket != INVALID_SOCKET; }

    // A worker's step for a completed operation of this socket.
    void HandleIocp(BOOL ok, DWORD bytes, OVERLAPPED* overlapped);

protected:
    enum : long { kOperSend = 1, kOperRecv = 2 };

    // Waits for the current operation to end; see the class comment for the results.
    long WaitOperation(unsigned long seconds);
    // Posts the next piece of the current operation; false when it failed at once (the result then holds the error).
    bool PostOperation();
    void FinishOperation(long result);
    // Whether the model has a port and a worker that can complete an operation.
    bool HasWorkers() const;
    long FinishConnect(HANDLE connectEvent, long result);
    long WaitConnect(HANDLE connectEvent);
    void SetDefaultOptions();

    CPlexSockModel* m_pModel;
    SOCKET m_hSocket = INVALID_SOCKET;
    HANDLE m_hAbortEvent = nullptr;
    HANDLE m_hDoneEvent = nullptr;
    unsigned long m_nConnTimeout = 5;
    unsigned long m_nSendTimeout = 5;
    unsigned long m_nRecvTimeout = 5;
    WSABUF m_wsaBuf = {};  // what the current operation still has to move
    OVERLAPPED m_ov = {};
    long m_nOper = 0;
    long m_nMinimum = 0;
    long m_nRequested = 0;
    long m_nResult = 0;  // written by a worker before it signals the done event
};
