#pragma once

// tagINETJOB: the record of one download. The host fills the first fields; the downloader fills and keeps the rest.
// The same bytes end every swap file (the partly written target, named after it with ".dn!" appended), so the layout
// is a file format: little-endian, without gaps. Every text is terminated within its field.

#include <cstddef>

#include "pavlet/platform/system.h"

inline constexpr int kInetMaxRanges = 100;
inline constexpr DWORD kInetUnknown = 0xFFFFFFFF;  // a total size or remainder not known yet
inline constexpr char kInetSwapSuffix[] = ".dn!";

#pragma pack(push, 1)
struct tagINETJOB {
    DWORD m_dwRetryMode;  // 0 no retry, 1 up to the maximum, any other value without limit
    DWORD m_dwReserved;
    DWORD m_dwMaxRetries;     // per slot; with retry mode 1 a value of 0 becomes 10
    DWORD m_bUseCredentials;  // use the user and password below for the job's own URL
    char m_szUser[128];
    char m_szPassword[128];
    char m_szUrl[2084];
    char m_szReferer[2084];   // empty: one is built from the URL
    char m_szFolder[260];     // ends with "/" or "\"
    char m_szFileName[260];   // empty: the file part of the URL
    DWORD m_bFinalUrl;        // set once the first answer of a download was accepted
    char m_szFinalUrl[2084];  // after redirects; empty when the job's own URL answered
    char m_szSaveName[260];
    char m_szSwapName[260];
    DWORD m_dwTotalSize;  // kInetUnknown while unknown
    LONG m_tModified;     // the server's Last-Modified, seconds since 1970 UTC; 0 when none was sent
    DWORD m_dwGeneration;
    DWORD m_adwOffset[kInetMaxRanges];     // per range: the file offset of the next byte to write
    DWORD m_adwRemainder[kInetMaxRanges];  // per range: bytes still missing; 0 complete; kInetUnknown unknown
};
#pragma pack(pop)

static_assert(sizeof(tagINETJOB) == 8380, "the job record is a file format");
static_assert(offsetof(tagINETJOB, m_szUrl) == 272);
static_assert(offsetof(tagINETJOB, m_szFolder) == 4440);
static_assert(offsetof(tagINETJOB, m_bFinalUrl) == 4960);
static_assert(offsetof(tagINETJOB, m_szSaveName) == 7048);
static_assert(offsetof(tagINETJOB, m_dwTotalSize) == 7568);
static_assert(offsetof(tagINETJOB, m_adwOffset) == 7580);
static_assert(offsetof(tagINETJOB, m_adwRemainder) == 7980);
