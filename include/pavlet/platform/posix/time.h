#pragma once

// The system clock as Windows gives it, file times, and the runtime's local-time calls under the names that the
// library uses on both targets. A FILETIME counts 100-nanosecond steps since 1601-01-01 00:00 UTC. Any thread may
// call these.

#include <ctime>

#include "pavlet/platform/posix/types.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1-12
    WORD wDayOfWeek;  // 0 for Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The wall clock in the process's time zone, and in UTC.
PAVLET_API void GetLocalTime(SYSTEMTIME* time);
PAVLET_API void GetSystemTime(SYSTEMTIME* time);
PAVLET_API void GetSystemTimeAsFileTime(FILETIME* time);

// FALSE, with ERROR_INVALID_PARAMETER, for fields out of range (years 1601-30827) or a time beyond that range. The
// day of the week is ignored on the way in and filled on the way out.
PAVLET_API BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* file);
PAVLET_API BOOL FileTimeToSystemTime(const FILETIME* file, SYSTEMTIME* system);

// Between UTC and local file times, with the zone's offset as it is now, daylight saving included.
PAVLET_API BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
PAVLET_API BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);

// -1, 0 or 1 as the first time is earlier than, equal to or later than the second.
PAVLET_API LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

// The runtime's thread-safe conversions: 0 on success, else an error number with the fields cleared.
PAVLET_API int localtime_s(std::tm* fields, const std::time_t* time);
PAVLET_API int gmtime_s(std::tm* fields, const std::time_t* time);

// Seconds west of UTC of the zone's standard time, whether the zone has summer time, and the names of its standard
// and summer time, as the runtime keeps them after _tzset.
inline long& _timezone = ::timezone;
inline int& _daylight = ::daylight;
inline char** const _tzname = ::tzname;
inline void _tzset() {
    ::tzset();
}
