#pragma once

// CInetSocket downloads one file over HTTP into a local folder, in up to 100 byte ranges fetched at once, and keeps
// the state of the download in the partly written swap file so that a later run, also of another process, can resume
// it. The host sets proxy, time-out, user agent and range count, then learns of progress and of the end through the
// virtual hooks, which run on the client model's worker threads. CFTPSocket derives from it for the proxy settings and
// the hooks.
//
// This header holds what the two share: the settings, the hooks, the error texts, the reading of a swap file's job
// record and the static file and time helpers.

#include "pavlet/platform/system.h"
#include "pavlet/transfer/inet_job.h"

class CVoraCliModel;

// The INET codes of error kind 3.
enum : ULONG {
    INET_ERR_SUCCESS = 0,
    INET_ERR_CANCELLED = 1,
    INET_ERR_IDENTICAL = 2,
    INET_ERR_SWAPFILE = 3,
    INET_ERR_DISKFULL = 4,
    INET_ERR_HANDLE = 5,
    INET_ERR_CHANGED = 6,
    INET_ERR_RETRIES = 7,
    INET_ERR_REDIRECTED = 8,
    INET_ERR_NORANGES = 9,
    INET_ERR_BADCODE = 10,
    INET_ERR_SENDREQUEST = 11,
    INET_ERR_BADANSWER = 12,
    INET_ERR_SERVER = 13,
    INET_ERR_CLIENT = 14,
};
inline constexpr long kInetErrorKind = 3;

// Naturally aligned: it holds a lock.
class PAVLET_API CInetSocket {
public:
    static constexpr char kDefaultUserAgent[] = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";

    // A count below 1 becomes 1, above 100 becomes 100.
    CInetSocket(CVoraCliModel* model, long ranges);
    virtual ~CInetSocket();
    CInetSocket(const CInetSocket&) = delete;
    CInetSocket& operator=(const CInetSocket&) = delete;

    // The range count of later downloads: at least 1, at most the slots the constructor made. Result 1.
    int InetSetPartialNum(long ranges);
    // The proxy of later connections (types as the client's proxy slots); null texts become empty. Result 1.
    virtual int InetSetProxy(unsigned int type, const char* host, unsigned short port, int authenticate,
                             const char* user, const char* password);
    int InetSetTimeout(long connectMs, long otherMs);
    // Bounded to 2083 characters; null or empty restores the default. Result 1.
    int InetSetUserAgent(const char* agent);
    // Reads the job record from the end of a swap file and checks it: 1 when it may be resumed, else 0 with the
    // record zeroed.
    int InetLoadJob(const char* swapPath, tagINETJOB* job);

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

protected:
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
    CRITICAL_SECTION m_cs;
};
