// COleDateTime: dates through the library's calendar rules, formatting without the C library's locale.

#include "pavlet/platform/classlib/ole_date_time.h"

#include <cmath>
#include <cstdio>

#include "pavlet/platform/variant_conversion.h"

namespace {

const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Days and their fraction on one straight line, so that spans can be added across 1899-12-30.
double Linear(DATE date) {
    const double whole = std::trunc(date);
    return date < 0 ? whole - (date - whole) : date;
}

DATE FromLinear(double linear) {
    const double whole = std::floor(linear);
    return whole < 0 && linear != whole ? whole - (linear - whole) : linear;
}

}  // namespace

COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds)
    : m_span(days + (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0) {}

COleDateTime::COleDateTime(DATE date) : m_dt(date) {
    pavlet::DateParts parts;
    if (!pavlet::PartsFromDate(date, &parts)) m_status = invalid;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    const bool ok = pavlet::DateFromParts(year, month, day, hour, minute, second, &m_dt);
    m_status = ok ? valid : invalid;
    if (!ok) m_dt = 0;
    return ok ? 0 : 1;
}

bool COleDateTime::ParseDateTime(const char* text) {
    const bool ok = text && pavlet::ParseDateText(text, &m_dt);
    m_status = ok ? valid : invalid;
    return ok;
}

COleDateTime& COleDateTime::operator=(DATE date) {
    return *this = COleDateTime(date);
}

#define PAV_DATE_PART(Name, member)                                                          \
    int COleDateTime::Name() const {                                                         \
        pavlet::DateParts parts;                                                             \
        return m_status == valid && pavlet::PartsFromDate(m_dt, &parts) ? parts.member : -1; \
    }
PAV_DATE_PART(GetYear, year)
PAV_DATE_PART(GetMonth, month)
PAV_DATE_PART(GetDay, day)
PAV_DATE_PART(GetHour, hour)
PAV_DATE_PART(GetMinute, minute)
PAV_DATE_PART(GetSecond, second)
PAV_DATE_PART(GetDayOfWeek, dayOfWeek)
#undef PAV_DATE_PART

namespace {

// The number that a two-digit conversion shows, or -1 for a conversion of another kind.
int TwoDigitPart(char conversion, const pavlet::DateParts& parts) {
    switch (conversion) {
        case 'y':
            return parts.year % 100;
        case 'm':
            return parts.month;
        case 'd':
            return parts.day;
        case 'H':
            return parts.hour;
        case 'I':
            return parts.hour % 12 == 0 ? 12 : parts.hour % 12;
        case 'M':
            return parts.minute;
        case 'S':
            return parts.second;
        default:
            return -1;
    }
}

// Appends what one conversion stands for; `trim` (from "%#") drops the leading zeros.
void AppendConversion(CString& text, char conversion, bool trim, const pavlet::DateParts& parts) {
    const int twoDigit = TwoDigitPart(conversion, parts);
    if (twoDigit >= 0) {
        text.AppendFormat(trim ? "%d" : "%02d", twoDigit);
        return;
    }
    switch (conversion) {
        case 'Y':
            text.AppendFormat(trim ? "%d" : "%04d", parts.year);
            break;
        case 'j':
            text.AppendFormat(trim ? "%d" : "%03d", parts.dayOfYear);
            break;
        case 'w':
            text.AppendFormat("%d", parts.dayOfWeek - 1);
            break;
        case 'p':
            text += parts.hour < 12 ? "AM" : "PM";
            break;
        case 'a':
            text += CString(kDayNames[parts.dayOfWeek - 1], 3);
            break;
        case 'A':
            text += kDayNames[parts.dayOfWeek - 1];
            break;
        case 'b':
            text += CString(kMonthNames[parts.month - 1], 3);
            break;
        case 'B':
            text += kMonthNames[parts.month - 1];
            break;
        case 'x':
            text.AppendFormat("%02d/%02d/%02d", parts.month, parts.day, parts.year % 100);
            break;
        case 'X':
            text.AppendFormat("%02d:%02d:%02d", parts.hour, parts.minute, parts.second);
            break;
        case 'c':
            text.AppendFormat("%02d/%02d/%02d %02d:%02d:%02d", parts.month, parts.day, parts.year % 100, parts.hour,
                              parts.minute, parts.second);
            break;
        case '%':
            text += '%';
            break;
        default:
            text += '%';
            text += conversion;
            break;
    }
}

}  // namespace

CString COleDateTime::Format(const char* format) const {
    if (m_status == null) return CString();
    pavlet::DateParts parts;
    if (m_status != valid || !pavlet::PartsFromDate(m_dt, &parts)) return CString("Invalid DateTime");
    if (!format) format = "%Y-%m-%d %H:%M:%S";
    CString text;
    for (const char* at = format; *at; ++at) {
        if (*at != '%' || !at[1]) {
            text += *at;
            continue;
        }
        ++at;
        const bool trim = *at == '#' && at[1];
        if (trim) ++at;
        AppendConversion(text, *at, trim, parts);
    }
    return text;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    COleDateTime result;
    if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
        result.m_status = invalid;
        return result;
    }
    return COleDateTime(FromLinear(Linear(m_dt) + span.m_span));
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
    return *this + COleDateTimeSpan(-span.m_span);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
    COleDateTimeSpan span(Linear(m_dt) - Linear(other.m_dt));
    if (m_status != valid || other.m_status != valid) span.m_status = COleDateTimeSpan::invalid;
    return span;
}

bool COleDateTime::operator==(const COleDateTime& other) const {
    return m_status == other.m_status && (m_status != valid || m_dt == other.m_dt);
}

bool COleDateTime::operator<(const COleDateTime& other) const {
    return Linear(m_dt) < Linear(other.m_dt);
}
