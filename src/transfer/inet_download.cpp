// The downloader's course: preparing and starting a job, its slots and their losses, and the one report at its end.

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "pavlet/foundation/text_edit.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/foundation/url.h"
#include "pavlet/platform/file_io.h"
#include "pavlet/platform/file_mapping.h"
#include "pavlet/wire/proxy.h"
#include "transfer/http_peer.h"

namespace {

constexpr DWORD kDefaultRetries = 10;
constexpr ULONG kFtpNotHere = 15;         // "other INET module error": FTP is CFTPSocket's
constexpr DWORD kReconnectPauseMs = 250;  // for each retry the slot has counted
constexpr DWORD kMaxReconnectPauseMs = 3000;

bool SchemeIs(const char* url, const char* scheme) {
    char found[kUrlSchemeSize] = {};
    GetUrlScheme(url, found);
    return std::strcmp(found, scheme) == 0;
}

void TrimField(char* field) {
    StrTrim(field);
}

}  // namespace

int CInetSocket::HandlePreCreateInetJob(const tagINETJOB* job, unsigned long mode) {
    std::memcpy(&m_job, job, sizeof m_job);
    if (m_job.m_dwRetryMode == 1 && m_job.m_dwMaxRetries == 0) m_job.m_dwMaxRetries = kDefaultRetries;
    for (char* field : {m_job.m_szUser, m_job.m_szPassword, m_job.m_szUrl, m_job.m_szReferer, m_job.m_szFolder,
                        m_job.m_szFileName, m_job.m_szFinalUrl, m_job.m_szSaveName, m_job.m_szSwapName})
        TrimField(field);
    const size_t folder = std::strlen(m_job.m_szFolder);
    if (folder == 0) {
        std::strcpy(m_job.m_szFolder, "/");
    } else if (m_job.m_szFolder[folder - 1] != '/' && m_job.m_szFolder[folder - 1] != '\\' &&
               folder + 1 < sizeof m_job.m_szFolder) {
        std::strcat(m_job.m_szFolder, "/");
    }
    m_dwMode = mode;
    if (mode == 1) {
        char path[MAX_PATH * 2];
        if (m_job.m_szSaveName[0]) GetSaveFilePath(path, sizeof path), DeleteFileA(path);
        if (m_job.m_szSwapName[0]) GetSwapFilePath(path, sizeof path), DeleteFileA(path);
    }
    if (mode <= 2) {
        m_job.m_bFinalUrl = 0;
        m_job.m_szFinalUrl[0] = m_job.m_szSaveName[0] = m_job.m_szSwapName[0] = '\0';
        m_job.m_dwTotalSize = kInetUnknown;
        m_job.m_tModified = 0;
        m_job.m_dwGeneration = 0;
        std::memset(m_job.m_adwOffset, 0, sizeof m_job.m_adwOffset);
        std::memset(m_job.m_adwRemainder, 0, sizeof m_job.m_adwRemainder);
    }
    return 1;
}

int CInetSocket::InetDownload(const tagINETJOB* job, unsigned long mode) {
    if (!job) return 0;
    // The connections run on the client model; an object made without one (a CFTPSocket) cannot download.
    if (!m_pCliModel) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    StopDownload(kInetErrorKind, INET_ERR_CANCELLED);  // a job still running ends before the next one starts
    CloseSwapFileHandles();
    HandlePreCreateInetJob(job, mode);
    const char* url = m_job.m_szFinalUrl[0] ? m_job.m_szFinalUrl : m_job.m_szUrl;
    if (pavlet::wire::HasLineBreak(url)) return 0;
    const bool http = SchemeIs(url, "http://");
    if (!http && !SchemeIs(url, "ftp://")) return 0;
    EnterCriticalSection(&m_cs);
    m_bRunning = 1;
    m_bReceiving = 0;  // each download starts anew, also on a used object
    m_bFinishing = 0;
    std::fill(m_abFinished.begin(), m_abFinished.end(), 0);
    std::fill(m_anRetries.begin(), m_anRetries.end(), 0);
    std::fill(m_abReconnecting.begin(), m_abReconnecting.end(), 0);
    std::fill(m_abStarted.begin(), m_abStarted.end(), 0);
    ++m_nDownload;
    LeaveCriticalSection(&m_cs);
    if (!http) {
        StopDownload(kInetErrorKind, kFtpNotHere);
        return 1;
    }
    // A swap file whose every range arrived was left just before its move: it needs no connection, only the move.
    if (m_dwMode == 4 && m_job.m_dwTotalSize != kInetUnknown && m_job.m_szSaveName[0] && IsAllPartialsCompleted()) {
        FinishDownload(0);
        return 1;
    }
    StartReadWatch();
    if (!StartPeer(0, AllocPartial(0), url, false, 0)) StopDownload(kInetErrorKind, INET_ERR_BADANSWER);
    return 1;
}

