// The downloader's reading of answer headers: errors, redirects, the first answer that fixes the file, and the
// answers of the further ranges.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pavlet/foundation/paths.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/file_mapping.h"
#include "transfer/http_peer.h"
#include "transfer/inet_record.h"

namespace {

constexpr int kMaxRedirects = 20;
constexpr int kMaxNumberedNames = 99;

// A path from the root with its "." and ".." segments resolved: "/a/b/../c/./d" is "/a/c/d", and nothing climbs
// above the root. What follows a "?" or "#" stays as it is.
std::string ResolveDotSegments(const char* path) {
    const std::string_view whole(path);
    const std::string_view text = whole.substr(0, whole.find_first_of("?#"));
    std::vector<std::string_view> kept;
    bool trailing = false;  // the last segment was a dot, so the result names a directory
    for (size_t at = 1; at <= text.size();) {
        size_t slash = text.find('/', at);
        if (slash == std::string_view::npos) slash = text.size();
        const std::string_view segment = text.substr(at, slash - at);
        const bool last = slash == text.size();
        if (segment == "." || segment == "..") {
            if (segment == ".." && !kept.empty()) kept.pop_back();
            trailing = last;
        } else {
            kept.push_back(segment);
            trailing = false;
        }
        at = slash + 1;
    }
    std::string resolved = "/";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) resolved += '/';
        resolved += kept[i];
    }
    if (trailing && !kept.empty()) resolved += '/';
    resolved += whole.substr(text.size());
    return resolved;
}

bool SameText(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

}  // namespace

void CInetSocket::GetSaveFilePath(char* path, int size) {
    if (m_job.m_szSaveName[0]) {
        SafeSprintf(path, size, "%s%s", m_job.m_szFolder, m_job.m_szSaveName);
    } else {
        path[0] = '\0';
    }
}

void CInetSocket::GetSwapFilePath(char* path, int size) {
    if (m_job.m_szSwapName[0]) {
        SafeSprintf(path, size, "%s%s", m_job.m_szFolder, m_job.m_szSwapName);
    } else {
        path[0] = '\0';
    }
}

// Closes the connection for an answer it cannot serve, and counts the loss at once: the engine tells no loss of a
// connection that its owner closed.
void CInetSocket::FailPeer(CHttpPeer* peer, ULONG code, long kind) {
    peer->ClosePeer(static_cast<enumSKEPERRKIND>(kind), code, TRUE);
    HandleHttpPeerLost(peer, kind, code);
}

void CInetSocket::HandleHttpHeaderRecvd(CHttpPeer* peer, const char* text, long length) {
    if (m_bFinishing) return;
    OnInetStatusChanged(peer->m_nSlot, text);
    pavlet::transfer::HttpHeader& header = peer->m_header;
    const long slot = peer->m_nSlot;
    if (!pavlet::transfer::ParseHttpHeader(text, static_cast<size_t>(length), &header))
        return FailPeer(peer, INET_ERR_BADANSWER);
    const int status = header.m_nStatus;
    // The separator has cut one header block: an interim answer would leave the final one to be taken as the
    // file's first bytes, so only a final status is taken.
    if (status < 200) return FailPeer(peer, INET_ERR_BADANSWER);
    if (status >= 500) return FailPeer(peer, INET_ERR_SERVER);
    if (status >= 400) return FailPeer(peer, INET_ERR_CLIENT);
    if (status >= 300) {
        char target[2048];
        // Absolute only with a scheme of its own: a "://" in a relative Location's query is no scheme.
        const char* given = header.m_szLocation;
        const char* scheme = std::strstr(given, "://");
        if (scheme && scheme < given + std::strcspn(given, "/?#")) {
            SafeSprintf(target, sizeof target, "%s", header.m_szLocation);
        } else {
            char location[2048];
            SafeSprintf(location, sizeof location, "%s", header.m_szLocation);
            for (char* c = location; *c; ++c)
                if (*c == '\\') *c = '/';
            // A path from the root stays on the same host and port.
            char path[4200];
            const char* directory = location[0] == '/' ? "" : peer->m_szDirectory;
            SafeSprintf(path, sizeof path, "%s%s%s", directory[0] == '/' || location[0] == '/' ? "" : "/", directory,
                        location);
            SafeSprintf(target, sizeof target, "%s%s:%d%s", peer->m_szScheme, peer->m_szHost, peer->m_nPort,
                        ResolveDotSegments(path).c_str());
        }
        const long range = peer->m_nRange;
        const int hops = peer->m_nHops + 1;
        const bool http = std::strncmp(target, "http://", 7) == 0;
        ClosePeerGraceful(slot, kInetErrorKind, INET_ERR_NORANGES);
        if (hops > kMaxRedirects || !http || !StartPeer(slot, range, target, true, hops))
            StopDownload(kInetErrorKind, INET_ERR_REDIRECTED);
        return;
    }
    if (header.m_bTooLarge) return StopDownload(kInetErrorKind, INET_ERR_DISKFULL);
    const DWORD total = header.TotalSize();
    if (slot != 0 || m_bReceiving) {
        if (m_hSwapFile == INVALID_HANDLE_VALUE) return StopDownload(kInetErrorKind, INET_ERR_HANDLE);
        if (total != m_job.m_dwTotalSize || header.m_tModified != m_job.m_tModified)
            return StopDownload(kInetErrorKind, INET_ERR_CHANGED);
        // Bytes are written only where they were asked for.
        if (status != 206 || !header.m_bHasRange || header.m_dwRangeFirst != peer->m_dwAskedOffset)
            return StopDownload(kInetErrorKind, INET_ERR_NORANGES);
        OnInetStatusChanged(slot, PAV_TEXT("开始接收数据\r\n"));
        return;
    }
    if (!AcceptFirstAnswer(peer, total, header.m_tModified, status)) return;
    if (total != kInetUnknown && status == 206) StartOtherSlots();
}

