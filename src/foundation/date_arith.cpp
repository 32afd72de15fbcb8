// Day arithmetic on date integers. The dates are not validated: the steps below carry any day or month through.

#include "pavlet/foundation/date_time.h"

namespace {

// Any 400 consecutive years hold this many days, which lets long walks skip whole cycles.
constexpr long long kDaysPerCycle = 146097;

struct Date {
    long long year;
    int month;
    int day;
};

Date Split(int date) {
    return {date / 10000, date % 10000 / 100, date % 100};
}

int Join(long long year, long long month, long long day) {
    return static_cast<int>(static_cast<DWORD>(year * 10000 + month * 100 + day));
}

int YearDays(long long year) {
    return DaysInYear(static_cast<int>(year % 400));
}

// The days of the months before the date's month in its year (all twelve for a month past December).
long long DaysBeforeMonth(const Date& date) {
    long long days = 0;
    for (int m = 1; m < date.month && m <= 12; ++m) days += DaysInMonth(static_cast<int>(date.year % 400), m);
    return days;
}

long long DayOfYear(const Date& date) {
    return DaysBeforeMonth(date) + date.day - 1;
}

}  // namespace

int DaysInYear(int year) {
    if (year % 400 == 0) return 366;
    if (year % 4 != 0 || year % 100 == 0) return 365;
    return 366;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return kDays[month - 1] + (month == 2 && DaysInYear(year) == 366);
}

int DateAddDays(int date, int days) {
    if (days == 0) return date;
    if (days < 0) return DateSubDays(date, -static_cast<long long>(days) > 0x7FFFFFFF ? 0x7FFFFFFF : -days);
    Date d = Split(date);
    long long k = days + DayOfYear(d);
    if (k > 0) {
        d.year += k / kDaysPerCycle * 400;
        k %= kDaysPerCycle;
    }
    while (k >= YearDays(d.year)) k -= YearDays(d.year++);
    int month = 1;
    for (; month < 13 && k >= DaysInMonth(static_cast<int>(d.year % 400), month); ++month) {
        k -= DaysInMonth(static_cast<int>(d.year % 400), month);
    }
    return Join(d.year, month, k + 1);
}

// Counts back from the end of the date's year: k = 1 is its 31 December.
int DateSubDays(int date, int days) {
    if (days == 0) return date;
    if (days < 0) return DateAddDays(date, -static_cast<long long>(days) > 0x7FFFFFFF ? 0x7FFFFFFF : -days);
    Date d = Split(date);
    long long k = days + (YearDays(d.year) - DayOfYear(d) - 1) + 1;
    if (k > 0) {
        d.year -= k / kDaysPerCycle * 400;
        k %= kDaysPerCycle;
    }
    while (k >= YearDays(d.year)) k -= YearDays(d.year--);
    if (k < 1) return Join(d.year + 1, 1, 1);
    int month = 12;
    while (month > 1 && k > DaysInMonth(static_cast<int>(d.year % 400), month)) {
        k -= DaysInMonth(static_cast<int>(d.year % 400), month--);
    }
    return Join(d.year, month, DaysInMonth(static_cast<int>(d.year % 400), month) + 1 - k);
}

int DateDiffDays(int a, int b) {
    const Date lo = Split(a < b ? a : b);
    const Date hi = Split(a < b ? b : a);
    long long span = DayOfYear(hi) - DayOfYear(lo);
    long long year = lo.year;
    span += (hi.year - year) / 400 * kDaysPerCycle;
    year += (hi.year - year) / 400 * 400;
    for (; year < hi.year; ++year) span += YearDays(year);
    return static_cast<int>(a > b ? span : -span);
}

BOOL IsClockInRange(int start, int end, int t) {
    if (start < end) return start <= t && t < end;
    if (start > end) return t < end || t >= start;
    return FALSE;
}
