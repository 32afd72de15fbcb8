// The downloader's course: preparing and starting a job, its slots and their losses, and the one report at its end.

#include <cstring>

#include "pavlet/foundation/text_edit.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/foundation/url.h"
#include "pavlet/platform/file_mapping.h"
#include "pavlet/wire/proxy.h"
#include "transfer/http_peer.h"

namespace {

constexpr DWORD kDefaultRetries = 10;
constexpr ULONG kFtpNotHere = 15;  // "other INET module error": FTP is CFTPSocket's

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
    LeaveCriticalSection(&m_cs);
    if (!http) {
        StopDownload(kInetErrorKind, kFtpNotHere);
        return 1;
    }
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
    // The remainders shrink under the file's lock while pieces are written.
    EnterCriticalSection(&m_csFile);
    long found = -1;
    for (long i = 0; i < kInetMaxRanges && found < 0; ++i)
        if (m_job.m_adwRemainder[i] != 0 && m_anRangeSlot[i] < 0) found = i;
    LeaveCriticalSection(&m_csFile);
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
    // A body of unknown length ends with its connection.
    EnterCriticalSection(&m_csFile);
    const bool openEnded = peer->m_bHeaderRecvd && !peer->m_header.m_bChunked &&
                           peer->m_header.m_dwContentLength == kInetUnknown && peer->m_nRange >= 0 &&
                           m_job.m_adwRemainder[peer->m_nRange] == kInetUnknown && m_bReceiving;
    LeaveCriticalSection(&m_csFile);
    if (openEnded) {
        LeaveCriticalSection(&m_cs);
        return FinishDownload(slot);
    }
    const bool retry = CVoraPeer::NeedReconnect(static_cast<enumSKEPERRKIND>(kind), code) ||
                       (kind == kInetErrorKind && code >= INET_ERR_BADCODE);
    bool finished = !retry;
    if (retry) {
        ++m_anRetries[static_cast<size_t>(slot)];
        finished = m_job.m_dwRetryMode == 0 ||
                   (m_job.m_dwRetryMode == 1 &&
                    static_cast<DWORD>(m_anRetries[static_cast<size_t>(slot)]) >= m_job.m_dwMaxRetries);
    }
    m_apPeers[static_cast<size_t>(slot)] = nullptr;
    const long range = peer->m_nRange;
    if (range >= 0 && m_anRangeSlot[range] == slot && finished) m_anRangeSlot[range] = -1;
    m_abFinished[static_cast<size_t>(slot)] = finished ? 1 : 0;
    bool othersIdle = true;
    for (long i = 0; i < m_nSlotCount; ++i)
        if (m_apPeers[static_cast<size_t>(i)]) othersIdle = false;
    LeaveCriticalSection(&m_cs);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    if (!finished) {
        // The slot reconnects from where its range stands now.
        const char* url = m_job.m_szFinalUrl[0] ? m_job.m_szFinalUrl : m_job.m_szUrl;
        const long again = m_bReceiving ? range : AllocPartial(slot);
        if (StartPeer(slot, again, url, m_bReceiving != 0, 0)) return;
    }
    if (othersIdle) StopDownload(kInetErrorKind, INET_ERR_RETRIES);
}
