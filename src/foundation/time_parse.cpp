// Dates and times read from texts.

#include <cstring>
#include <string>

#include "foundation/text_internal.h"
#include "pavlet/foundation/date_time.h"
#include "pavlet/foundation/text_edit.h"
#include "pavlet/foundation/text_split.h"

namespace {

// Integers combine as 32-bit words do, so that no text overflows them.
int Combine(long long a, long long b, long long c) {
    return static_cast<int>(static_cast<DWORD>(a * 10000 + b * 100 + c));
}

// Up to three parts split at the separator, each read as a number kept to 16 bits; all 0 for more parts.
int ParseTriple(const char* text, char separator) {
    if (text == nullptr) return 0;
    std::string copy(text);
    char* parts[3];
    const int count = SplitByChar(copy.data(), separator, FALSE, parts, 3);
    WORD values[3] = {};
    for (int i = 0; i < count; ++i) values[i] = static_cast<WORD>(pavlet::ParseLong(parts[i]));
    return Combine(values[0], values[1], values[2]);
}

// The number in at most `count` characters from `offset` of the text, not reading past its end.
LONG NumberAt(const char* text, size_t offset, size_t count) {
    const size_t length = std::strlen(text);
    if (offset >= length) return 0;
    char field[8] = {};
    std::memcpy(field, text + offset, count < length - offset ? count : length - offset);
    return pavlet::ParseLong(field);
}

// Cuts the text at the first `separator` and returns what follows, blanks skipped; null when there is none.
char* CutAfter(char* text, char separator) {
    char* mark = std::strchr(text, separator);
    if (mark == nullptr) return nullptr;
    *mark++ = '\0';
    while (*mark == ' ') ++mark;
    return mark;
}

}  // namespace

int ParseDateInt(const char* text) {
    return ParseTriple(text, '-');
}

int ParseClockInt(const char* text) {
    return ParseTriple(text, ':');
}

void ParseClockText(const char* text, int* clock) {
    char copy[260];
    pavlet::CopyBounded(copy, text);
    int result = 0;
    if (char* minutes = CutAfter(copy, ':')) {
        char* seconds = CutAfter(minutes, ':');
        result = Combine(pavlet::ParseLong(copy), pavlet::ParseLong(minutes),
                         seconds != nullptr ? pavlet::ParseLong(seconds) : 0);
    }
    if (clock != nullptr) *clock = result;
}

std::time_t ParseDateTime(const char* text) {
    if (text == nullptr) return 0;
    std::string copy(text);
    char* halves[2];
    char* date[3];
    char* clock[3];
    if (SplitByChar(copy.data(), ' ', FALSE, halves, 2) != 2 || SplitByChar(halves[0], '-', FALSE, date, 3) != 3 ||
        SplitByChar(halves[1], ':', FALSE, clock, 3) != 3) {
        return 0;
    }
    using pavlet::ParseLong;
    return MakeTime(ParseLong(date[0]), ParseLong(date[1]), ParseLong(date[2]), ParseLong(clock[0]),
                    ParseLong(clock[1]), ParseLong(clock[2]));
}

std::time_t ParseHttpDate(const char* text) {
    static constexpr char kMonths[] = "jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec";
    const char* comma = text == nullptr ? nullptr : std::strchr(text, ',');
    if (comma == nullptr) return MakeTime(0, 0, 0, 0, 0, 0);
    std::string rest(comma + 1);
    StrTrim(rest.data());
    rest.resize(std::strlen(rest.c_str()));
    const int day = NumberAt(rest.c_str(), 0, 2);
    std::string name = rest.size() > 3 ? rest.substr(3, 3) : std::string();
    StrLowerAscii(name.data());
    const char* hit = name.empty() ? nullptr : std::strstr(kMonths, name.c_str());
    const int month = hit == nullptr ? 1 : static_cast<int>(hit - kMonths) / 4 + 1;
    std::string tail = rest.size() > 6 ? rest.substr(6) : std::string();
    StrTrim(tail.data());
    tail.resize(std::strlen(tail.c_str()));
    int year = 2000;
    const size_t gap = tail.find_first_of(" \t");
    if (gap != std::string::npos) {
        year = pavlet::ParseLong(tail.substr(0, gap).c_str());
        tail.erase(0, gap + 1);
    }
    return MakeTime(year, month, day, NumberAt(tail.c_str(), 0, 2), NumberAt(tail.c_str(), 3, 2),
                    NumberAt(tail.c_str(), 6, 2));
}

void ParseCompileDate(const char* text, int* date) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char copy[260];
    pavlet::CopyBounded(copy, text);
    int result = 0;
    if (char* day = CutAfter(copy, ' ')) {
        int month = 0;
        while (month < 12 && pavlet::CompareNoCase(copy, kMonths[month]) != 0) ++month;
        result = (month + 1) * 100;
        if (char* year = CutAfter(day, ' '))
            result = Combine(pavlet::ParseLong(year), month + 1, pavlet::ParseLong(day));
    }
    if (date != nullptr) *date = result;
}

int BuildStamp(const char* dateText, const char* timeText) {
    int date = 0;
    int clock = 0;
    ParseCompileDate(dateText, &date);
    ParseClockText(timeText, &clock);
    return static_cast<int>(static_cast<DWORD>(static_cast<long long>(date % 1000000) * 10000 + clock / 100));
}