// Slot 0's first answer fixes the file: its name, its size and where the download starts. False when it stopped.
bool CInetSocket::AcceptFirstAnswer(CHttpPeer* peer, DWORD total, LONG modified, int status) {
    if (m_dwMode == 2) return StopDownload(kInetErrorKind, INET_ERR_SUCCESS), false;
    // Bytes are written only where they were asked for: a range request needs a 206 that starts there.
    const bool rangeOk = peer->m_header.m_bHasRange && peer->m_header.m_dwRangeFirst == peer->m_dwAskedOffset;
    if ((status == 206 && !rangeOk) || (peer->m_dwAskedOffset != 0 && status != 206))
        return StopDownload(kInetErrorKind, INET_ERR_NORANGES), false;
    if (!m_job.m_bFinalUrl) {
        m_job.m_bFinalUrl = 1;
        SafeSprintf(m_job.m_szFinalUrl, sizeof m_job.m_szFinalUrl, "%s",
                    SameText(peer->m_szUrl, m_job.m_szUrl) ? "" : peer->m_szUrl);
    }
    const bool resumed = m_dwMode == 4 && m_job.m_szSaveName[0];
    if (!resumed) {
        SafeSprintf(m_job.m_szSaveName, sizeof m_job.m_szSaveName, "%s", peer->m_szFileName);
        char path[MAX_PATH * 2];
        for (int n = 1; !m_job.m_szSaveName[0] && n <= kMaxNumberedNames; ++n) {
            SafeSprintf(path, sizeof path, "%s(%d)", m_job.m_szFolder, n);
            char swap[MAX_PATH * 2];
            SafeSprintf(swap, sizeof swap, "%s(%d)%s", m_job.m_szFolder, n, kInetSwapSuffix);
            if (!FileExists(path) && !FileExists(swap))
                SafeSprintf(m_job.m_szSaveName, sizeof m_job.m_szSaveName, "(%d)", n);
        }
        // Every numbered name is taken: the system makes a file of a name of its own in the folder.
        if (!m_job.m_szSaveName[0] && GetTempFileNameA(m_job.m_szFolder, "", 0, path)) {
            const size_t folder = std::strlen(m_job.m_szFolder);
            const char* name = std::strncmp(path, m_job.m_szFolder, folder) == 0 ? path + folder : "";
            while (*name == '/' || *name == '\\') ++name;  // the system may add a separator of its own
            if (pavlet::transfer::IsPlainFileName(name))
                SafeSprintf(m_job.m_szSaveName, sizeof m_job.m_szSaveName, "%s", name);
        }
        SafeSprintf(m_job.m_szSwapName, sizeof m_job.m_szSwapName, "%s%s", m_job.m_szSaveName, kInetSwapSuffix);
    }
    char save[MAX_PATH * 2], swap[MAX_PATH * 2];
    GetSaveFilePath(save, sizeof save);
    GetSwapFilePath(swap, sizeof swap);
    if (FileExists(save)) {
        DWORD size = 0;
        const LONG time = GetFileTimeSize(save, &size);
        const int same = total != kInetUnknown && size == total && time == modified;
        if (m_dwMode == 0 && !OnConfirmOverwrite(save, same))
            return StopDownload(kInetErrorKind, INET_ERR_CANCELLED), false;
        if (same && m_dwMode != 1) return StopDownload(kInetErrorKind, INET_ERR_IDENTICAL), false;
        DeleteFileA(save);
        DeleteFileA(swap);
    } else if (FileExists(swap)) {
        tagINETJOB stored;
        const bool resume =
            total != kInetUnknown && status == 206 && InetLoadJob(swap, &stored) && stored.m_dwTotalSize == total &&
            stored.m_tModified == modified &&
            peer->m_dwAskedOffset == (m_dwMode == 4 && peer->m_nRange >= 0 ? m_job.m_adwOffset[peer->m_nRange] : 0);
        if (resume && m_dwMode == 4) {
            if (!OpenSwapFile(false, total)) return false;
            // Opening the file forgot which slot serves which range; this one goes on with its own.
            EnterCriticalSection(&m_cs);
            if (peer->m_nRange >= 0) m_anRangeSlot[peer->m_nRange] = peer->m_nSlot;
            LeaveCriticalSection(&m_cs);
            m_bReceiving = 1;
            OnInetStatusChanged(0, PAV_TEXT("开始接收数据\r\n"));
            return true;
        }
        DeleteFileA(swap);
    }
    // A fresh file is written from its first byte.
    if (peer->m_dwAskedOffset != 0) return StopDownload(kInetErrorKind, INET_ERR_CHANGED), false;
    if (!OpenSwapFile(true, total)) return false;
    m_job.m_dwTotalSize = total;
    m_job.m_tModified = modified;
    m_job.m_dwGeneration = peer->m_dwGeneration + 1;
    peer->m_dwGeneration = m_job.m_dwGeneration;
    std::memset(m_job.m_adwOffset, 0, sizeof m_job.m_adwOffset);
    std::memset(m_job.m_adwRemainder, 0, sizeof m_job.m_adwRemainder);
    for (long& served : m_anRangeSlot) served = -1;
    // The ranges take the record's places in order, passing over a place whose numbers a cut-short write could tear
    // when a place is left over; that place stays empty, and the record's progress is then written whole after every
    // piece.
    const long avoid = m_nPartialNum < kInetMaxRanges ? pavlet::transfer::StraddlingRange(total) : -1;
    const auto place = [avoid](long i) { return avoid >= 0 && i >= avoid ? i + 1 : i; };
    if (total != kInetUnknown && status == 206) {
        const DWORD chunk = total / static_cast<DWORD>(m_nPartialNum);
        for (long i = 0; i < m_nPartialNum; ++i) {
            m_job.m_adwOffset[place(i)] = static_cast<DWORD>(i) * chunk;
            m_job.m_adwRemainder[place(i)] = chunk;
        }
        m_job.m_adwRemainder[place(m_nPartialNum - 1)] = total - static_cast<DWORD>(m_nPartialNum - 1) * chunk;
    } else {
        m_job.m_adwRemainder[place(0)] = total;
    }
    peer->m_nRange = place(0);
    m_anRangeSlot[place(0)] = peer->m_nSlot;
    SaveJobRecord();
    OnInetStatusChanged(0, PAV_TEXT("开始接收数据\r\n"));
    m_bReceiving = 1;
    // Ranges that are empty from the start (fewer bytes than ranges) are complete already; so is an empty file.
    if (total == 0 || IsAllPartialsCompleted()) FinishDownload(0);
    return true;
}

void CInetSocket::StartOtherSlots() {
    bool redirect = false;
    const char* url = CurrentUrl(&redirect);
    for (long slot = 1; slot < m_nSlotCount; ++slot) {
        ClosePeerGraceful(slot, kInetErrorKind, INET_ERR_CHANGED);
        const long range = AllocPartial(slot);
        if (range >= 0) StartPeer(slot, range, url, redirect, 0);
    }
}

void CInetSocket::HandleHttpBodyEnded(CHttpPeer* peer) {
    if (m_job.m_dwTotalSize == kInetUnknown && peer->m_nRange == 0) FinishDownload(peer->m_nSlot);
}
