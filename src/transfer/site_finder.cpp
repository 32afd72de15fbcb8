// The site finder's settings and search: one thread per site, bounded rounds of waiting, then the scores.

#include "pavlet/transfer/site_finder.h"
#include "platform/bounded_text.h"

namespace {

constexpr DWORD kStartPauseMs = 1;
constexpr DWORD kGraceMs = 300;
constexpr DWORD kRewakeMs = 50;
constexpr DWORD kFailurePauseMs = 1000;
constexpr DWORD kStartScore = 9999;

bool HasEnded(HANDLE thread) {
    return !thread || WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
}

}  // namespace

CSiteFinder::CSiteFinder() : m_hProgress(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
    InitializeCriticalSection(&m_csSockets);
}

CSiteFinder::~CSiteFinder() {
    if (m_hProgress) CloseHandle(m_hProgress);
    DeleteCriticalSection(&m_csSockets);
}

void CSiteFinder::StoreSocket(volatile SOCKET* field, SOCKET socket) {
    EnterCriticalSection(&m_csSockets);
    *field = socket;
    // A thread that starts its connection after the stragglers were woken is woken at once.
    if (m_bStopping && socket != INVALID_SOCKET) shutdown(socket, SD_BOTH);
    LeaveCriticalSection(&m_csSockets);
}

void CSiteFinder::CloseSiteSocket(tagFINDINFO* info) {
    EnterCriticalSection(&m_csSockets);
    const SOCKET socket = info->m_hSocket;
    info->m_hSocket = INVALID_SOCKET;
    if (socket != INVALID_SOCKET) closesocket(socket);
    LeaveCriticalSection(&m_csSockets);
}

void CSiteFinder::ShutdownSiteSocket(tagFINDINFO* info) {
    EnterCriticalSection(&m_csSockets);
    if (info->m_hSocket != INVALID_SOCKET) shutdown(info->m_hSocket, SD_BOTH);
    LeaveCriticalSection(&m_csSockets);
}

void CSiteFinder::SetProxy(DWORD type, const char* host, unsigned short port, DWORD authenticate, const char* user,
                           const char* password) {
    m_adwProxyType[0] = type;
    pavlet::CopyBounded(m_aszProxyHost[0], sizeof m_aszProxyHost[0], host);
    m_anProxyPort[0] = port;
    m_abProxyAuth[0] = authenticate;
    pavlet::CopyBounded(m_aszProxyUser[0], sizeof m_aszProxyUser[0], user);
    pavlet::CopyBounded(m_aszProxyPassword[0], sizeof m_aszProxyPassword[0], password);
}

void CSiteFinder::SetVornProxy(DWORD type, const char* host, unsigned short port) {
    m_adwProxyType[1] = type;
    pavlet::CopyBounded(m_aszProxyHost[1], sizeof m_aszProxyHost[1], host);
    m_anProxyPort[1] = port;
    m_abProxyAuth[1] = 0;
    m_aszProxyUser[1][0] = m_aszProxyPassword[1][0] = '\0';
}

void CSiteFinder::SetProxyDomain(const char* domain) {
    pavlet::CopyBounded(m_szProxyDomain, sizeof m_szProxyDomain, domain);
}

void CSiteFinder::SetProxyExclude(const char* list) {
    pavlet::CopyBounded(m_szProxyExclude, sizeof m_szProxyExclude, list);
}

void CSiteFinder::SetTimeouts(DWORD connectSeconds, DWORD readSeconds, DWORD roundSeconds) {
    m_nConnectTimeout = connectSeconds;
    m_nReadTimeout = readSeconds;
    m_nRoundWait = roundSeconds;
}

int CSiteFinder::AddSites(const char* host, unsigned short port, DWORD userValue) {
    if (m_nSiteCount >= kMaxSites) return 0;
    tagSITE& site = m_aSites[m_nSiteCount++];
    pavlet::CopyBounded(site.m_szHost, sizeof site.m_szHost, host);
    site.m_nPort = port;
    site.m_dwUserValue = userValue;
    return 1;
}

void CSiteFinder::ResetResults() {
    for (int i = 0; i < kMaxSites; ++i) {
        tagFINDINFO& info = m_aInfo[i];
        info = tagFINDINFO{};
        info.m_pFinder = this;
        info.m_nSiteIndex = i;
        info.m_hSocket = INVALID_SOCKET;
        info.m_dwProbeValue2 = info.m_dwProbeValue3 = kNotRated;
        info.m_dwElapsed = info.m_dwScore = kStartScore;
    }
}

