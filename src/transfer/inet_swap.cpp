// The swap file: its mapping, the views that each range writes through, the job record at its end, and the move to
// the target name once every range is complete.

#include <cstring>

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/platform/file_mapping.h"
#include "transfer/http_peer.h"

namespace {
// Views of 4 MiB where the address space is wide; 100 ranges of them must still fit a 32-bit process.
constexpr DWORD kViewGranules = sizeof(void*) == 8 ? 64 : 4;
}  // namespace

CInetSocket::CInetSocket(CVoraCliModel* model, long ranges)
    : m_pCliModel(model),
      m_nPartialNum(ranges < 1                ? 1
                    : ranges > kInetMaxRanges ? kInetMaxRanges
                                              : ranges),
      m_nSlotCount(m_nPartialNum),
      m_apPeers(static_cast<size_t>(m_nSlotCount), nullptr),
      m_anRetries(static_cast<size_t>(m_nSlotCount), 0),
      m_abFinished(static_cast<size_t>(m_nSlotCount), 0),
      m_abReconnecting(static_cast<size_t>(m_nSlotCount), 0),
      m_abStarted(static_cast<size_t>(m_nSlotCount), 0),
      m_link(std::make_shared<tagOWNERLINK>()) {
    InetSetUserAgent(nullptr);
    InitializeCriticalSection(&m_cs);
    InitializeCriticalSection(&m_csFile);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    m_dwGranularity = info.dwAllocationGranularity;
    for (long& served : m_anRangeSlot) served = -1;
    m_link->m_pOwner = this;
}

CInetSocket::~CInetSocket() {
    InetShutdown();
    DeleteCriticalSection(&m_csFile);
    DeleteCriticalSection(&m_cs);
}

void CInetSocket::InetShutdown() {
    StopDownload(2, 5);
    // Connections that still deliver must not find this object any more. A handler counts itself in before it reads
    // the owner, and this clears the owner before it reads the count, so one of the two sees the other.
    m_link->m_pOwner = nullptr;
    while (m_link->m_nInside.load() > 0) Sleep(1);
}

bool CInetSocket::OpenSwapFile(bool create, DWORD total) {
    char swap[MAX_PATH * 2], save[MAX_PATH * 2];
    GetSwapFilePath(swap, sizeof swap);
    GetSaveFilePath(save, sizeof save);
    EnterCriticalSection(&m_cs);
    if (create) DeleteFileA(save);
    CloseSwapFileHandles();
    RestrictSwapFile(swap);
    EnterCriticalSection(&m_csFile);
    m_hSwapFile = CreateFileA(swap, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ULONG failure = m_hSwapFile == INVALID_HANDLE_VALUE ? INET_ERR_SWAPFILE : 0;
    const bool known = total != kInetUnknown;
    if (!failure) {
        const ULONGLONG size = known ? ULONGLONG{total} + sizeof(tagINETJOB) : m_dwGranularity;
        m_hMapping = CreateFileMappingA(m_hSwapFile, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                        static_cast<DWORD>(size), nullptr);
        m_nMappingSize = m_hMapping ? size : 0;
        if (!m_hMapping) failure = INET_ERR_DISKFULL;
    }
    if (!failure && known) {
        const DWORD offset = total - total % m_dwGranularity;
        m_pInfoBlockMapping = static_cast<BYTE*>(
            MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, offset, total - offset + sizeof(tagINETJOB)));
        if (m_pInfoBlockMapping) {
            m_pInfoBlock = reinterpret_cast<tagINETJOB*>(m_pInfoBlockMapping + (total - offset));
        } else {
            failure = INET_ERR_DISKFULL;
        }
    }
    LeaveCriticalSection(&m_csFile);
    LeaveCriticalSection(&m_cs);
    if (failure) {
        CloseSwapFileHandles();
        StopDownload(kInetErrorKind, failure);
        return false;
    }
    return true;
}

void CInetSocket::CloseSwapFileHandles() {
    EnterCriticalSection(&m_csFile);
    for (long i = 0; i < kInetMaxRanges; ++i) {
        if (m_alpPartialMapAddr[i]) UnmapViewOfFile(m_alpPartialMapAddr[i]);
        m_alpPartialMapAddr[i] = nullptr;
        m_adwPartialMapOffset[i] = m_adwPartialMapSize[i] = 0;
    }
    if (m_pInfoBlockMapping) UnmapViewOfFile(m_pInfoBlockMapping);
    m_pInfoBlockMapping = nullptr;
    m_pInfoBlock = nullptr;
    if (m_hMapping) CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    if (m_hSwapFile != INVALID_HANDLE_VALUE) CloseHandle(m_hSwapFile);
    m_hSwapFile = INVALID_HANDLE_VALUE;
    m_nMappingSize = 0;
    LeaveCriticalSection(&m_csFile);
    EnterCriticalSection(&m_cs);
    for (long& served : m_anRangeSlot) served = -1;
    LeaveCriticalSection(&m_cs);
}

void CInetSocket::SaveJobRecord() {
    if (m_pInfoBlock) std::memcpy(m_pInfoBlock, &m_job, sizeof m_job);
}

