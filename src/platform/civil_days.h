#pragma once

// Day numbers of the proleptic Gregorian calendar, counted from 1970-01-01, for every module that turns dates into
// counts and back without a time zone. The count runs in years that begin on March 1, so that a leap day is the last
// day of its year.

namespace pavlet {

struct CivilDate {
    long long year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};

inline constexpr long long kDaysPer400Years = 146097;
// Days from 0000-03-01, where the count's first year begins, to 1970-01-01.
inline constexpr long long kDaysFromYearZeroTo1970 = 719468;

constexpr long long DaysFromCivil(long long year, int month, int day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * kDaysPer400Years + dayOfEra - kDaysFromYearZeroTo1970;
}

constexpr CivilDate CivilFromDays(long long days) {
    days += kDaysFromYearZeroTo1970;
    const long long era = (days >= 0 ? days : days - (kDaysPer400Years - 1)) / kDaysPer400Years;
    const long long dayOfEra = days - era * kDaysPer400Years;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shifted = (5 * dayOfYear + 2) / 153;
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1)};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(CivilFromDays(11016).month == 2 && CivilFromDays(11016).day == 29);

}  // namespace pavlet