unsigned WINAPI CSiteFinder::FinderThread(void* argument) {
    tagFINDINFO* info = static_cast<tagFINDINFO*>(argument);
    CSiteFinder* finder = info->m_pFinder;
    // The progress event is the last thing touched: the searching thread may return as soon as all have ended.
    const HANDLE progress = finder->m_hProgress;
    const int usable = finder->FindNearSiteInThread(info);
    info->m_bUsable = usable;
    SetEvent(progress);
    return static_cast<unsigned>(usable);
}

int CSiteFinder::FindNearSiteInThread(tagFINDINFO* info) {
    const tagSITE& site = m_aSites[info->m_nSiteIndex];
    DWORD start = 0;
    info->m_dwError = 10300;
    if (!DirectConnect(&info->m_hSocket, site.m_szHost, site.m_nPort, &start, &info->m_dwError, info->m_szMessage,
                       sizeof info->m_szMessage)) {
        CloseSiteSocket(info);
        Sleep(kFailurePauseMs);
        return 0;
    }
    info->m_dwError = 0;
    const int usable = ProbeSite(info);
    if (usable) info->m_dwElapsed = GetTickCount() - start;
    CloseSiteSocket(info);
    if (!usable) Sleep(kFailurePauseMs);
    return usable ? 1 : 0;
}

// Each round ends with the next thread that ends; a round that sees none within the round wait ends the waiting.
void CSiteFinder::WaitRounds(DWORD rounds) {
    int counted = 0;
    bool ended[kMaxSites] = {};
    for (DWORD round = 0; round < rounds && counted < m_nSiteCount;) {
        int newly = 0;
        for (int i = 0; i < m_nSiteCount; ++i)
            if (!ended[i] && HasEnded(m_aInfo[i].m_hThread)) ended[i] = true, ++newly;
        if (newly) {
            counted += newly;
            round += static_cast<DWORD>(newly);
            continue;
        }
        if (WaitForSingleObject(m_hProgress, m_nRoundWait * 1000) != WAIT_OBJECT_0) return;
    }
}

// Wakes the threads still blocked on the network: a shutdown ends their calls while the socket stays theirs to close,
// so that no number is closed twice. Then every thread is waited for; one that outlived the grace counts as unusable.
void CSiteFinder::StopStragglers() {
    bool late[kMaxSites] = {};
    EnterCriticalSection(&m_csSockets);
    m_bStopping = true;
    LeaveCriticalSection(&m_csSockets);
    for (int i = 0; i < m_nSiteCount; ++i) ShutdownSiteSocket(&m_aInfo[i]);
    for (int i = 0; i < m_nSiteCount; ++i) {
        tagFINDINFO& info = m_aInfo[i];
        if (!info.m_hThread) continue;
        late[i] = WaitForSingleObject(info.m_hThread, kGraceMs) != WAIT_OBJECT_0;
    }
    for (int i = 0; i < m_nSiteCount; ++i) {
        tagFINDINFO& info = m_aInfo[i];
        if (!info.m_hThread) continue;
        // A thread that was still connecting could not be shut down yet; it is woken again until it ends.
        while (WaitForSingleObject(info.m_hThread, kRewakeMs) != WAIT_OBJECT_0) ShutdownSiteSocket(&info);
        CloseHandle(info.m_hThread);
        info.m_hThread = nullptr;
        if (late[i]) info.m_bUsable = 0;
    }
}

int CSiteFinder::BestScore() {
    int best = -1;
    for (int i = 0; i < m_nSiteCount; ++i) {
        tagFINDINFO& info = m_aInfo[i];
        const bool clean = info.m_bUsable && !info.m_dwError && !info.m_dwProbeError1 && !info.m_dwProbeError2;
        const bool probed =
            info.m_dwProbeValue1 != kNotRated && info.m_dwProbeValue2 != kNotRated && info.m_dwProbeValue3 != kNotRated;
        if (!clean || !probed) continue;
        info.m_dwScore = RateSite(&m_aSites[i], &info);
        if (info.m_dwScore == kNotRated) continue;
        if (best < 0 || info.m_dwScore < m_aInfo[best].m_dwScore) best = i;
    }
    return best;
}

int CSiteFinder::FindNearSite() {
    ResetResults();
    ResetEvent(m_hProgress);
    m_bStopping = false;  // no site thread runs yet
    for (int i = 0; i < m_nSiteCount; ++i) {
        unsigned id = 0;
        m_aInfo[i].m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, FinderThread, &m_aInfo[i], 0, &id));
        m_aInfo[i].m_idThread = id;
        Sleep(kStartPauseMs);
    }
    WaitRounds(GetWaitCount());
    StopStragglers();
    return BestScore();
}
