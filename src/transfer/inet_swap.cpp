// The swap file: the pieces written at their offsets, the job record at its end, and the move to the target name
// once every range is complete.

#include <cstddef>
#include <cstring>
#include <mutex>

#include "pavlet/platform/file_mapping.h"
#include "transfer/http_peer.h"
#include "transfer/inet_record.h"

namespace {

// The part of the job record that moves while pieces are written: every range's offset and remainder, side by side.
constexpr size_t kProgressAt = offsetof(tagINETJOB, m_adwOffset);
constexpr DWORD kProgressSize = sizeof(tagINETJOB) - kProgressAt;
static_assert(offsetof(tagINETJOB, m_adwRemainder) == kProgressAt + sizeof(tagINETJOB::m_adwOffset) &&
                  kProgressSize == 2 * sizeof(tagINETJOB::m_adwOffset),
              "the offsets and remainders end the record");

// Writes the whole buffer at the offset; several threads may write into one file at once.
bool WriteAt(HANDLE file, const void* data, DWORD size, ULONGLONG offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    return WriteFile(file, data, size, &written, &at) && written == size;
}

// Puts the record back behind the data of a swap file whose record was cut off.
void AppendRecord(const char* path, const tagINETJOB& record) {
    const HANDLE file =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    WriteAt(file, &record, sizeof record, record.m_dwTotalSize);
    CloseHandle(file);
}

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
    for (long& served : m_anRangeSlot) served = -1;
    m_link->m_pOwner = this;
}

CInetSocket::~CInetSocket() {
    InetShutdown();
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
    ULONG failure = 0;
    {
        const std::unique_lock file(m_lockFile);
        m_hSwapFile = CreateFileA(swap, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_hSwapFile == INVALID_HANDLE_VALUE) failure = INET_ERR_SWAPFILE;
        if (!failure && total != kInetUnknown) {
            // A mapping as long as data and record makes the file that long with its blocks reserved, so that a full
            // disk stops the download here rather than part of the way. The pieces themselves are written straight
            // from the receive buffers, without views.
            const ULONGLONG size = ULONGLONG{total} + sizeof(tagINETJOB);
            const HANDLE mapping =
                CreateFileMappingA(m_hSwapFile, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                   static_cast<DWORD>(size), nullptr);
            if (mapping) {
                CloseHandle(mapping);
            } else {
                failure = INET_ERR_DISKFULL;
            }
        }
        ++m_nFileEpoch;
        // A file that is continued holds the record of this job already; a new one gets it once the ranges are set.
        m_dwRecordAt = create ? kInetUnknown : total;
    }
    LeaveCriticalSection(&m_cs);
    if (failure) {
        CloseSwapFileHandles();
        StopDownload(kInetErrorKind, failure);
        return false;
    }
    return true;
}

void CInetSocket::CloseSwapFileHandles() {
    // The record as it stands goes into the file before it closes, whatever copies of the progress were still
    // on their way.
    tagINETJOB record;
    EnterCriticalSection(&m_cs);
    std::memcpy(&record, &m_job, sizeof record);
    LeaveCriticalSection(&m_cs);
    {
        const std::unique_lock file(m_lockFile);
        if (m_hSwapFile != INVALID_HANDLE_VALUE) {
            if (m_dwRecordAt != kInetUnknown && record.m_dwTotalSize == m_dwRecordAt)
                WriteAt(m_hSwapFile, &record, sizeof record, m_dwRecordAt);
            CloseHandle(m_hSwapFile);
        }
        m_hSwapFile = INVALID_HANDLE_VALUE;
        m_dwRecordAt = kInetUnknown;
    }
    EnterCriticalSection(&m_cs);
    for (long& served : m_anRangeSlot) served = -1;
    LeaveCriticalSection(&m_cs);
}

void CInetSocket::SaveJobRecord() {
    tagINETJOB record;
    EnterCriticalSection(&m_cs);
    std::memcpy(&record, &m_job, sizeof record);
    LeaveCriticalSection(&m_cs);
    if (record.m_dwTotalSize == kInetUnknown) return;
    const std::unique_lock file(m_lockFile);
    if (m_hSwapFile == INVALID_HANDLE_VALUE) return;
    m_dwRecordAt = record.m_dwTotalSize;
    // A record is used only once its total matches the file, and a new file starts as zeros: the total goes in last,
    // so that a record cut short by a kill is refused rather than read as one with nothing missing.
    constexpr DWORD kTotalAt = offsetof(tagINETJOB, m_dwTotalSize);
    constexpr DWORD kAfterTotal = kTotalAt + sizeof(DWORD);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
    const ULONGLONG at = m_dwRecordAt;
    if (WriteAt(m_hSwapFile, bytes, kTotalAt, at) &&
        WriteAt(m_hSwapFile, bytes + kAfterTotal, sizeof record - kAfterTotal, at + kAfterTotal))
        WriteAt(m_hSwapFile, bytes + kTotalAt, sizeof(DWORD), at + kTotalAt);
}

