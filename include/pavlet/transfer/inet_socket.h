#pragma once

// CInetSocket downloads one file over HTTP into a local folder, in up to 100 byte ranges fetched at once, and keeps
// the state of the download in the partly written swap file so that a later run, also of another process, can resume
// it. The host sets proxy, time-out, user agent and range count, then learns of progress and of the end through the
// virtual hooks, which run on the client model's worker threads; a class that overrides them calls InetShutdown in
// its own destructor. CFTPSocket derives from it for the proxy settings and
// the hooks.
//
// This header holds what the two share: the settings, the hooks, the error texts, the reading of a swap file's job
// record and the static file and time helpers.

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "pavlet/platform/system.h"
#include "pavlet/transfer/inet_job.h"

class CVoraCliModel;

// The INET codes of error kind 3.
inline constexpr ULONG INET_ERR_SUCCESS = 0;
inline constexpr ULONG INET_ERR_CANCELLED = 1;
inline constexpr ULONG INET_ERR_IDENTICAL = 2;
inline constexpr ULONG INET_ERR_SWAPFILE = 3;
inline constexpr ULONG INET_ERR_DISKFULL = 4;
inline constexpr ULONG INET_ERR_HANDLE = 5;
inline constexpr ULONG INET_ERR_CHANGED = 6;
inline constexpr ULONG INET_ERR_RETRIES = 7;
inline constexpr ULONG INET_ERR_REDIRECTED = 8;
inline constexpr ULONG INET_ERR_NORANGES = 9;
inline constexpr ULONG INET_ERR_BADCODE = 10;
inline constexpr ULONG INET_ERR_SENDREQUEST = 11;
inline constexpr ULONG INET_ERR_BADANSWER = 12;
inline constexpr ULONG INET_ERR_SERVER = 13;
inline constexpr ULONG INET_ERR_CLIENT = 14;
inline constexpr long kInetErrorKind = 3;

// Naturally aligned: it holds a lock.
class PAVLET_API CInetSocket {
public:
    static constexpr char kDefaultUserAgent[] = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";

    // A count below 1 becomes 1, above 100 becomes 100.
    CInetSocket(CVoraCliModel* model, long ranges);
    // Runs InetShutdown.
    virtual ~CInetSocket();
    CInetSocket(const CInetSocket&) = delete;
    CInetSocket& operator=(const CInetSocket&) = delete;

    // The range count of later downloads: at least 1, at most the slots the constructor made. Result 1.
    int InetSetPartialNum(long ranges);
    // The proxy of later connections (types as the client's proxy slots); null texts become empty. Result 1. Not
    // virtual here; CFTPSocket's own, which also hands the proxy to its sockets, is.
    int InetSetProxy(unsigned int type, const char* host, unsigned short port, int authenticate, const char* user,
                     const char* password);
    // The connect time-out, and the read time-out: a connection that brings nothing for that long, once its request
    // is out, counts as lost (and is retried as the job's retry mode says). 0 or less reads without limit.
    int InetSetTimeout(long connectMs, long otherMs);
    // Bounded to 2083 characters; null or empty restores the default. Result 1.
    int InetSetUserAgent(const char* agent);
    // Reads the job record from the end of a swap file and checks it: 1 when it may be resumed, else 0 with the
    // record zeroed.
    int InetLoadJob(const char* swapPath, tagINETJOB* job);
    // Starts a download: 1 started, 0 for a URL of another scheme than "http://" and "ftp://" or one with a line
    // break, and 0 with the thread's last error ERROR_INVALID_HANDLE for an object without a client model (such as
    // a CFTPSocket). Modes: 0 new (asks OnConfirmOverwrite), 1 new even over an identical file, 2 check only, 4
    // continue the record as it is. An "ftp://" job ends at once with (3, 15): FTP transfers are CFTPSocket's.
    int InetDownload(const tagINETJOB* job, unsigned long mode);
    // Continues the download that a swap file records; 0 when its record is refused.
    int InetDownloadFromSwap(const char* swapPath);
    // Stops with (3, 1).
    void InetCancelDownload();
    const tagINETJOB* GetJob() const { return &m_job; }
    // Stops the download with (2, 5), detaches the connections and waits until no worker is inside a hook: the last
    // call before the object goes. The hooks are virtual and run on the client model's workers, so a class that
    // overrides them calls this first thing in its own destructor; by the time this class's destructor runs, the
    // derived part is gone and a worker could reach a hook of an object half destroyed. No connection reaches the
    // object afterwards.
    void InetShutdown();

    // The text of an error pair into the buffer (bounded, terminated); returns the buffer.
    virtual char* GetInetErrorStr(long kind, ULONG code, char* buffer, int size);
    // Mode 0 found the save file in place: same is 1 when it has the remote size and time. 0 stops with (3, 1).
    virtual int OnConfirmOverwrite(const char* savePath, int same);
    virtual void OnInetStatusChanged(long slot, const char* text);
    virtual void OnPartialStepping(long slot, DWORD offset, DWORD length);
    virtual void OnInetDownloadCompleted(long kind, ULONG code);

    // The low 32 bits of the size, and the last-write time in seconds since 1970 UTC; 0 when the file is missing.
    static LONG GetFileTimeSize(const char* path, DWORD* size);
    static int SetFileLength(const char* path, DWORD length);
    static int SetFileLastModifyTime(const char* path, LONG seconds);
    static int GMTTimeToFileTime(LONG seconds, FILETIME* fileTime);
    static LONG FileTimeToGMTTime(const FILETIME* fileTime);
    // "bytes first-last/total": 1 with the three numbers, else 0.
    static int ContentRangeFromString(const char* text, DWORD* first, DWORD* last, DWORD* total);

