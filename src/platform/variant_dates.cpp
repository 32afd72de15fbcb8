// DATE values and their calendar parts. Day numbers use the proleptic Gregorian calendar, as DATE does.

#include <cmath>
#include <cstdio>

#include "pavlet/platform/variant_conversion.h"
#include "platform/civil_days.h"

namespace pavlet {
namespace {

constexpr long kDaysTo1970 = 25569;     // from 1899-12-30
constexpr DATE kFirstDate = -657434.0;  // 0100-01-01
constexpr DATE kLastDate = 2958466.0;   // 10000-01-01, excluded
constexpr long kSecondsPerDay = 86400;

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool DateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* date) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    const double days = static_cast<double>(DaysFromCivil(year, month, day) + kDaysTo1970);
    const double time = (hour * 3600 + minute * 60 + second) / static_cast<double>(kSecondsPerDay);
    // Before the epoch the time still counts forward from the day's start, but is stored with the day's sign.
    *date = days < 0 ? days - time : days + time;
    return true;
}

bool PartsFromDate(DATE date, DateParts* parts) {
    if (!(date > kFirstDate - 1 && date < kLastDate)) return false;
    const double whole = std::trunc(date);
    const double fraction = std::fabs(date - whole);
    long days = static_cast<long>(whole);
    long seconds = std::lround(fraction * kSecondsPerDay);
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++days;
    }
    const CivilDate civil = CivilFromDays(days - kDaysTo1970);
    parts->year = static_cast<int>(civil.year);
    parts->month = civil.month;
    parts->day = civil.day;
    if (parts->year < 100 || parts->year > 9999) return false;
    parts->hour = static_cast<int>(seconds / 3600);
    parts->minute = static_cast<int>(seconds / 60 % 60);
    parts->second = static_cast<int>(seconds % 60);
    const long weekday = (days - kDaysTo1970 + 4) % 7;  // 1970-01-01 was a Thursday
    parts->dayOfWeek = static_cast<int>((weekday + 7) % 7) + 1;
    parts->dayOfYear = static_cast<int>(days - kDaysTo1970 - DaysFromCivil(parts->year, 1, 1) + 1);
    return true;
}

std::string DateText(DATE date) {
    DateParts parts;
    if (!PartsFromDate(date, &parts)) return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.year, parts.month, parts.day, parts.hour,
                  parts.minute, parts.second);
    return text;
}

namespace {

// Reads up to `most` digits; false when there are none.
bool ReadNumber(std::string_view text, size_t* at, size_t most, int* value) {
    size_t count = 0;
    int number = 0;
    while (*at < text.size() && count < most && text[*at] >= '0' && text[*at] <= '9') {
        number = number * 10 + (text[*at] - '0');
        ++*at;
        ++count;
    }
    *value = number;
    return count > 0;
}

bool ReadTime(std::string_view text, size_t* at, int* hour, int* minute, int* second) {
    *second = 0;
    if (!ReadNumber(text, at, 2, hour) || *at >= text.size() || text[*at] != ':') return false;
    ++*at;
    if (!ReadNumber(text, at, 2, minute)) return false;
    if (*at < text.size() && text[*at] == ':') {
        ++*at;
        if (!ReadNumber(text, at, 2, second)) return false;
        if (*at < text.size() && text[*at] == '.') {
            int ignored;
            ++*at;
            ReadNumber(text, at, 9, &ignored);
        }
    }
    return true;
}

}  // namespace

bool ParseDateText(std::string_view text, DATE* date) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    size_t at = 0;
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    if (text.find_first_of("-/") != std::string_view::npos) {
        if (!ReadNumber(text, &at, 4, &year) || at >= text.size() || (text[at] != '-' && text[at] != '/')) return false;
        const char separator = text[at++];
        if (!ReadNumber(text, &at, 2, &month) || at >= text.size() || text[at++] != separator) return false;
        if (!ReadNumber(text, &at, 2, &day)) return false;
        if (at < text.size()) {
            if (text[at] != ' ' && text[at] != 'T') return false;
            ++at;
            if (!ReadTime(text, &at, &hour, &minute, &second)) return false;
        }
    } else if (!ReadTime(text, &at, &hour, &minute, &second)) {
        return false;
    }
    return at == text.size() && DateFromParts(year, month, day, hour, minute, second, date);
}

}  // namespace pavlet