// Writes a copy of the ranges' progress taken after a piece was written; no copy counts a byte that is not in the
// file yet, and the copies land in the order they were taken.
//
// A kill can stop a write at a page boundary. The offsets come before the remainders, so a record cut there counts
// no byte that is not in the file; only a number that crosses the boundary could be torn. The ranges are laid out to
// leave that number's place empty; when it is in use (every place is, or the record is another's), that range's
// numbers are left as the whole record last wrote them, and the rest goes in the stretches around them, none of which
// crosses the boundary.
void CInetSocket::WriteJobProgress(const BYTE* progress, ULONG epoch) {
    const std::shared_lock file(m_lockFile);
    if (m_hSwapFile == INVALID_HANDLE_VALUE || m_nFileEpoch != epoch || m_dwRecordAt == kInetUnknown) return;
    const ULONGLONG at = ULONGLONG{m_dwRecordAt} + kProgressAt;
    const long torn = pavlet::transfer::StraddlingRange(m_dwRecordAt);
    // Where that range's offset and remainder lie within the progress.
    const DWORD slot = torn < 0 ? 0 : static_cast<DWORD>(torn) * DWORD{sizeof(DWORD)};
    const DWORD holes[] = {slot, DWORD{sizeof(tagINETJOB::m_adwOffset)} + slot};
    DWORD numbers[2] = {};
    if (torn >= 0) {
        std::memcpy(&numbers[0], progress + holes[0], sizeof(DWORD));
        std::memcpy(&numbers[1], progress + holes[1], sizeof(DWORD));
    }
    if (torn < 0 || (numbers[0] == 0 && numbers[1] == 0)) {
        WriteAt(m_hSwapFile, progress, kProgressSize, at);
        return;
    }
    DWORD from = 0;
    for (const DWORD hole : holes) {
        if (!WriteAt(m_hSwapFile, progress + from, hole - from, at + from)) return;
        from = hole + sizeof(DWORD);
    }
    WriteAt(m_hSwapFile, progress + from, kProgressSize - from, at + from);
}

ULONG CInetSocket::WriteRange(long range, const BYTE* data, DWORD count, ULONG* epoch) {
    // The range's offset moves only on this connection's thread.
    const DWORD position = m_job.m_adwOffset[range];
    const DWORD total = m_job.m_dwTotalSize;
    const std::shared_lock file(m_lockFile);
    if (m_hSwapFile == INVALID_HANDLE_VALUE) return kInetUnknown;
    if (total != kInetUnknown && ULONGLONG{position} + count > total) return INET_ERR_CHANGED;
    // Beyond what the record's 32 bits can hold.
    if (total == kInetUnknown && ULONGLONG{position} + count > 0xFFFFFFFFULL) return INET_ERR_DISKFULL;
    *epoch = m_nFileEpoch;
    return WriteAt(m_hSwapFile, data, count, position) ? INET_ERR_SUCCESS : INET_ERR_DISKFULL;
}

void CInetSocket::HandleHttpDataRecvd(CHttpPeer* peer, const BYTE* data, DWORD count) {
    const long range = peer->m_nRange;
    if (peer->m_dwGeneration != m_job.m_dwGeneration || range < 0 || count == 0) return;
    EnterCriticalSection(&m_cs);
    const DWORD remainder = m_job.m_adwRemainder[range];
    const bool known = m_job.m_dwTotalSize != kInetUnknown;
    const bool beyond = known && ULONGLONG{m_job.m_adwOffset[range]} + count > m_job.m_dwTotalSize;
    LeaveCriticalSection(&m_cs);
    // More bytes than the file has: the server's file is not the one whose size it gave.
    if (beyond) return StopDownload(kInetErrorKind, INET_ERR_CHANGED);
    // A connection that asked for the rest of the file stops at the end of its range: what follows is another's.
    if (known && count > remainder) count = remainder;
    if (count == 0) return;
    ULONG epoch = 0;
    const ULONG written = WriteRange(range, data, count, &epoch);
    if (written == kInetUnknown) return;
    if (written != INET_ERR_SUCCESS) return StopDownload(kInetErrorKind, written);
    BYTE progress[kProgressSize];
    std::unique_lock order(m_lockProgress);
    EnterCriticalSection(&m_cs);
    m_job.m_adwOffset[range] += count;
    DWORD& left = m_job.m_adwRemainder[range];
    if (left != kInetUnknown) left = left > count ? left - count : 0;
    const bool complete = known && IsAllPartialsCompleted();
    const bool rangeDone = known && left == 0 && !complete;
    // The record follows every piece, so that a run killed at any moment fetches again no more than the pieces that
    // were being written. It costs one small write beside the piece's; the whole record is written when it closes.
    const bool save = known && !complete;
    if (save) std::memcpy(progress, reinterpret_cast<const BYTE*>(&m_job) + kProgressAt, kProgressSize);
    const DWORD offset = m_job.m_adwOffset[range];
    LeaveCriticalSection(&m_cs);
    if (save) WriteJobProgress(progress, epoch);
    order.unlock();
    // The step comes before the end: the report of the end is the last call the host gets, and it may destroy the
    // object once it has it.
    OnPartialStepping(peer->m_nSlot, offset, count);
    if (complete) return FinishDownload(peer->m_nSlot);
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
    // A failed cut or move is no success: the swap file stays for a later run, with its record put back after a
    // move that failed, so that the run can still finish it.
    if (!SetFileLength(swap, size)) return StopDownload(kInetErrorKind, INET_ERR_HANDLE);
    if (!MoveFileA(swap, save)) {
        tagINETJOB record;
        EnterCriticalSection(&m_cs);
        std::memcpy(&record, &m_job, sizeof record);
        LeaveCriticalSection(&m_cs);
        if (record.m_dwTotalSize != kInetUnknown) AppendRecord(swap, record);
        return StopDownload(kInetErrorKind, INET_ERR_HANDLE);
    }
    if (m_job.m_tModified) SetFileLastModifyTime(save, m_job.m_tModified);
    StopDownload(kInetErrorKind, INET_ERR_SUCCESS);
}