    class CHttpPeer;
    // The lifetime of the object as its connections see it: a handler enters before it touches the object, and the
    // destructor waits until none is inside.
    struct tagOWNERLINK {
        std::atomic<CInetSocket*> m_pOwner;
        std::atomic<long> m_nInside{0};
    };
    // The watch that closes connections silent for longer than the read time-out.
    struct tagREADWATCH;

    void HandleHttpHeaderRecvd(CHttpPeer* peer, const char* header, long length);
    void HandleHttpDataRecvd(CHttpPeer* peer, const BYTE* data, DWORD count);
    void HandleHttpPeerLost(CHttpPeer* peer, long kind, ULONG code);
    // The connection has filled its range while others remain: it goes on with the next unserved range, if any.
    void HandleRangeCompleted(CHttpPeer* peer);
    // A lost slot's pause is over: it connects again for its range, unless the download has ended meanwhile.
    void ReconnectSlot(long slot, long range, long download);
    // The body of the slot's answer has ended where its length or coding says: a download of unknown size is done.
    void HandleHttpBodyEnded(CHttpPeer* peer);
    void FailPeer(CHttpPeer* peer, ULONG code, long kind = kInetErrorKind);
    // The read watch's round: connections silent for longer than the read time-out are closed as lost. False once
    // the download it was started for has ended.
    bool WatchReads(long download);

protected:
    int HandlePreCreateInetJob(const tagINETJOB* job, unsigned long mode);
    void StopDownload(long kind, ULONG code);
    void ClosePeerGraceful(long slot, long kind, ULONG code);
    long AllocPartial(long slot);
    bool IsAllPartialsCompleted();
    void CloseSwapFileHandles();
    void GetSaveFilePath(char* path, int size);
    void GetSwapFilePath(char* path, int size);
    // Creates and starts the slot's connection to the URL; a redirect counts its hops.
    bool StartPeer(long slot, long range, const char* url, bool redirect, int hops);
    bool OpenSwapFile(bool create, DWORD total);
    // Writes the piece at the range's offset and gives the swap file's epoch: INET_ERR_SUCCESS when it is written,
    // kInetUnknown when no swap file is open, else the INET code to stop with.
    ULONG WriteRange(long range, const BYTE* data, DWORD count, ULONG* epoch);
    void FinishDownload(long slot);
    bool AcceptFirstAnswer(CHttpPeer* peer, DWORD total, LONG modified, int status);
    void StartOtherSlots();
    // Writes the job record as it stands into the swap file's record block, when the file has one.
    void SaveJobRecord();
    void WriteJobProgress(const BYTE* progress, ULONG epoch);
    // The URL that later connections fetch; redirect tells whether it is a redirect's target rather than the job's.
    const char* CurrentUrl(bool* redirect) const;
    bool ScheduleReconnect(long slot, long range, long download, DWORD pauseMs);
    // Hands the ranges that no connection serves to the slots that have none; needs receiving to have started.
    void HandOverRanges();
    bool HasActiveSlot();
    void StartReadWatch();
    void StopReadWatch();
    // Prepares the swap file's permissions before it is opened: one that holds a password is its owner's only.
    void RestrictSwapFile(const char* path);

    CVoraCliModel* m_pCliModel;
    char m_szUserAgent[2084];
    long m_nPartialNum;
    long m_nSlotCount;  // the slots made by the constructor
    unsigned int m_nProxyType = 0;
    char m_szProxyHost[256] = {};
    unsigned short m_nProxyPort = 0;
    int m_bProxyAuth = 0;
    char m_szProxyUser[128] = {};
    char m_szProxyPassword[128] = {};
    long m_nConnectTimeout = 3000;
    long m_nOtherTimeout = 3000;
    tagINETJOB m_job = {};
    DWORD m_dwMode = 4;
    volatile long m_bRunning = 0;    // guarded by m_cs
    volatile long m_bReceiving = 0;  // the first answer of slot 0 was taken
    volatile long m_bFinishing = 0;  // guarded by m_cs: every range is complete, later answers are ignored
    CRITICAL_SECTION m_cs;  // slots, loss accounting, the swap file's creation, the reporting flag, range progress
    // The swap file: writers hold it shared for the length of one write, opening and closing hold it exclusively,
    // so that no write reaches a file after it was closed, cut and renamed.
    std::shared_mutex m_lockFile;
    // Each copy of the ranges' progress is taken and written under it, so that the record in the file only moves
    // forward and no range's offset comes from one copy and its remainder from another. Taken before m_cs.
    std::mutex m_lockProgress;
    std::vector<CHttpPeer*> m_apPeers;          // guarded by m_cs; the slot's connection, holding one reference
    std::vector<long> m_anRetries;              // guarded by m_cs
    std::vector<int> m_abFinished;              // guarded by m_cs
    std::vector<int> m_abReconnecting;          // guarded by m_cs: a lost slot waits for its pause to end
    std::vector<int> m_abStarted;               // guarded by m_cs: the slot has had a connection in this download
    long m_nDownload = 0;                       // guarded by m_cs: counts the downloads, so a late reconnect is ignored
    HANDLE m_hSwapFile = INVALID_HANDLE_VALUE;  // guarded by m_lockFile
    ULONG m_nFileEpoch = 0;                     // guarded by m_lockFile: counts the swap files opened
    DWORD m_dwRecordAt = kInetUnknown;          // guarded by m_lockFile: where the open file's job record lies
    long m_anRangeSlot[kInetMaxRanges];
    std::shared_ptr<tagOWNERLINK> m_link;  // shared with the connections
    tagREADWATCH* m_pReadWatch = nullptr;  // guarded by m_cs: the running download's read watch, if any
};