int CInetSocket::InetDownloadFromSwap(const char* swapPath) {
    tagINETJOB job;
    if (!InetLoadJob(swapPath, &job)) return 0;
    return InetDownload(&job, 4);
}

void CInetSocket::InetCancelDownload() {
    StopDownload(kInetErrorKind, INET_ERR_CANCELLED);
}

bool CInetSocket::StartPeer(long slot, long range, const char* url, bool redirect, int hops) {
    CHttpPeer* peer = new CHttpPeer(this, m_link, range, slot);
    peer->m_nHops = hops;
    if (!peer->SetUrl(url, redirect, m_job)) {
        peer->DbgReleasePeerInstance(__FILE__, __LINE__);
        return false;
    }
    EnterCriticalSection(&m_cs);
    CHttpPeer* old = m_apPeers[static_cast<size_t>(slot)];
    m_apPeers[static_cast<size_t>(slot)] = peer;
    m_abStarted[static_cast<size_t>(slot)] = 1;
    LeaveCriticalSection(&m_cs);
    if (old) {
        old->ClosePeer(static_cast<enumSKEPERRKIND>(kInetErrorKind), INET_ERR_CHANGED, TRUE);
        old->DbgReleasePeerInstance(__FILE__, __LINE__);
    }
    peer->Start(*this);
    return true;
}

long CInetSocket::AllocPartial(long slot) {
    EnterCriticalSection(&m_cs);
    long found = -1;
    for (long i = 0; i < kInetMaxRanges && found < 0; ++i)
        if (m_job.m_adwRemainder[i] != 0 && m_anRangeSlot[i] < 0) found = i;
    if (found >= 0) m_anRangeSlot[found] = slot;
    LeaveCriticalSection(&m_cs);
    return found;
}

bool CInetSocket::IsAllPartialsCompleted() {
    for (const DWORD left : m_job.m_adwRemainder)
        if (left != 0) return false;
    return true;
}

