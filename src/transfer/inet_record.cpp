// The checks of swap file records and of the Content-Range text.

#include "transfer/inet_record.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace pavlet::transfer {
namespace {

template <size_t N>
bool Terminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

// A decimal number of at most 32 bits at the text; the end of its digits, or null.
const char* ReadNumber(const char* text, DWORD* value) {
    if (*text < '0' || *text > '9') return nullptr;
    ULONGLONG number = 0;
    while (*text >= '0' && *text <= '9') {
        number = number * 10 + static_cast<ULONGLONG>(*text++ - '0');
        if (number > 0xFFFFFFFFULL) return nullptr;
    }
    *value = static_cast<DWORD>(number);
    return text;
}

}  // namespace

bool IsPlainFileName(const char* name) {
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\:") == nullptr;
}

bool IsSoundJobRecord(const tagINETJOB& job, ULONGLONG fileLength) {
    const bool texts = Terminated(job.m_szUser) && Terminated(job.m_szPassword) && Terminated(job.m_szUrl) &&
                       Terminated(job.m_szReferer) && Terminated(job.m_szFolder) && Terminated(job.m_szFileName) &&
                       Terminated(job.m_szFinalUrl) && Terminated(job.m_szSaveName) && Terminated(job.m_szSwapName);
    if (!texts || !IsPlainFileName(job.m_szSaveName) || !IsPlainFileName(job.m_szSwapName)) return false;
    if (job.m_szFileName[0] && !IsPlainFileName(job.m_szFileName)) return false;
    if (job.m_dwTotalSize == kInetUnknown) {
        // Only one open-ended range is kept for a download of unknown size.
        for (int i = 1; i < kInetMaxRanges; ++i)
            if (job.m_adwRemainder[i] || job.m_adwOffset[i]) return false;
        return true;
    }
    if (fileLength != ULONGLONG{job.m_dwTotalSize} + sizeof(tagINETJOB)) return false;
    for (int i = 0; i < kInetMaxRanges; ++i) {
        const ULONGLONG end = ULONGLONG{job.m_adwOffset[i]} + job.m_adwRemainder[i];
        if (job.m_adwRemainder[i] == kInetUnknown || end > job.m_dwTotalSize) return false;
    }
    return true;
}

long StraddlingRange(DWORD total) {
    if (total == kInetUnknown) return -1;
    constexpr ULONGLONG kPage = 4096;
    const ULONGLONG start = ULONGLONG{total} + offsetof(tagINETJOB, m_adwOffset);
    const ULONGLONG end = ULONGLONG{total} + sizeof(tagINETJOB);
    // The offsets and remainders are shorter than a page, so at most one boundary falls among them.
    const ULONGLONG boundary = (start / kPage + 1) * kPage;
    if (boundary >= end || (boundary - start) % sizeof(DWORD) == 0) return -1;
    return static_cast<long>((boundary - start) / sizeof(DWORD) % kInetMaxRanges);
}

bool ParseContentRange(const char* text, DWORD* first, DWORD* last, DWORD* total) {
    if (!text || !first || !last || !total) return false;
    const char* space = std::strchr(text, ' ');
    if (!space) return false;
    const char* next = ReadNumber(space + 1, first);
    if (!next || *next != '-') return false;
    next = ReadNumber(next + 1, last);
    if (!next || *next != '/') return false;
    next = ReadNumber(next + 1, total);
    return next && *last >= *first && *last < *total;
}

}  // namespace pavlet::transfer
