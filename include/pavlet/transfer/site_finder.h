#pragma once

// CSiteFinder picks the best of up to 256 candidate servers. FindNearSite starts one thread per site; each opens a
// blocking TCP connection, directly or through up to two proxies, and hands it to the host's ProbeSite. The finder
// waits a bounded number of rounds for the probes, wakes the stragglers by shutting their connections down, waits for
// every thread to end (none touches the finder after FindNearSite returns), lets RateSite score every usable site and
// returns the one with the lowest score. The host derives from it and supplies the three pure operations; settings
// must not change while a search runs.

#include "pavlet/platform/sockets.h"
#include "pavlet/platform/system.h"

class PAVLET_API CSiteFinder {
public:
    enum : int { kMaxSites = 256 };
    enum : DWORD { kNotRated = 0xFFFFFFFF };

    struct tagSITE {
        char m_szHost[64];
        unsigned short m_nPort;
        DWORD m_dwUserValue;
    };

    // One candidate's result. ProbeSite fills the probe fields; a site is scored only when its error number and
    // both error words are 0 and no probe value is 0xFFFFFFFF.
    struct tagFINDINFO {
        CSiteFinder* m_pFinder;
        int m_nSiteIndex;
        DWORD m_idThread;
        HANDLE m_hThread;
        volatile SOCKET m_hSocket;  // set by the site's thread; shut down, never closed, by the searching thread
        int m_bUsable;
        char m_szMessage[260];
        DWORD m_dwError;
        DWORD m_dwProbeError1;
        DWORD m_dwProbeError2;
        DWORD m_dwProbeValue1;  // starts 0
        DWORD m_dwProbeValue2;  // starts 0xFFFFFFFF
        DWORD m_dwProbeValue3;  // starts 0xFFFFFFFF
        DWORD m_dwElapsed;      // milliseconds from the connect to the end of a good probe; starts 9999
        DWORD m_dwScore;        // starts 9999
    };

    CSiteFinder();
    virtual ~CSiteFinder();
    CSiteFinder(const CSiteFinder&) = delete;
    CSiteFinder& operator=(const CSiteFinder&) = delete;

    // Proxy slot 0, with credentials (texts cut to 31 characters); slot 1 has none. Types: 0 none, 1 HTTP CONNECT,
    // 2 SOCKS4, 3 SOCKS4A, 4 SOCKS5, 5 relay.
    void SetProxy(DWORD type, const char* host, unsigned short port, DWORD authenticate, const char* user,
                  const char* password);
    void SetVornProxy(DWORD type, const char* host, unsigned short port);
    void SetProxyDns(DWORD resolveByProxy) { m_bProxyDns = resolveByProxy; }
    void SetProxyDomain(const char* domain);
    void SetProxyExclude(const char* list);
    void SetTimeouts(DWORD connectSeconds, DWORD readSeconds, DWORD roundSeconds);
    void ClearSites() { m_nSiteCount = 0; }
    // 0 when 256 sites exist already.
    int AddSites(const char* host, unsigned short port, DWORD userValue);
    // The index of the best site, or -1.
    int FindNearSite();
    const tagFINDINFO* GetFindInfo(int index) const {
        return index >= 0 && index < kMaxSites ? &m_aInfo[index] : nullptr;
    }

    // Connects to the host through the proxies: 1, or 0 with the error number and message set. The socket is stored
    // as soon as it exists, so that another thread may shut it down.
    int DirectConnect(volatile SOCKET* socket, const char* host, unsigned short port, DWORD* startTick, DWORD* error,
                      char* message, int size);
    // A site's thread: 1 when its probe made it usable.
    int FindNearSiteInThread(tagFINDINFO* info);
    int SendReq(SOCKET socket, const void* data, long length) { return SendData(socket, data, length); }
    // One answer frame, its body decompressed: the frame's length, or -1 (last error 10319 for a frame that does not
    // fit or cannot be decompressed).
    long RecvAns(SOCKET socket, BYTE* buffer, long size);

    static int SendData(SOCKET socket, const void* data, long length);
    // Reads until `wanted` bytes are held (or, for 0, any more): the bytes held, -1 on failure (last error 10060 or
    // 10054), 0 when 10 seconds pass first.
    static long RecvData(SOCKET socket, BYTE* buffer, long size, long held, long wanted, DWORD seconds);
    static long RemoveResponse(BYTE* buffer, long count, long dropped);

protected:
    virtual DWORD GetWaitCount() = 0;
    virtual int ProbeSite(tagFINDINFO* info) = 0;
    virtual DWORD RateSite(tagSITE* site, tagFINDINFO* info) = 0;

    static unsigned WINAPI FinderThread(void* info);
    void ResetResults();
    void WaitRounds(DWORD rounds);
    void StopStragglers();
    int BestScore();
    // The handshake of proxy level `level` towards the host; 0 or the error number.
    DWORD ProxyHandshake(SOCKET socket, int level, const char* host, unsigned short port, BYTE* replies, long* held);
    DWORD HttpHandshake(SOCKET socket, int level, const char* host, unsigned short port, BYTE* replies, long* held);
    DWORD Socks4Handshake(SOCKET socket, int level, const char* host, unsigned short port, BYTE* replies, long* held);
    DWORD Socks5Handshake(SOCKET socket, int level, const char* host, unsigned short port, BYTE* replies, long* held);

    DWORD m_adwProxyType[2] = {};
    char m_aszProxyHost[2][32] = {};
    unsigned short m_anProxyPort[2] = {};
    DWORD m_abProxyAuth[2] = {};
    char m_aszProxyUser[2][32] = {};
    char m_aszProxyPassword[2][32] = {};
    char m_szProxyDomain[128] = {};
    DWORD m_bProxyDns = 0;
    char m_szProxyExclude[260] = {};
    int m_nSiteCount = 0;
    tagSITE m_aSites[kMaxSites] = {};
    DWORD m_nConnectTimeout = 7;
    DWORD m_nReadTimeout = 7;
    DWORD m_nRoundWait = 8;
    tagFINDINFO m_aInfo[kMaxSites] = {};
    HANDLE m_hProgress = nullptr;  // signalled by every site thread as it ends
    // Orders a site thread's storing and closing of its socket against the searching thread's shutdown of it, so
    // that a number already closed (and perhaps taken by another socket) is never shut down.
    CRITICAL_SECTION m_csSockets;
    bool m_bStopping = false;  // guarded by m_csSockets

    void StoreSocket(volatile SOCKET* field, SOCKET socket);
    void CloseSiteSocket(tagFINDINFO* info);
    void ShutdownSiteSocket(tagFINDINFO* info);
};