void CInetSocket::ClosePeerGraceful(long slot, long kind, ULONG code) {
    if (slot < 0 || slot >= m_nSlotCount) return;
    EnterCriticalSection(&m_cs);
    CHttpPeer* peer = m_apPeers[static_cast<size_t>(slot)];
    m_apPeers[static_cast<size_t>(slot)] = nullptr;
    LeaveCriticalSection(&m_cs);
    if (!peer) return;
    peer->ClosePeer(static_cast<enumSKEPERRKIND>(kind), code, TRUE);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

void CInetSocket::StopDownload(long kind, ULONG code) {
    StopReadWatch();
    for (long slot = 0; slot < m_nSlotCount; ++slot) ClosePeerGraceful(slot, kind, code);
    CloseSwapFileHandles();
    EnterCriticalSection(&m_cs);
    const bool report = m_bRunning != 0;
    m_bRunning = 0;
    if (report) OnInetDownloadCompleted(kind, code);
    LeaveCriticalSection(&m_cs);
}

void CInetSocket::HandleHttpPeerLost(CHttpPeer* peer, long kind, ULONG code) {
    EnterCriticalSection(&m_cs);
    long slot = -1;
    for (long i = 0; i < m_nSlotCount; ++i)
        if (m_apPeers[static_cast<size_t>(i)] == peer) slot = i;
    if (slot < 0 || !m_bRunning || m_bFinishing) return LeaveCriticalSection(&m_cs);
    // A body of unknown length ends with its connection, when the other side closed it: the engine reports that
    // as (1, 10054). A failed receive or a time-out leaves the body incomplete.
    const bool closed = kind == VORA_ERRKIND_SYSTEM && code == WSAECONNRESET;
    const bool openEnded = closed && peer->m_bHeaderRecvd && !peer->m_header.m_bChunked &&
                           peer->m_header.m_dwContentLength == kInetUnknown && peer->m_nRange >= 0 &&
                           m_job.m_adwRemainder[peer->m_nRange] == kInetUnknown && m_bReceiving;
    if (openEnded) {
        LeaveCriticalSection(&m_cs);
        return FinishDownload(slot);
    }
    const bool retry = CVoraPeer::NeedReconnect(static_cast<enumSKEPERRKIND>(kind), code) ||
                       (kind == kInetErrorKind && code >= INET_ERR_BADCODE);
    bool finished = !retry;
    const size_t index = static_cast<size_t>(slot);
    if (retry) {
        ++m_anRetries[index];
        finished = m_job.m_dwRetryMode == 0 ||
                   (m_job.m_dwRetryMode == 1 && static_cast<DWORD>(m_anRetries[index]) >= m_job.m_dwMaxRetries);
    }
    m_apPeers[index] = nullptr;
    // The slot keeps its range while it waits to reconnect; a finished one leaves it to the others.
    const long range = peer->m_nRange;
    if (range >= 0 && m_anRangeSlot[range] == slot && finished) m_anRangeSlot[range] = -1;
    m_abFinished[index] = finished ? 1 : 0;
    m_abReconnecting[index] = finished ? 0 : 1;
    const long retries = m_anRetries[index];
    const long download = m_nDownload;
    LeaveCriticalSection(&m_cs);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    if (!finished) {
        // A short pause, longer with every retry, lets a server that dropped the connection recover; the slot
        // then goes on from where its range stands.
        const DWORD pause = retries * kReconnectPauseMs < kMaxReconnectPauseMs
                                ? static_cast<DWORD>(retries) * kReconnectPauseMs
                                : kMaxReconnectPauseMs;
        if (!ScheduleReconnect(slot, range, download, pause)) ReconnectSlot(slot, range, download);
        return;
    }
    HandOverRanges();
    if (!HasActiveSlot()) StopDownload(kInetErrorKind, INET_ERR_RETRIES);
}

const char* CInetSocket::CurrentUrl(bool* redirect) const {
    *redirect = m_job.m_szFinalUrl[0] != '\0';
    return *redirect ? m_job.m_szFinalUrl : m_job.m_szUrl;
}

bool CInetSocket::HasActiveSlot() {
    EnterCriticalSection(&m_cs);
    bool active = false;
    for (long i = 0; i < m_nSlotCount; ++i)
        if (m_apPeers[static_cast<size_t>(i)] || m_abReconnecting[static_cast<size_t>(i)]) active = true;
    LeaveCriticalSection(&m_cs);
    return active;
}

void CInetSocket::HandOverRanges() {
    bool redirect = false;
    const char* url = CurrentUrl(&redirect);
    for (long slot = 0; slot < m_nSlotCount; ++slot) {
        const size_t index = static_cast<size_t>(slot);
        EnterCriticalSection(&m_cs);
        // Only a slot that served a range of this download takes another: one never started means the file was
        // not split, and starting it would be a retry that the job's retry mode may not allow.
        const bool idle = m_bRunning && m_bReceiving && !m_bFinishing && m_abStarted[index] && !m_apPeers[index] &&
                          !m_abReconnecting[index] && !m_abFinished[index];
        const long range = idle ? AllocPartial(slot) : -1;
        LeaveCriticalSection(&m_cs);
        if (range >= 0) StartPeer(slot, range, url, redirect, 0);
    }
}

void CInetSocket::HandleRangeCompleted(CHttpPeer* peer) {
    const long slot = peer->m_nSlot;
    EnterCriticalSection(&m_cs);
    const bool current = m_bRunning && !m_bFinishing && m_apPeers[static_cast<size_t>(slot)] == peer;
    const long range = current ? AllocPartial(slot) : -1;
    LeaveCriticalSection(&m_cs);
    if (!current) return;
    bool redirect = false;
    const char* url = CurrentUrl(&redirect);
    // The connection that served the range goes either way: one that asked for the rest of the file would go on
    // sending what other connections fetch.
    if (range < 0 || !StartPeer(slot, range, url, redirect, 0)) ClosePeerGraceful(slot, kInetErrorKind, 0);
}

namespace {

// A reconnect waiting for its pause to end. The wait's callback and its registration each drop one hold; the last
// frees the wait.
struct tagRECONNECT {
    std::shared_ptr<CInetSocket::tagOWNERLINK> m_link;
    long m_nSlot;
    long m_nRange;
    long m_nDownload;
    HANDLE m_hEvent = nullptr;
    std::atomic<HANDLE> m_hWait{nullptr};
    std::atomic<int> m_nHolds{2};
};

void DropHold(tagRECONNECT* reconnect) {
    if (reconnect->m_nHolds.fetch_sub(1) != 1) return;
    UnregisterWait(reconnect->m_hWait.load());
    CloseHandle(reconnect->m_hEvent);
    delete reconnect;
}

void CALLBACK ReconnectDue(void* context, BOOLEAN) {
    auto* reconnect = static_cast<tagRECONNECT*>(context);
    // As the connections' handlers do: counted in before the owner is read, so that InetShutdown waits for this.
    reconnect->m_link->m_nInside.fetch_add(1);
    if (CInetSocket* owner = reconnect->m_link->m_pOwner.load())
        owner->ReconnectSlot(reconnect->m_nSlot, reconnect->m_nRange, reconnect->m_nDownload);
    reconnect->m_link->m_nInside.fetch_sub(1);
    DropHold(reconnect);
}

}  // namespace

// The pause runs as a registered wait on an event that nobody signals: no worker sleeps through it, and a stop or
// shutdown meanwhile is seen when it ends.
bool CInetSocket::ScheduleReconnect(long slot, long range, long download, DWORD pauseMs) {
    auto* reconnect = new tagRECONNECT{m_link, slot, range, download};
    reconnect->m_hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE wait = nullptr;
    if (!reconnect->m_hEvent || !RegisterWaitForSingleObject(&wait, reconnect->m_hEvent, ReconnectDue, reconnect,
                                                             pauseMs, WT_EXECUTEONLYONCE)) {
        if (reconnect->m_hEvent) CloseHandle(reconnect->m_hEvent);
        delete reconnect;
        return false;
    }
    reconnect->m_hWait = wait;
    DropHold(reconnect);
    return true;
}

void CInetSocket::ReconnectSlot(long slot, long range, long download) {
    const size_t index = static_cast<size_t>(slot);
    EnterCriticalSection(&m_cs);
    const bool due = m_bRunning && !m_bFinishing && download == m_nDownload && m_abReconnecting[index];
    m_abReconnecting[index] = 0;
    LeaveCriticalSection(&m_cs);
    if (!due) return;
    bool redirect = false;
    const char* url = CurrentUrl(&redirect);
    if (StartPeer(slot, range, url, redirect, 0)) return;
    EnterCriticalSection(&m_cs);
    m_abFinished[index] = 1;
    if (range >= 0 && m_anRangeSlot[range] == slot) m_anRangeSlot[range] = -1;
    LeaveCriticalSection(&m_cs);
    if (!HasActiveSlot()) StopDownload(kInetErrorKind, INET_ERR_RETRIES);
}

// The read watch of one download: a registered wait on an event that nobody signals, so that its callback comes
// round every period. The owner frees it once the wait is unregistered; the callback works on copies of its fields.
struct CInetSocket::tagREADWATCH {
    std::shared_ptr<tagOWNERLINK> m_link;
    long m_nDownload;
    HANDLE m_hEvent = nullptr;
    HANDLE m_hWait = nullptr;
};

namespace {

constexpr DWORD kLongestWatchPeriodMs = 1000;
constexpr DWORD kShortestWatchPeriodMs = 20;

// A round cannot wait for itself to end: a watch released from within its own round is freed once the round is over.
thread_local const CInetSocket::tagREADWATCH* t_inRound = nullptr;
thread_local CInetSocket::tagREADWATCH* t_freeAfterRound = nullptr;

void FreeReadWatch(CInetSocket::tagREADWATCH* watch) {
    CloseHandle(watch->m_hEvent);
    delete watch;
}

void CALLBACK ReadWatchDue(void* context, BOOLEAN) {
    const auto* watch = static_cast<const CInetSocket::tagREADWATCH*>(context);
    const std::shared_ptr<CInetSocket::tagOWNERLINK> link = watch->m_link;
    const long download = watch->m_nDownload;
    t_inRound = watch;
    link->m_nInside.fetch_add(1);
    if (CInetSocket* owner = link->m_pOwner.load()) owner->WatchReads(download);
    link->m_nInside.fetch_sub(1);
    t_inRound = nullptr;
    if (t_freeAfterRound) FreeReadWatch(t_freeAfterRound);
    t_freeAfterRound = nullptr;
}

// Ends the watch's wait and frees it once no round of it runs any more.
void ReleaseReadWatch(CInetSocket::tagREADWATCH* watch) {
    if (!watch) return;
    if (watch == t_inRound) {
        UnregisterWaitEx(watch->m_hWait, nullptr);
        t_freeAfterRound = watch;
        return;
    }
    UnregisterWaitEx(watch->m_hWait, INVALID_HANDLE_VALUE);
    FreeReadWatch(watch);
}

}  // namespace

void CInetSocket::StartReadWatch() {
    if (m_nOtherTimeout <= 0) return;
    DWORD period = static_cast<DWORD>(m_nOtherTimeout) / 4;
    period = period < kShortestWatchPeriodMs  ? kShortestWatchPeriodMs
             : period > kLongestWatchPeriodMs ? kLongestWatchPeriodMs
                                              : period;
    auto* watch = new tagREADWATCH{m_link, 0};
    EnterCriticalSection(&m_cs);
    watch->m_nDownload = m_nDownload;
    LeaveCriticalSection(&m_cs);
    watch->m_hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!watch->m_hEvent ||
        !RegisterWaitForSingleObject(&watch->m_hWait, watch->m_hEvent, ReadWatchDue, watch, period, 0)) {
        if (watch->m_hEvent) CloseHandle(watch->m_hEvent);
        delete watch;
        return;
    }
    EnterCriticalSection(&m_cs);
    tagREADWATCH* old = m_pReadWatch;
    m_pReadWatch = watch;
    LeaveCriticalSection(&m_cs);
    ReleaseReadWatch(old);
}

