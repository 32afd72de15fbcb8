/*
 * Answers the Windows directory search calls from a DirectorySearch kept behind a handle.
 * FindFirstFileA starts the search and delivers the first match, FindNextFileA takes one further
 * match from the same object on each call, and FindClose gives the handle back. Describe turns
 * each match into the caller's record.
 */
#include <algorithm>
#include <cstring>

#include "platform/posix/errors.h"
#include "platform/posix/file_search.h"

namespace pavlet::posix {
namespace {

// FILETIME counts 100-nanosecond steps from 1601, 11644473600 seconds before 1970.
FILETIME FileTimeOf(const timespec& time) {
    constexpr long long kEpochDistance = 11644473600LL;
    // Second 0 of 1970 becomes 116444736000000000 steps, split into high 0x019DB1DE and low
    // 0xD53E8000.
    const auto steps =
        static_cast<unsigned long long>((time.tv_sec + kEpochDistance) * 10000000LL + time.tv_nsec / 100);
    return FILETIME{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

void Describe(const FoundEntry& entry, WIN32_FIND_DATAA& found) {
    // A dangling link has no target to describe, so its own size and times are reported.
    const struct stat& state = entry.state.leadsSomewhere ? entry.state.target : entry.state.link;
    found = {};
    found.dwFileAttributes = AttributesOf(entry.state);
    found.ftLastWriteTime = found.ftCreationTime = FileTimeOf(state.st_mtim);
    found.ftLastAccessTime = FileTimeOf(state.st_atim);
    if (!S_ISDIR(state.st_mode)) {
        const auto size = static_cast<unsigned long long>(state.st_size);
        found.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        found.nFileSizeLow = static_cast<DWORD>(size);
    }
    // The record was zeroed above, so leaving the last byte alone keeps the name terminated even
    // when a long one is cut.
    const size_t length = std::min(entry.name.size(), sizeof found.cFileName - 1);
    std::memcpy(found.cFileName, entry.name.data(), length);
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* found) {
    if (!pattern || !found) return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    const std::shared_ptr<DirectorySearch> search = DirectorySearch::Start(pattern);
    if (!search) return INVALID_HANDLE_VALUE;
    FoundEntry entry;
    // The first match is fetched before a handle is opened, so a search without matches leaves the
    // caller nothing to close.
    if (!search->Next(entry)) return Fail(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    const HANDLE handle = OpenHandle(search);
    if (!handle) return INVALID_HANDLE_VALUE;
    Describe(entry, *found);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found) {
    const auto object = FromHandle<DirectorySearch>(search);
    if (!object) return FALSE;
    if (!found) return Fail(ERROR_INVALID_PARAMETER);
    FoundEntry entry;
    if (!object->Next(entry)) return FALSE;
    Describe(entry, *found);
    return TRUE;
}

BOOL FindClose(HANDLE search) {
    // The kind is checked first, so that a file's handle passed here by mistake stays open and
    // yields ERROR_INVALID_HANDLE.
    if (!FromHandle<DirectorySearch>(search)) return FALSE;
    return CloseHandle(search);
}