// Writes the piece at the range's offset through the range's own view; the file lock is held.
bool CInetSocket::WriteRange(long range, const BYTE* data, DWORD count) {
    DWORD position = m_job.m_adwOffset[range];
    const bool known = m_job.m_dwTotalSize != kInetUnknown;
    while (count > 0) {
        BYTE*& view = m_alpPartialMapAddr[range];
        const DWORD start = m_adwPartialMapOffset[range];
        if (!view || position < start || position >= start + m_adwPartialMapSize[range]) {
            if (view) UnmapViewOfFile(view);
            view = nullptr;
            const DWORD offset = position - position % m_dwGranularity;
            // Views of several granules keep the mapping calls few; a file of unknown size grows one at a time.
            DWORD length = known ? m_dwGranularity * kViewGranules : m_dwGranularity;
            if (known && ULONGLONG{offset} + length > m_job.m_dwTotalSize) length = m_job.m_dwTotalSize - offset;
            if (!known && ULONGLONG{offset} + length > m_nMappingSize) {
                // A file of unknown size grows by one granule at a time.
                if (!PAV_VERIFY(m_pInfoBlockMapping == nullptr, "m_pInfoBlockMapping==NULL")) return false;
                CloseHandle(m_hMapping);
                const ULONGLONG size = ULONGLONG{offset} + length;
                if (size > 0xFFFFFFFFULL) return false;  // beyond what the record's 32 bits can hold
                m_hMapping =
                    CreateFileMappingA(m_hSwapFile, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), nullptr);
                m_nMappingSize = m_hMapping ? size : 0;
                if (!m_hMapping) return false;
            }
            view = static_cast<BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, offset, length));
            if (!PAV_VERIFY(view != nullptr, "m_alpPartialMapAddr[nPartialNo]!=NULL")) return false;
            m_adwPartialMapOffset[range] = offset;
            m_adwPartialMapSize[range] = length;
        }
        const DWORD inView = m_adwPartialMapOffset[range] + m_adwPartialMapSize[range] - position;
        const DWORD take = count < inView ? count : inView;
        std::memcpy(view + (position - m_adwPartialMapOffset[range]), data, take);
        data += take;
        count -= take;
        position += take;
    }
    return true;
}

void CInetSocket::HandleHttpDataRecvd(CHttpPeer* peer, const BYTE* data, DWORD count) {
    const long range = peer->m_nRange;
    if (peer->m_dwGeneration != m_job.m_dwGeneration || range < 0 || count == 0) return;
    EnterCriticalSection(&m_csFile);
    if (m_hSwapFile == INVALID_HANDLE_VALUE || !m_hMapping) return LeaveCriticalSection(&m_csFile);
    const bool known = m_job.m_dwTotalSize != kInetUnknown;
    if (known && ULONGLONG{m_job.m_adwOffset[range]} + count > m_job.m_dwTotalSize) {
        LeaveCriticalSection(&m_csFile);
        return StopDownload(kInetErrorKind, INET_ERR_CHANGED);
    }
    if (!known && ULONGLONG{m_job.m_adwOffset[range]} + count > 0xFFFFFFFFULL) {
        LeaveCriticalSection(&m_csFile);
        return StopDownload(kInetErrorKind, INET_ERR_DISKFULL);
    }
    // A connection that asked for the rest of the file stops at the end of its range: what follows is another's.
    DWORD& left = m_job.m_adwRemainder[range];
    if (known && count > left) count = left;
    if (count == 0) return LeaveCriticalSection(&m_csFile);
    const bool written = WriteRange(range, data, count);
    if (written) {
        m_job.m_adwOffset[range] += count;
        if (left != kInetUnknown) left -= count;
        SaveJobRecord();
    }
    const bool complete = written && known && IsAllPartialsCompleted();
    const bool rangeDone = written && known && left == 0 && !complete;
    const DWORD offset = m_job.m_adwOffset[range];
    LeaveCriticalSection(&m_csFile);
    if (!written) return StopDownload(kInetErrorKind, INET_ERR_DISKFULL);
    if (complete) FinishDownload(peer->m_nSlot);
    OnPartialStepping(peer->m_nSlot, offset, count);
    if (rangeDone) HandleRangeCompleted(peer);
}

void CInetSocket::FinishDownload(long) {
    EnterCriticalSection(&m_cs);
    const bool first = m_bRunning && !m_bFinishing;
    m_bFinishing = 1;
    LeaveCriticalSection(&m_cs);
    if (!first) return;
    // The other connections may still be on their way; what they bring now is not needed.
    for (long slot = 0; slot < m_nSlotCount; ++slot) ClosePeerGraceful(slot, kInetErrorKind, INET_ERR_SUCCESS);
    const DWORD size = m_job.m_dwTotalSize != kInetUnknown ? m_job.m_dwTotalSize : m_job.m_adwOffset[0];
    CloseSwapFileHandles();
    char save[MAX_PATH * 2], swap[MAX_PATH * 2];
    GetSaveFilePath(save, sizeof save);
    GetSwapFilePath(swap, sizeof swap);
    DeleteFileA(save);
    // A failed cut or move is no success: the swap file stays for a later run.
    if (!SetFileLength(swap, size) || !MoveFileA(swap, save)) return StopDownload(kInetErrorKind, INET_ERR_HANDLE);
    if (m_job.m_tModified) SetFileLastModifyTime(save, m_job.m_tModified);
    StopDownload(kInetErrorKind, INET_ERR_SUCCESS);
}
