#pragma once

// COleDateTime and COleDateTimeSpan: a DATE with a status, and a span of days. A date out of the years 100-9999
// is invalid; arithmetic on an invalid or null date gives an invalid one. Value types.

#include "pavlet/platform/classlib/cstring.h"

class PAVLET_API COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    explicit COleDateTimeSpan(double days) : m_span(days) {}
    COleDateTimeSpan(long days, int hours, int minutes, int seconds);

    double GetTotalHours() const { return m_span * 24; }
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }

    COleDateTimeSpan operator+(const COleDateTimeSpan& other) const { return COleDateTimeSpan(m_span + other.m_span); }
    COleDateTimeSpan operator-(const COleDateTimeSpan& other) const { return COleDateTimeSpan(m_span - other.m_span); }
    bool operator==(const COleDateTimeSpan& other) const { return m_span == other.m_span; }
    bool operator<(const COleDateTimeSpan& other) const { return m_span < other.m_span; }

    double m_span = 0;
    DateTimeSpanStatus m_status = valid;
};

class PAVLET_API COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE date);  // NOLINT: as the class library allows
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    // 0 when the parts are valid; otherwise the date is invalid and 1 is returned.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    // Reads "YYYY-MM-DD[ hh:mm[:ss]]", with "/" also, or a time alone; false leaves the date invalid.
    bool ParseDateTime(const char* text);

    // -1 for an invalid or null date.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 Sunday .. 7 Saturday

    // strftime's conversions (%Y %m %d %H %M %S %y %j %a %A %b %B %p %I %w %c %x %X %%; "%#d" drops a leading zero).
    // "" for a null date, "Invalid DateTime" for an invalid one.
    CString Format(const char* format = "%Y-%m-%d %H:%M:%S") const;

    operator DATE() const { return m_dt; }
    COleDateTime& operator=(DATE date);
    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
    COleDateTimeSpan operator-(const COleDateTime& other) const;
    bool operator==(const COleDateTime& other) const;
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }
    bool operator<(const COleDateTime& other) const;
    bool operator>(const COleDateTime& other) const { return other < *this; }
    bool operator<=(const COleDateTime& other) const { return !(other < *this); }
    bool operator>=(const COleDateTime& other) const { return !(*this < other); }

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;
};