// Waits for a round that runs on another thread to end; from within a round (which the report of the end it causes
// may reach) the watch is freed when that round is over.
void CInetSocket::StopReadWatch() {
    EnterCriticalSection(&m_cs);
    tagREADWATCH* watch = m_pReadWatch;
    m_pReadWatch = nullptr;
    LeaveCriticalSection(&m_cs);
    ReleaseReadWatch(watch);
}

bool CInetSocket::WatchReads(long download) {
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG limit = m_nOtherTimeout > 0 ? static_cast<ULONGLONG>(m_nOtherTimeout) : 0;
    std::vector<CHttpPeer*> silent;
    EnterCriticalSection(&m_cs);
    const bool current = m_bRunning && !m_bFinishing && download == m_nDownload;
    for (long i = 0; current && limit && i < m_nSlotCount; ++i) {
        CHttpPeer* peer = m_apPeers[static_cast<size_t>(i)];
        const ULONGLONG active = peer ? peer->m_tmActive.load() : 0;
        if (active && now > active && now - active > limit) {
            peer->DbgQueryPeerInstance(__FILE__, __LINE__);
            silent.push_back(peer);
        }
    }
    LeaveCriticalSection(&m_cs);
    // Lost as the engine's own receive time-out is: a retry goes on from where the range stands.
    for (CHttpPeer* peer : silent) {
        FailPeer(peer, VORA_ERR_RECVTIMEOUT, VORA_ERRKIND_VORA);
        peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    }
    return current;
}

void CInetSocket::RestrictSwapFile(const char* path) {
#ifdef _WIN32
    // The folder's permissions pass to the files made in it.
    (void)path;
#else
    bool secret = m_job.m_szPassword[0] != '\0';
    for (const char* url : {m_job.m_szUrl, m_job.m_szFinalUrl}) {
        // A user part in a URL may carry a password: "scheme://user:password@host/...".
        const char* host = std::strstr(url, "://");
        if (!host) continue;
        host += 3;
        const char* end = host + std::strcspn(host, "/?#");
        const char* at = std::strchr(host, '@');
        if (at && at < end) secret = true;
    }
    if (!secret) return;
    // Made or narrowed before any byte is written, so no other user can open it while it holds the record.
    const std::string native = pavlet::NativePath(path);
    const int file = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) return;
    (void)::fchmod(file, 0600);
    ::close(file);
#endif
}
