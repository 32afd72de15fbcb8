/*
 * Converts between calendar fields, FILETIME counts of 100 ns since 1601 and the POSIX clocks, in
 * UTC and in local time. Calendar conversions pass through a signed step count and a day number
 * relative to 1970-01-01, so earlier dates give negative days and seconds. The BOOL functions
 * check before they write: on FALSE the output is untouched and the last error is set.
 */
#include "pavlet/platform/posix/time.h"

#include <cerrno>
#include <ctime>

#include "pavlet/platform/system.h"
#include "platform/civil_days.h"

namespace pavlet::posix {
namespace {

constexpr long long kStepsPerSecond = 10'000'000;
constexpr long long kStepsPerMillisecond = 10'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr long long kEpochDifference = 11'644'473'600;

void SetCivilDate(long long days, SYSTEMTIME& out) {
    const CivilDate date = CivilFromDays(days);
    out.wYear = static_cast<WORD>(date.year);
    out.wMonth = static_cast<WORD>(date.month);
    out.wDay = static_cast<WORD>(date.day);
}

// A count with the top bit set comes out negative, which the conversions refuse. High 1 and low 0
// give 4,294,967,296 steps, about 429.5 s.
long long Steps(const FILETIME& time) {
    return static_cast<long long>(static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

void SetSteps(FILETIME& time, long long steps) {
    time.dwLowDateTime = static_cast<DWORD>(steps);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(steps) >> 32);
}

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// The zone's offset east of UTC now, in seconds, daylight saving included.
long CurrentOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    return localtime_r(&now, &fields) != nullptr ? fields.tm_gmtoff : 0;
}

bool ValidSystemTime(const SYSTEMTIME& t) {
    static constexpr WORD kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays. Up to the year 30827 the step count stays
    // below 2^63.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return false;
    // 1900 was no leap year, 2000 was one.
    const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
    const WORD days = static_cast<WORD>(kDays[t.wMonth - 1] + (t.wMonth == 2 && leap));
    return t.wDay <= days && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

BOOL Shift(const FILETIME* from, FILETIME* to, long long seconds) {
    const long long steps = Steps(*from) + seconds * kStepsPerSecond;
    // Neither the input nor the result may be negative. Both are known before the output is
    // written, so from and to may be the same object.
    if (Steps(*from) < 0 || steps < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetSteps(*to, steps);
    return TRUE;
}

}  // namespace
}  // namespace pavlet::posix

void GetLocalTime(SYSTEMTIME* time) {
    // One clock reading supplies both the fields and the milliseconds, so they belong to the same
    // second.
    const timespec now = pavlet::posix::Now();
    std::tm fields{};
    localtime_r(&now.tv_sec, &fields);
    time->wYear = static_cast<WORD>(fields.tm_year + 1900);
    time->wMonth = static_cast<WORD>(fields.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    time->wDay = static_cast<WORD>(fields.tm_mday);
    time->wHour = static_cast<WORD>(fields.tm_hour);
    time->wMinute = static_cast<WORD>(fields.tm_min);
    time->wSecond = static_cast<WORD>(fields.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1'000'000);
}

void GetSystemTime(SYSTEMTIME* time) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FileTimeToSystemTime(&now, time);
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    using namespace pavlet::posix;
    const timespec now = Now();
    // The Unix epoch itself gives 116,444,736,000,000,000 steps.
    SetSteps(*time, (static_cast<long long>(now.tv_sec) + kEpochDifference) * kStepsPerSecond + now.tv_nsec / 100);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* file) {
    using namespace pavlet::posix;
    if (!ValidSystemTime(*system)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const long long days = pavlet::DaysFromCivil(system->wYear, system->wMonth, system->wDay);
    // 1601-01-01 is day -134774, which the epoch difference brings back to 0 steps.
    const long long seconds = days * 86400 + system->wHour * 3600 + system->wMinute * 60 + system->wSecond;
    SetSteps(*file, (seconds + kEpochDifference) * kStepsPerSecond + system->wMilliseconds * kStepsPerMillisecond);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file, SYSTEMTIME* system) {
    using namespace pavlet::posix;
    const long long steps = Steps(*file);
    if (steps < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const long long seconds = steps / kStepsPerSecond - kEpochDifference;
    // Division truncates toward zero, so negative seconds are moved down first: -1 gives day -1
    // and inDay 86399, which is 23:59:59 on 1969-12-31.
    const long long days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const long long inDay = seconds - days * 86400;
    SetCivilDate(days, *system);
    // days % 7 lies between -6 and 6, so adding 11 keeps the sum positive: day 0 gives 4 and day
    // -1 gives 3, a Wednesday.
    system->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    system->wHour = static_cast<WORD>(inDay / 3600);
    system->wMinute = static_cast<WORD>(inDay / 60 % 60);
    system->wSecond = static_cast<WORD>(inDay % 60);
    system->wMilliseconds = static_cast<WORD>(steps % kStepsPerSecond / kStepsPerMillisecond);
    return TRUE;
}

// The shift uses the offset in force now, even for a time in another season: with daylight saving,
// a July time converted in January gets the winter offset.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    return pavlet::posix::Shift(utc, local, pavlet::posix::CurrentOffset());
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
    return pavlet::posix::Shift(local, utc, -pavlet::posix::CurrentOffset());
}

LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
    // Compared unsigned, so a count with the top bit set, which Steps would make negative, ranks
    // above the others.
    const ULONGLONG a = static_cast<ULONGLONG>(first->dwHighDateTime) << 32 | first->dwLowDateTime;
    const ULONGLONG b = static_cast<ULONGLONG>(second->dwHighDateTime) << 32 | second->dwLowDateTime;
    return a < b ? -1 : a > b ? 1 : 0;
}

int localtime_s(std::tm* fields, const std::time_t* time) {
    if (fields == nullptr || time == nullptr) return EINVAL;
    // On failure, as for a year that does not fit tm_year, the fields are zeroed so that no old
    // values remain.
    if (localtime_r(time, fields) != nullptr) return 0;
    *fields = std::tm{};
    return EINVAL;
}

int gmtime_s(std::tm* fields, const std::time_t* time) {
    if (fields == nullptr || time == nullptr) return EINVAL;
    if (gmtime_r(time, fields) != nullptr) return 0;
    *fields = std::tm{};
    return EINVAL;
}
