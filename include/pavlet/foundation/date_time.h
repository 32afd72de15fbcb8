#pragma once

// The millisecond clock, dates and times of day held as integers, their texts, day arithmetic on dates, and sorting
// by numeric keys. A date is YYYYMMDD and a time of day (a clock) HHMMSS in an int; neither is validated, so a day or
// month out of range is carried through the arithmetic. Local time follows the process's time zone. Stateless apart
// from the clock's cached zone offset; any thread may call these.

#include <ctime>

#include "pavlet/platform/system.h"

#pragma pack(push, 1)

struct tagDATEPARTS {
    WORD m_wYear;
    BYTE m_nMonth;
    BYTE m_nDay;
};

struct tagCLOCKPARTS {
    BYTE m_nHour;
    BYTE m_nMinute;
    BYTE m_nSecond;
};

#pragma pack(pop)

static_assert(sizeof(tagDATEPARTS) == 4 && sizeof(tagCLOCKPARTS) == 3, "the parts are packed");

// Milliseconds since 1970-01-01 00:00 UTC of the local wall clock read as standard time: while daylight saving is on,
// an hour ahead of the true instant. Intervals between readings are exact except across a daylight-saving change.
// Stored times and peers rely on this reading. Fast: the zone's offset is cached for a quarter of an hour at a time.
PAVLET_API LONGLONG GetNowMillis();

// Today's local date, and the local time of day; 1901-01-01 and 00:00:00 when the runtime gives no local time.
PAVLET_API int GetToday();
PAVLET_API void GetTodayParts(tagDATEPARTS* parts);
PAVLET_API int GetNowClock();
PAVLET_API void GetNowClockParts(tagCLOCKPARTS* parts);

// The fields as local standard time (daylight saving off), out-of-range fields normalised; -1 when the runtime
// cannot convert them.
PAVLET_API std::time_t MakeTime(int year, int month, int day, int hour, int minute, int second);
PAVLET_API std::time_t DateTimeIntsToTime(int date, int clock);
// The local date of a time; 19010101 when the runtime cannot convert it.
PAVLET_API int TimeToDateInt(std::time_t time);

// Texts, bounded by the size. A time that the runtime cannot convert gives 1901-01-01 00:00:00 (00:00:00), and
// milliseconds give "00:00:00.000".
PAVLET_API char* TimeToText(std::time_t time, char* buffer, int size);        // 2010-07-28 14:05:09
PAVLET_API char* TimeToClockText(std::time_t time, char* buffer, int size);   // 14:05:09
PAVLET_API char* MillisToText(LONGLONG millis, char* buffer, int size);       // 2010-07-28/14:05:09.120
PAVLET_API char* MillisToClockText(LONGLONG millis, char* buffer, int size);  // 14:05:09.120
PAVLET_API char* DateIntToText(int date, char* buffer, int size);             // 2010-07-28
PAVLET_API char* ClockIntToText(int clock, char* buffer, int size);           // 14:05:09

// "2010-07-28" and "14:05:09" as integers; a missing part counts as 0, and a text of more than three parts as 0.
PAVLET_API int ParseDateInt(const char* text);
PAVLET_API int ParseClockInt(const char* text);
// "H:M:S" with blanks allowed after each ":"; 0 without a ":". Stored only when out is not null.
PAVLET_API void ParseClockText(const char* text, int* clock);
// "2010-07-28 14:05:09" as local standard time; 0 for a text of another shape.
PAVLET_API std::time_t ParseDateTime(const char* text);
// "Wed, 28 Jul 2010 14:05:09 GMT", read as local standard time: the zone name is not read, and callers rely on that.
PAVLET_API std::time_t ParseHttpDate(const char* text);
// A compiler's date text, "Jul 28 2010", as a date integer. Stored only when out is not null.
PAVLET_API void ParseCompileDate(const char* text, int* date);
// YYMMDDHHMM of a compiler's date and time texts, and its decimal text. From 2022 on the number exceeds the int's
// range and the int holds its low 32 bits; the text is always the full number.
PAVLET_API int BuildStamp(const char* dateText, const char* timeText);
PAVLET_API char* BuildStampText(const char* dateText, const char* timeText, char* buffer, int size);

PAVLET_API int DaysInYear(int year);
// 0 for a month outside 1-12.
PAVLET_API int DaysInMonth(int year, int month);
// The date n days later (earlier for a negative n), and n days earlier.
PAVLET_API int DateAddDays(int date, int days);
PAVLET_API int DateSubDays(int date, int days);
// The days from b to a: positive when a is later.
PAVLET_API int DateDiffDays(int a, int b);

// Whether t lies in [start, end); a start after the end makes a range over midnight, and equal ones an empty range.
PAVLET_API BOOL IsClockInRange(int start, int end, int t);

// Reorder the items by their keys, ascending or descending; the keys stay as they are, and equal keys may come in
// any order.
PAVLET_API void SortByKeys(DWORD* items, const DWORD* keys, int count, BOOL ascending);
PAVLET_API void SortByKeys64(DWORD* items, const LONGLONG* keys, int count, BOOL ascending);
